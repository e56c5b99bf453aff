#include "tabrix/formula/print.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <span>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "formula_utf8.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/lexer.hpp"
#include "tabrix/formula/refword.hpp"

namespace tabrix::formula {

namespace {

constexpr std::string_view kOperatorTexts[] = {"+", "-", "*",  "/",  "^", "&", "=", "<>",
                                               "<", ">", "<=", ">=", ":", ",", " "};
static_assert(std::size(kOperatorTexts) == static_cast<std::size_t>(BinOp::Intersect) + 1);

constexpr std::string_view kStructItemTexts[] = {"#All", "#Data", "#Headers", "#Totals",
                                                 "#This Row"};

std::string_view trim_text(TrimMode m) noexcept {
  switch (m) {
    case TrimMode::Leading:
      return ".:";
    case TrimMode::Trailing:
      return ":.";
    case TrimMode::All:
      break;
  }
  return ".:.";
}

// The second and third arguments of TRIMRANGE for each operator form.
std::string_view trim_code(TrimMode m) noexcept {
  switch (m) {
    case TrimMode::Leading:
      return "1";
    case TrimMode::Trailing:
      return "2";
    case TrimMode::All:
      break;
  }
  return "3";
}

void append_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_sheet_name(std::string& out, std::string_view name) {
  if (core::sheet_needs_quotes(name)) {
    out += core::quote_sheet(name);
  } else {
    out += name;
  }
}

void append_sheet_prefix(std::string& out, const SheetSel& sheet) {
  if (const auto* n = sheet.as_named()) {
    append_sheet_name(out, n->name);
    out += '!';
  } else if (const auto* s = sheet.as_span()) {
    const bool quoted = core::sheet_needs_quotes(s->first) || core::sheet_needs_quotes(s->last);
    if (!quoted) {
      out += s->first;
      out += ':';
      out += s->last;
      out += '!';
      return;
    }
    // The quotes enclose the whole span, so the colon stands inside them.
    out += '\'';
    auto doubled = [&](std::string_view t) {
      for (char c : t) {
        if (c == '\'') out += '\'';
        out += c;
      }
    };
    doubled(s->first);
    out += ':';
    doubled(s->last);
    out += "'!";
  }
}

void push_row_number(std::string& out, std::uint32_t index, bool absolute) {
  if (absolute) out += '$';
  append_u64(out, std::uint64_t{index} + 1);
}

void push_col_letters(std::string& out, std::uint32_t index, bool absolute) {
  if (absolute) out += '$';
  core::append_col_letters(out, index);
}

// One R1C1 part: "R", "R7" (absolute, one-based) or "R[-2]" (relative to the base).
void push_r1c1_part(std::string& out, char letter, std::uint32_t index, bool absolute,
                    std::uint32_t base) {
  out += letter;
  if (absolute) {
    append_u64(out, std::uint64_t{index} + 1);
  } else if (index != base) {
    out += '[';
    append_i64(out, std::int64_t{index} - std::int64_t{base});
    out += ']';
  }
}

void push_r1c1_lines(std::string& out, char letter, std::uint32_t first, bool first_abs,
                     std::uint32_t last, bool last_abs, std::uint32_t base,
                     std::string_view separator) {
  std::string a;
  std::string b;
  push_r1c1_part(a, letter, first, first_abs, base);
  push_r1c1_part(b, letter, last, last_abs, base);
  out += a;
  if (a == b && separator == ":") return;
  out += separator;
  out += b;
}

void write_number(std::string& out, double x) {
  std::string text = core::number_to_text(x);
  // Fifteen digits can round past the largest float; such text would not read back.
  if (std::isfinite(x) && std::fabs(x) >= 1e308) {
    double back = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    if (r.ec != std::errc{} || !std::isfinite(back)) {
      char buf[40];
      const auto w = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
      for (char* p = buf; p != w.ptr; ++p) {
        if (*p == 'e') *p = 'E';
      }
      out.append(buf, w.ptr);
      return;
    }
  }
  out += text;
}

// The exact value: the fifteen-digit text where it reads back to the same float, else the
// shortest text that does, plain between 1e-9 and 1e15 and with an "E" exponent outside.
void write_exact_number(std::string& out, double x) {
  std::string text = core::number_to_text(x);
  double back = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
  if (!std::isfinite(x) || (r.ec == std::errc{} && back == x)) {
    out += text;
    return;
  }
  const double a = std::fabs(x);
  const auto format =
      a < 1e-9 || a >= 1e15 ? std::chars_format::scientific : std::chars_format::fixed;
  char buf[40];
  const auto w = std::to_chars(buf, buf + sizeof buf, x, format);
  for (char* p = buf; p != w.ptr; ++p) {
    if (*p == 'e') *p = 'E';
  }
  out.append(buf, w.ptr);
}

// A text constant under a length limit in UTF-16 units: longer texts become
// ("..."&"..."&...), cut only between characters.
void write_limited_text(std::string& out, std::string_view text, std::uint32_t limit) {
  // A UTF-8 text never has more UTF-16 units than bytes.
  if (limit == 0 || text.size() <= limit) {
    write_text(out, text);
    return;
  }
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = utf8::decode(text, i);
    units += d.cp >= 0x10000 ? 2 : 1;
    i += d.len;
  }
  if (units <= limit) {
    write_text(out, text);
    return;
  }
  out += '(';
  std::size_t start = 0;
  std::size_t chunk = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto d = utf8::decode(text, i);
    const std::size_t u = d.cp >= 0x10000 ? 2 : 1;
    if (chunk > 0 && chunk + u > limit) {
      write_text(out, text.substr(start, i - start));
      out += '&';
      start = i;
      chunk = 0;
    }
    chunk += u;
    i += d.len;
  }
  write_text(out, text.substr(start));
  out += ')';
}

void append_column_escaped(std::string& out, std::string_view col) {
  for (char c : col) {
    if (c == '\'' || c == '[' || c == ']' || c == '#') out += '\'';
    out += c;
  }
}

bool needs_inner_brackets_after_at(std::string_view col) {
  // The text after "@" is trimmed when read back.
  if (core::trim_white_space(col).size() != col.size()) return true;
  for (char c : col) {
    switch (c) {
      case ' ':
      case '#':
      case '\'':
      case ',':
      case ':':
      case '[':
      case ']':
        return true;
      default:
        break;
    }
  }
  return false;
}

// --- The iterative printer ----------------------------------------------------------------

enum class Step : std::uint8_t { Node, PlainText, Literal };

struct Task {
  const void* ptr;
  std::uint32_t len;
  Step step;
};

// Work still to print, most recent on top. Ordinary formulas stay in the inline part; long
// operator chains and wide calls spill to the heap, never to the call stack.
class TaskStack {
 public:
  bool empty() const noexcept { return size_ == 0 && heap_.empty(); }
  void push(Task t) {
    if (heap_.empty() && size_ < inline_.size()) {
      inline_[size_++] = t;
    } else {
      heap_.push_back(t);
    }
  }
  Task pop() noexcept {
    if (!heap_.empty()) {
      Task t = heap_.back();
      heap_.pop_back();
      return t;
    }
    return inline_[--size_];
  }
  void node(const Expr& e) { push(Task{&e, 0, Step::Node}); }
  void plain_text(const Expr& e) { push(Task{&e, 0, Step::PlainText}); }
  void literal(std::string_view s) {
    push(Task{s.data(), static_cast<std::uint32_t>(s.size()), Step::Literal});
  }

 private:
  std::array<Task, 48> inline_;
  std::size_t size_ = 0;
  std::vector<Task> heap_;
};

// --- Where operands meet range operators ---------------------------------------------------

// A range or trim operator as it may be written, in the order tried: as is, with a space
// before, after, on both sides. A space beside one of these operators is never read as an
// intersection, so it changes nothing but where the neighbouring tokens end. A trailing or
// full trim operator must be followed at once by its range's second end.
constexpr std::string_view kColonSpellings[] = {":", " :", ": ", " : "};
constexpr std::string_view kLeadingSpellings[] = {".:", " .:", ".: ", " .: "};
constexpr std::string_view kTrailingSpellings[] = {":.", " :."};
constexpr std::string_view kAllSpellings[] = {".:.", " .:."};

std::span<const std::string_view> spellings(std::optional<TrimMode> mode) noexcept {
  if (!mode) return kColonSpellings;
  switch (*mode) {
    case TrimMode::Leading:
      return kLeadingSpellings;
    case TrimMode::Trailing:
      return kTrailingSpellings;
    case TrimMode::All:
      break;
  }
  return kAllSpellings;
}

// The tokens of a text, spaces and the end left out; false when the text does not lex.
bool lex_tokens(std::string_view text, std::vector<Token>& scratch, std::vector<Tok>& out) {
  if (tokenize_into(text, false, scratch)) return false;
  for (const Token& t : scratch) {
    if (t.tok.kind != TokKind::Space && t.tok.kind != TokKind::Eof) out.push_back(t.tok);
  }
  return true;
}

// The tokens either side of an operator, lexed once, against which spellings of the
// operator are tried: a spelling fits when `tail`, it and `head` read as the tokens of
// `tail`, the operator and the tokens of `head`, no token running across the operator.
class Boundary {
 public:
  Boundary(std::string_view tail, std::string_view head, const Tok& op) : tail_(tail), head_(head) {
    lexed_ = lex_tokens(tail, scratch_, want_);
    want_.push_back(op);
    lexed_ = lexed_ && lex_tokens(head, scratch_, want_);
  }

  bool fits(std::string_view spelled) {
    if (!lexed_) return false;
    joined_.assign(tail_).append(spelled).append(head_);
    got_.clear();
    return lex_tokens(joined_, scratch_, got_) && got_ == want_;
  }

 private:
  std::string_view tail_;
  std::string_view head_;
  bool lexed_ = false;
  std::vector<Token> scratch_;
  std::vector<Tok> want_;
  std::vector<Tok> got_;
  std::string joined_;
};

// Characters that can continue a word or a number; bytes of characters beyond ASCII
// count, since letters of any script do.
bool continues_token(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x80 || utf8::is_ascii_alpha(b) || utf8::is_ascii_digit(b) || c == '$' || c == '.' ||
         c == '?' || c == '\\' || c == '_';
}

// Whether the plain operator certainly fits without lexing: nothing on the left can run
// into it, and what follows is what the operator needs after it.
bool plainly_apart(std::string_view tail, std::string_view head,
                   std::optional<TrimMode> mode) noexcept {
  if (!tail.empty() && continues_token(tail.back())) return false;
  const char first = head.empty() ? '\0' : head.front();
  if (!mode || *mode == TrimMode::Leading) return first != '.';
  const auto b = static_cast<unsigned char>(first);
  return first == '$' || utf8::is_ascii_alpha(b) || utf8::is_ascii_digit(b);
}

bool is_range_binary(const Expr* e) noexcept {
  const auto* b = e ? e->get_if<Expr::Binary>() : nullptr;
  return b && b->op == BinOp::Range && b->left && b->right;
}

class Printer {
 public:
  Printer(std::string& out, const Dialect& d) : out_(out), d_(d) {
    const Separators s = d.separators();
    seps_ = {s.argument, s.array_column, s.array_row};
    limit_ = d.scalar_text_limit();
  }

  void run(const Expr& root) {
    stack_.node(root);
    while (!stack_.empty()) {
      const Task t = stack_.pop();
      switch (t.step) {
        case Step::Literal:
          out_.append(static_cast<const char*>(t.ptr), t.len);
          break;
        case Step::PlainText:
          write_text(out_, static_cast<const Expr*>(t.ptr)->as<Expr::Text>().view());
          break;
        case Step::Node:
          node(*static_cast<const Expr*>(t.ptr));
          break;
      }
    }
  }

 private:
  // Which neighbour of an operand decides how its edge is written.
  enum class Side : std::uint8_t {
    Range,  // a range or trim operator
    Space,  // the intersection operator
    Other,  // a union operator or a postfix "%"
  };

  enum class TrimForm : std::uint8_t { Operand, Reference, Operator, Function };
  struct TrimPlan {
    TrimForm form;
    bool space_after = false;  // the leading operator needs a space before its second end
  };

  std::string_view arg_sep() const noexcept { return {&seps_[0], 1}; }
  std::string_view col_sep() const noexcept { return {&seps_[1], 1}; }
  std::string_view row_sep() const noexcept { return {&seps_[2], 1}; }

  // Operators whose own spelling cannot stand where they are and that print as their
  // function instead: "@" as SINGLE, a spill as ANCHORARRAY, a trim as TRIMRANGE.
  bool forced(const Expr& e) const { return !forced_.empty() && forced_.contains(&e); }
  void force(const Expr& e) { forced_.insert(&e); }

  // "@" reads only the operand right after it, so anything wider goes into SINGLE(...),
  // unless it holds a union: a comma inside SINGLE(...) would separate arguments.
  bool at_as_call(const Expr& node, const Expr* operand) {
    if (forced(node)) return true;
    if (!operand) return false;
    switch (operand->kind()) {
      case Expr::Kind::Binary:
        return !holds_union(*operand);
      case Expr::Kind::Missing:
        return true;
      case Expr::Kind::Unary: {
        const auto& u = operand->as<Expr::Unary>();
        if (u.op.is(UnOp::Kind::Spill)) return false;
        if (u.op.is(UnOp::Kind::Trim)) return trim_plan(*operand, u).form == TrimForm::Operator;
        return !holds_union(*operand);
      }
      default:
        return false;
    }
  }

  // Whether a union operator stands in the operand outside any parentheses or call.
  static bool holds_union(const Expr& e) {
    std::vector<const Expr*> todo{&e};
    while (!todo.empty()) {
      const Expr* cur = todo.back();
      todo.pop_back();
      if (const auto* b = cur->get_if<Expr::Binary>()) {
        if (b->op == BinOp::Union) return true;
        if (b->left) todo.push_back(b->left.get());
        if (b->right) todo.push_back(b->right.get());
      } else if (const auto* u = cur->get_if<Expr::Unary>(); u && u->operand) {
        todo.push_back(u->operand.get());
      }
    }
    return false;
  }

  // Before an intersection the operand must end in a reference, name, error, table part or
  // ")": "@" over anything else (a number, whole rows ending in one) takes SINGLE(...).
  bool at_ends_operand(const Expr& node, const Expr::Unary& u) {
    if (!u.operand || at_as_call(node, u.operand.get())) return true;
    const KeepEdges keep(*this);
    std::string tail;
    tail_text(*u.operand, tail, Side::Space);
    return edge_is(tail, false);
  }

  TrimPlan trim_plan(const Expr& node, const Expr::Unary& u) {
    const Expr* operand = u.operand.get();
    if (!operand || operand->is<Expr::Error>()) return {TrimForm::Operand};
    if (forced(node)) return {TrimForm::Function};
    if (const auto* r = operand->get_if<Expr::Ref>()) {
      if (!std::holds_alternative<RefKind::Cell>(r->ref.kind)) return {TrimForm::Reference};
      return {TrimForm::Function};
    }
    if (!is_range_binary(operand)) return {TrimForm::Function};
    std::string tail;
    std::string head;
    const auto& b = operand->as<Expr::Binary>();
    operator_ends(*b.left, *b.right, tail, head);
    const TrimMode m = u.op.mode;
    if (plainly_apart("", head, m)) return {TrimForm::Operator};
    Boundary boundary("", head, Tok::make_trim(m));
    const auto options = spellings(m);
    if (boundary.fits(options[0])) return {TrimForm::Operator};
    if (options.size() > 2 && boundary.fits(options[2])) return {TrimForm::Operator, true};
    return {TrimForm::Function};
  }

  // A leaf as it prints. Where an edge of an operand is looked at, references are written in
  // A1 (the R1C1 text a macro reads is turned back into A1 text before it is parsed, so A1
  // decides where spaces go in every dialect) and text constants stand in as "" (their
  // inside never meets an operator); `node` prints those two itself.
  void leaf_text(const Expr& e, std::string& out) const {
    switch (e.kind()) {
      case Expr::Kind::Number:
        d_.number(out, e.as<Expr::Number>().value);
        break;
      case Expr::Kind::Text:
        out += "\"\"";
        break;
      case Expr::Kind::Bool:
        out += d_.boolean(e.as<Expr::Bool>().value);
        break;
      case Expr::Kind::Error:
        out += core::error_text(e.as<Expr::Error>().error);
        break;
      case Expr::Kind::Ref:
        push_range_a1(out, e.as<Expr::Ref>().ref, ":");
        break;
      case Expr::Kind::Name:
        name(out, e);
        break;
      case Expr::Kind::Struct:
        if (const auto& s = e.as<Expr::Struct>().ref) d_.struct_ref(out, *s);
        break;
      default:
        break;
    }
  }

  // A LET variable is stored by its bare name, which may read as something else: A1 as a
  // cell, TRUE as a boolean, 1 as a number, and beside a range operator V as a column.
  // Such a name is written in its stored spelling.
  void name(std::string& out, const Expr& e) const {
    if (forced(e) || (takes_let_prefix(&e) && misreads(e.as<Expr::Name>().name))) out += kLetPrefix;
    d_.name(out, e.as<Expr::Name>().name);
  }

  static bool misreads(std::string_view n) {
    if (n.empty() || utf8::is_ascii_digit(static_cast<unsigned char>(n[0]))) return true;
    if (n[0] == '.' && n.size() > 1 && utf8::is_ascii_digit(static_cast<unsigned char>(n[1])))
      return true;
    if (n == "TRUE" || n == "FALSE" || utf8::ascii_istarts_with(n, kLetPrefix)) return true;
    const auto cell = core::parse_a1_prefix(n);
    return cell && cell->rest.empty();
  }

  static constexpr std::string_view kLetPrefix = "_xleta.";

  static bool takes_let_prefix(const Expr* e) {
    const auto* n = e ? e->get_if<Expr::Name>() : nullptr;
    if (!n || n->name.find('!') != std::string::npos) return false;
    for (char c : n->name) {
      if (c >= 'a' && c <= 'z') return false;
    }
    return true;
  }

  // Whether a single word at the end of `tail` (a cell or name, perhaps after its sheet)
  // and the first token of `head` would be read as the two ends of one reference.
  static bool joins(std::string_view tail, std::string_view head) {
    std::vector<Token> scratch;
    std::vector<Tok> a;
    if (!lex_tokens(tail, scratch, a) || a.empty() || a.size() > 2) return false;
    if (a.size() == 2 && a.front().kind != TokKind::Sheet) return false;
    const Tok first = a.back();
    std::vector<Token> scratch2;
    std::vector<Tok> b;
    if (!lex_tokens(head, scratch2, b) || b.empty()) return false;
    return joins_as_range(first, b.front());
  }

  // The texts either side of a range or trim operator over `left` and `right`. Where the
  // two would read as one reference, one of them changes its spelling: a LET variable
  // takes its stored spelling, a spill its function, or the trim whose second end the
  // tail is takes its function.
  void operator_ends(const Expr& left, const Expr& right, std::string& tail, std::string& head) {
    const KeepEdges keep(*this);
    const Expr* tail_leaf = nullptr;
    const Expr* head_leaf = nullptr;
    edge_trim_ = nullptr;
    tail_text(left, tail, Side::Range, &tail_leaf);
    const Expr* tail_trim = edge_trim_;
    edge_trim_ = nullptr;
    edge_spill_ = nullptr;
    head_text(right, head, Side::Range, &head_leaf);
    const Expr* head_spill = edge_spill_;
    const Expr* head_trim = edge_trim_;
    if (!joins(tail, head)) return;
    if (const Expr* named = takes_let_prefix(tail_leaf)   ? tail_leaf
                            : takes_let_prefix(head_leaf) ? head_leaf
                                                          : nullptr) {
      force(*named);
      std::string& text = named == tail_leaf ? tail : head;
      text.clear();
      name(text, *named);
    } else if (head_spill || head_trim) {
      force(head_spill ? *head_spill : *head_trim);
      head.clear();
      head_text(right, head, Side::Range);
    } else if (tail_trim) {
      force(*tail_trim);
      tail.clear();
      tail_text(left, tail, Side::Range);
    }
  }

  void function_open(std::string& out, std::string_view name) const {
    out += text_of(d_.function(name));
    out += '(';
  }

  // The start of an operand's text: a whole leaf, or the characters that open anything
  // else. After a range operator a trim over a range cannot keep its operator (the outer
  // range would take its first end); after an intersection "@" cannot come first (the space
  // would not be read as an operator).
  void head_text(const Expr& e, std::string& out, Side side, const Expr** leaf = nullptr) {
    const Expr* cur = &e;
    while (cur) {
      switch (cur->kind()) {
        case Expr::Kind::Binary:
          cur = cur->as<Expr::Binary>().left.get();
          continue;
        case Expr::Kind::Invoke:
          cur = cur->as<Expr::Invoke>().callee.get();
          continue;
        case Expr::Kind::Paren:
          out += '(';
          return;
        case Expr::Kind::Array:
          out += '{';
          return;
        case Expr::Kind::Call:
          function_open(out, cur->as<Expr::Call>().name);
          return;
        case Expr::Kind::Unary:
          break;
        default:
          if (leaf) *leaf = cur;
          leaf_text(*cur, out);
          return;
      }
      const Expr& node = *cur;
      const auto& u = node.as<Expr::Unary>();
      if (side == Side::Space && u.op.is(UnOp::Kind::At)) force(node);
      if (open_unary(out, node, u).written) return;
      switch (u.op.kind) {
        case UnOp::Kind::Spill:
          edge_spill_ = &node;
          [[fallthrough]];
        case UnOp::Kind::Percent:
          cur = u.operand.get();
          continue;
        default:
          break;
      }
      if (side == Side::Range && is_range_binary(u.operand.get())) force(node);
      // After an intersection or a union only operators that bind tighter than they do
      // continue the operand, so a "%" inside the trim's first end would end it early.
      if (side != Side::Range && is_range_binary(u.operand.get()) &&
          percent_first(*u.operand->as<Expr::Binary>().left))
        force(node);
      const TrimForm form = trim_plan(node, u).form;
      edge_trim_ = &node;
      switch (form) {
        case TrimForm::Operand:
          cur = u.operand.get();
          continue;
        case TrimForm::Reference:
          push_range_a1(out, u.operand->as<Expr::Ref>().ref, trim_text(u.op.mode));
          return;
        case TrimForm::Operator:
          cur = u.operand->as<Expr::Binary>().left.get();
          continue;
        case TrimForm::Function:
          function_open(out, "TRIMRANGE");
          return;
      }
    }
  }

  // Walks made on the way by a walk along an edge leave its record of trims and spills as
  // it was.
  struct KeepEdges {
    explicit KeepEdges(Printer& p) : p_(p), trim_(p.edge_trim_), spill_(p.edge_spill_) {}
    ~KeepEdges() {
      p_.edge_trim_ = trim_;
      p_.edge_spill_ = spill_;
    }
    Printer& p_;
    const Expr* trim_;
    const Expr* spill_;
  };

  // Whether the text of an operand starts with an operand that carries a postfix "%".
  static bool percent_first(const Expr& e) {
    for (const Expr* cur = &e; cur;) {
      if (const auto* b = cur->get_if<Expr::Binary>()) {
        cur = b->left.get();
      } else if (const auto* u = cur->get_if<Expr::Unary>()) {
        if (u->op.is(UnOp::Kind::Percent)) return true;
        const bool range = u->op.is(UnOp::Kind::Trim) && is_range_binary(u->operand.get());
        cur = range ? u->operand->as<Expr::Binary>().left.get() : nullptr;
      } else {
        return false;
      }
    }
    return false;
  }

  // Settles the forms on the left edge of a right operand, as its operator will print it.
  void settle_right(const Expr::Binary& b) {
    if (!b.right) return;
    const KeepEdges keep(*this);
    std::string scratch;
    if (b.op == BinOp::Range) head_text(*b.right, scratch, Side::Range);
    if (b.op == BinOp::Intersect) head_text(*b.right, scratch, Side::Space);
  }

  // The end of an operand's text: a whole leaf, or a stand-in of the same kind for anything
  // that ends in a closing character (")", "}", "%"), which ends its token whatever follows. Before
  // a range operator "@" cannot come last (the operand after the operator would join its
  // reference); before an intersection neither can a spill "#" (the space would not be read as an
  // operator).
  void tail_text(const Expr& e, std::string& out, Side side, const Expr** leaf = nullptr) {
    const Expr* cur = &e;
    while (cur) {
      switch (cur->kind()) {
        case Expr::Kind::Binary: {
          const auto& b = cur->as<Expr::Binary>();
          settle_right(b);
          cur = b.right.get();
          continue;
        }
        case Expr::Kind::Unary:
          break;
        case Expr::Kind::Paren:
        case Expr::Kind::Call:
        case Expr::Kind::Invoke:
          out += ')';
          return;
        case Expr::Kind::Array:
          out += "{0}";
          return;
        default:
          if (leaf) *leaf = cur;
          leaf_text(*cur, out);
          return;
      }
      const Expr& node = *cur;
      const auto& u = node.as<Expr::Unary>();
      if (d_.unary_call(u.op)) {
        out += ')';
        return;
      }
      switch (u.op.kind) {
        case UnOp::Kind::Neg:
        case UnOp::Kind::Plus:
          // A sign reads all that binds tighter than it, the operator after the operand
          // included; where a trim's second end carries one, the trim takes its function.
          if (edge_trim_) {
            force(*edge_trim_);
            out += ')';
            return;
          }
          cur = u.operand.get();
          continue;
        case UnOp::Kind::At:
          if (side == Side::Range || (side == Side::Space && !at_ends_operand(node, u)))
            force(node);
          if (at_as_call(node, u.operand.get())) {
            out += ')';
            return;
          }
          cur = u.operand.get();
          continue;
        case UnOp::Kind::Percent:
          out += '%';
          return;
        case UnOp::Kind::Spill:
          if (u.operand && u.operand->is<Expr::Error>()) {
            cur = u.operand.get();
            continue;
          }
          if (side == Side::Space) force(node);
          out += ')';
          return;
        case UnOp::Kind::Trim:
          break;
      }
      const TrimForm form = trim_plan(node, u).form;
      edge_trim_ = &node;
      switch (form) {
        case TrimForm::Operand:
          cur = u.operand.get();
          continue;
        case TrimForm::Reference:
          push_range_a1(out, u.operand->as<Expr::Ref>().ref, trim_text(u.op.mode));
          return;
        case TrimForm::Operator: {
          const auto& b = u.operand->as<Expr::Binary>();
          settle_right(b);
          cur = b.right.get();
          continue;
        }
        case TrimForm::Function:
          out += ')';
          return;
      }
    }
  }

  // A range or trim operator between two operands, with the spaces that keep its
  // neighbours' tokens apart.
  std::string_view spaced_operator(std::optional<TrimMode> mode, const Expr& left,
                                   const Expr& right, bool space_after) {
    std::string tail;
    std::string head;
    operator_ends(left, right, tail, head);
    const auto options = spellings(mode);
    if (!space_after && plainly_apart(tail, head, mode)) return options[0];
    Boundary boundary(tail, head, mode ? Tok::make_trim(*mode) : Tok::of(TokKind::Colon));
    for (std::size_t i = space_after ? 2 : 0; i < options.size(); ++i) {
      if (boundary.fits(options[i])) return options[i];
    }
    return options.back();
  }

  // Arguments go on the stack last first, so that they come off in order.
  void push_args(const std::vector<Expr>& args) {
    for (std::size_t i = args.size(); i-- > 0;) {
      stack_.node(args[i]);
      if (i > 0) stack_.literal(arg_sep());
    }
  }

  void node(const Expr& e) {
    switch (e.kind()) {
      case Expr::Kind::Number:
      case Expr::Kind::Bool:
      case Expr::Kind::Error:
      case Expr::Kind::Name:
      case Expr::Kind::Struct:
        leaf_text(e, out_);
        break;
      case Expr::Kind::Text:
        write_limited_text(out_, e.as<Expr::Text>().view(), limit_);
        break;
      case Expr::Kind::Array:
        array(e.as<Expr::Array>());
        break;
      case Expr::Kind::Ref:
        d_.reference(out_, e.as<Expr::Ref>().ref, ":");
        break;
      case Expr::Kind::Unary:
        unary(e, e.as<Expr::Unary>());
        break;
      case Expr::Kind::Binary:
        binary(e);
        break;
      case Expr::Kind::Call: {
        const auto& c = e.as<Expr::Call>();
        function_open(out_, c.name);
        stack_.literal(")");
        push_args(c.args);
        break;
      }
      case Expr::Kind::Invoke: {
        const auto& inv = e.as<Expr::Invoke>();
        stack_.literal(")");
        push_args(inv.args);
        stack_.literal("(");
        if (inv.callee) stack_.node(*inv.callee);
        break;
      }
      case Expr::Kind::Missing:
        break;
      case Expr::Kind::Paren:
        out_ += '(';
        stack_.literal(")");
        if (const auto& inner = e.as<Expr::Paren>().inner) stack_.node(*inner);
        break;
    }
  }

  void array(const Expr::Array& a) {
    out_ += '{';
    stack_.literal("}");
    for (std::size_t r = a.rows.size(); r-- > 0;) {
      const auto& row = a.rows[r];
      for (std::size_t i = row.size(); i-- > 0;) {
        // Text inside an array constant is never split: a concatenation is not a constant.
        if (row[i].is<Expr::Text>()) {
          stack_.plain_text(row[i]);
        } else {
          stack_.node(row[i]);
        }
        if (i > 0) stack_.literal(col_sep());
      }
      if (r > 0) stack_.literal(row_sep());
    }
  }

  // Down the left spine in a loop: each level leaves its right operand and its operator on
  // the work stack, so the leftmost operand prints first and the top operator last.
  void binary(const Expr& e) {
    const Expr* cur = &e;
    while (const auto* b = cur->get_if<Expr::Binary>()) {
      if (b->right) stack_.node(*b->right);
      stack_.literal(binary_operator(*b));
      cur = b->left.get();
      if (!cur) return;
    }
    stack_.node(*cur);
  }

  std::string_view binary_operator(const Expr::Binary& b) {
    const std::string_view text = d_.operator_text(b.op);
    if (!b.left || !b.right) return text;
    if (b.op == BinOp::Range && text == ":") {
      settle_right(b);
      return spaced_operator(std::nullopt, *b.left, *b.right, false);
    }
    if (b.op == BinOp::Union) {
      std::string scratch;
      edge_trim_ = nullptr;
      tail_text(*b.left, scratch, Side::Other);
      scratch.clear();
      head_text(*b.right, scratch, Side::Other);
    }
    if (b.op == BinOp::Intersect) {
      // The space is an operator only between an operand's end (a reference, name, error,
      // table part or ")") and an operand's start (the same, a sheet, a function or "(").
      // A trim on either edge that would end or start otherwise takes its function form.
      std::string tail;
      edge_trim_ = nullptr;
      tail_text(*b.left, tail, Side::Space);
      if (!edge_is(tail, false) && edge_trim_) force(*edge_trim_);
      std::string head;
      edge_trim_ = nullptr;
      head_text(*b.right, head, Side::Space);
      if (!edge_is(head, true) && edge_trim_) force(*edge_trim_);
    }
    return text;
  }

  static bool edge_is(std::string_view text, bool start) {
    std::vector<Token> scratch;
    std::vector<Tok> toks;
    if (!lex_tokens(text, scratch, toks) || toks.empty()) return false;
    switch ((start ? toks.front() : toks.back()).kind) {
      case TokKind::Error:
      case TokKind::Word:
        return true;
      case TokKind::Struct:
      case TokKind::RParen:
        return !start;
      case TokKind::Sheet:
      case TokKind::Func:
      case TokKind::LParen:
        return start;
      default:
        return false;
    }
  }

  // What a prefix operator, or an operator spelled as a function, writes before its
  // operand; nothing for the operators written after it. `call`: a ")" closes it.
  struct Opening {
    bool written;
    bool call;
  };

  Opening open_unary(std::string& out, const Expr& node, const Expr::Unary& u) {
    if (const auto f = d_.unary_call(u.op)) {
      out += *f;
      out += '(';
      return {true, true};
    }
    switch (u.op.kind) {
      case UnOp::Kind::Neg:
        out += '-';
        return {true, false};
      case UnOp::Kind::Plus:
        out += '+';
        return {true, false};
      case UnOp::Kind::At:
        if (at_as_call(node, u.operand.get())) {
          function_open(out, "SINGLE");
          return {true, true};
        }
        out += '@';
        return {true, false};
      case UnOp::Kind::Spill:
        if (forced(node) && u.operand && !u.operand->is<Expr::Error>()) {
          function_open(out, "ANCHORARRAY");
          return {true, true};
        }
        return {false, false};
      default:
        return {false, false};
    }
  }

  void unary(const Expr& node, const Expr::Unary& u) {
    const Expr* operand = u.operand.get();
    const Opening opening = open_unary(out_, node, u);
    if (opening.call) {
      stack_.literal(")");
      if (u.op.is(UnOp::Kind::Trim)) push_trim_codes(u.op.mode);
    } else if (!opening.written) {
      switch (u.op.kind) {
        case UnOp::Kind::Percent:
          if (operand) {
            std::string scratch;
            edge_trim_ = nullptr;
            tail_text(*operand, scratch, Side::Other);
          }
          stack_.literal("%");
          break;
        case UnOp::Kind::Spill:
          // A spill anchor that became #REF! prints as the bare error.
          if (!operand || !operand->is<Expr::Error>()) stack_.literal("#");
          break;
        case UnOp::Kind::Trim:
          trim_operator(node, u);
          return;
        default:
          break;
      }
    }
    if (operand) stack_.node(*operand);
  }

  void push_trim_codes(TrimMode m) {
    stack_.literal(trim_code(m));
    stack_.literal(arg_sep());
    stack_.literal(trim_code(m));
    stack_.literal(arg_sep());
  }

  void trim_operator(const Expr& node, const Expr::Unary& u) {
    const Expr* operand = u.operand.get();
    if (!operand) return;
    const TrimMode m = u.op.mode;
    const TrimPlan plan = trim_plan(node, u);
    switch (plan.form) {
      case TrimForm::Operand:
        stack_.node(*operand);
        return;
      case TrimForm::Reference:
        d_.reference(out_, operand->as<Expr::Ref>().ref, trim_text(m));
        return;
      case TrimForm::Operator: {
        const auto& b = operand->as<Expr::Binary>();
        settle_right(b);
        stack_.node(*b.right);
        stack_.literal(spaced_operator(m, *b.left, *b.right, plan.space_after));
        stack_.node(*b.left);
        return;
      }
      case TrimForm::Function:
        break;
    }
    // Operands without a range to put the operator in are spelled as the function.
    function_open(out_, "TRIMRANGE");
    stack_.literal(")");
    push_trim_codes(m);
    stack_.node(*operand);
  }

  std::string& out_;
  const Dialect& d_;
  std::array<char, 3> seps_{};
  std::uint32_t limit_ = 0;
  TaskStack stack_;
  std::unordered_set<const Expr*> forced_;
  const Expr* edge_trim_ = nullptr;   // the last trim an edge walk passed
  const Expr* edge_spill_ = nullptr;  // the last spill a walk along a head passed
};

}  // namespace

// --- Dialect defaults ---------------------------------------------------------------------

void Dialect::reference(std::string& out, const Reference& ref,
                        std::string_view range_separator) const {
  push_range_a1(out, ref, range_separator);
}

void Dialect::name(std::string& out, std::string_view name) const {
  // A name of this workbook ([0]!Rate), unless a sheet name starts so ('[0]!x'!Rate).
  if (name.starts_with("[0]!") && name.find('!', 4) == std::string_view::npos) {
    out += name;
    return;
  }
  auto split = sheet_split(name);
  // A sheet name may hold brackets and "!" ('a[b'!Total); the name after the sheet is one
  // word, which holds neither, so where the bracket scan finds no such word after its "!",
  // the last "!" before one ends the sheet part.
  auto word = [](std::string_view w) { return w.find_first_of("[]!") == std::string_view::npos; };
  if (!split || !word(split->second)) {
    const std::size_t bang = name.rfind('!');
    if (bang != std::string_view::npos && word(name.substr(bang + 1)))
      split.emplace(name.substr(0, bang), name.substr(bang + 1));
  }
  // The word after a sheet may itself be a workbook name (Sheet1![0]!B2); kept whole, it
  // does not read as a cell of a sheet called Sheet1![0].
  if (split && split->first.ends_with("![0]")) {
    const std::size_t cut = split->first.size() - 4;
    split.emplace(name.substr(0, cut), name.substr(cut + 1));
  }
  if (split) {
    append_sheet_name(out, split->first);
    out += '!';
    out += split->second;
    return;
  }
  out += name;
}

void Dialect::struct_ref(std::string& out, const StructRef& ref) const {
  out += write_struct_ref(ref, true);
}

FunctionText Dialect::function(std::string_view name) const {
  return name;
}

std::string_view Dialect::boolean(bool value) const {
  return value ? "TRUE" : "FALSE";
}

void Dialect::number(std::string& out, double value) const {
  write_number(out, value);
}

void Xlsx::number(std::string& out, double value) const {
  write_exact_number(out, value);
}

std::uint32_t Dialect::scalar_text_limit() const {
  return 0;
}

Separators Dialect::separators() const {
  return Separators{};
}

std::string_view Dialect::operator_text(BinOp op) const {
  const auto i = static_cast<std::size_t>(op);
  return i < std::size(kOperatorTexts) ? kOperatorTexts[i] : std::string_view();
}

std::optional<std::string_view> Dialect::unary_call(UnOp) const {
  return std::nullopt;
}

void R1C1::reference(std::string& out, const Reference& ref,
                     std::string_view range_separator) const {
  out += range_r1c1(ref, base_row_, base_col_, range_separator);
}

// --- Entry points -------------------------------------------------------------------------

void write_expr(std::string& out, const Expr& expr, const Dialect& dialect) {
  Printer(out, dialect).run(expr);
}

std::string print(const Expr& expr) {
  static const A1 kA1;
  std::string out;
  write_expr(out, expr, kA1);
  return out;
}

std::string reference_a1(const Reference& ref) {
  std::string out;
  push_range_a1(out, ref, ":");
  return out;
}

void push_anchor_a1(std::string& out, const Anchor& anchor) {
  push_col_letters(out, anchor.col, anchor.col_abs);
  push_row_number(out, anchor.row, anchor.row_abs);
}

void push_range_a1(std::string& out, const Reference& ref, std::string_view range_separator) {
  append_sheet_prefix(out, ref.sheet);
  if (const auto* c = std::get_if<RefKind::Cell>(&ref.kind)) {
    push_anchor_a1(out, c->anchor);
  } else if (const auto* r = std::get_if<RefKind::Range>(&ref.kind)) {
    push_anchor_a1(out, r->first);
    out += range_separator;
    push_anchor_a1(out, r->last);
  } else if (const auto* rows = std::get_if<RefKind::Rows>(&ref.kind)) {
    push_row_number(out, rows->first, rows->first_abs);
    out += range_separator;
    push_row_number(out, rows->last, rows->last_abs);
  } else if (const auto* cols = std::get_if<RefKind::Cols>(&ref.kind)) {
    push_col_letters(out, cols->first, cols->first_abs);
    out += range_separator;
    push_col_letters(out, cols->last, cols->last_abs);
  }
}

std::string anchor_r1c1(const Anchor& anchor, std::uint32_t base_row, std::uint32_t base_col) {
  std::string out;
  push_r1c1_part(out, 'R', anchor.row, anchor.row_abs, base_row);
  push_r1c1_part(out, 'C', anchor.col, anchor.col_abs, base_col);
  return out;
}

std::string range_r1c1(const Reference& ref, std::uint32_t base_row, std::uint32_t base_col,
                       std::string_view range_separator) {
  std::string out;
  append_sheet_prefix(out, ref.sheet);
  if (const auto* c = std::get_if<RefKind::Cell>(&ref.kind)) {
    out += anchor_r1c1(c->anchor, base_row, base_col);
  } else if (const auto* r = std::get_if<RefKind::Range>(&ref.kind)) {
    out += anchor_r1c1(r->first, base_row, base_col);
    out += range_separator;
    out += anchor_r1c1(r->last, base_row, base_col);
  } else if (const auto* rows = std::get_if<RefKind::Rows>(&ref.kind)) {
    push_r1c1_lines(out, 'R', rows->first, rows->first_abs, rows->last, rows->last_abs, base_row,
                    range_separator);
  } else if (const auto* cols = std::get_if<RefKind::Cols>(&ref.kind)) {
    push_r1c1_lines(out, 'C', cols->first, cols->first_abs, cols->last, cols->last_abs, base_col,
                    range_separator);
  }
  return out;
}

std::string sheet_prefix(const Reference& ref) {
  std::string out;
  append_sheet_prefix(out, ref.sheet);
  return out;
}

std::optional<std::pair<std::string_view, std::string_view>> sheet_split(std::string_view text) {
  // A "!" inside brackets belongs to a table column; inside brackets a quote escapes the
  // character after it.
  std::uint32_t depth = 0;
  bool skip = false;
  std::size_t mark = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (skip) {
      skip = false;
      continue;
    }
    switch (text[i]) {
      case '\'':
        if (depth > 0) skip = true;
        break;
      case '[':
        if (depth < UINT32_MAX) ++depth;
        skip = false;
        break;
      case ']':
        if (depth > 0) --depth;
        skip = false;
        break;
      case '!':
        if (depth == 0) mark = i;
        break;
      default:
        break;
    }
  }
  if (mark == std::string_view::npos) return std::nullopt;
  return std::pair{text.substr(0, mark), text.substr(mark + 1)};
}

std::string write_struct_ref(const StructRef& ref, bool this_row_shorthand) {
  std::string out = ref.table;
  const auto& items = ref.specifiers;
  const bool shorthand = this_row_shorthand && items.size() == 1 && items[0] == StructItem::ThisRow;
  auto item = [](StructItem s) { return kStructItemTexts[static_cast<std::size_t>(s)]; };
  const bool one_column = ref.col_start && !ref.col_end;
  if (!ref.col_start) {
    if (items.empty()) return out += "[]";
    if (shorthand) return out += "[@]";
    if (items.size() == 1) {
      out += '[';
      out += item(items[0]);
      return out += ']';
    }
  }
  // An empty column name needs its brackets: "[]" and "@[]" both mean no column at all.
  const bool empty_column = one_column && ref.col_start->empty();
  if (one_column && shorthand && !empty_column) {
    const std::string_view c = *ref.col_start;
    const bool bracket = needs_inner_brackets_after_at(c);
    out += bracket ? "[@[" : "[@";
    append_column_escaped(out, c);
    return out += bracket ? "]]" : "]";
  }
  if (one_column && items.empty()) {
    const std::string_view c = *ref.col_start;
    const bool bracket =
        c.empty() || core::trim_white_space(c).size() != c.size() || c.starts_with('@');
    out += bracket ? "[[" : "[";
    append_column_escaped(out, c);
    return out += bracket ? "]]" : "]";
  }
  out += '[';
  bool first = true;
  for (StructItem s : items) {
    if (!first) out += ',';
    first = false;
    out += '[';
    out += item(s);
    out += ']';
  }
  if (ref.col_start) {
    if (!first) out += ',';
    out += '[';
    append_column_escaped(out, *ref.col_start);
    out += ']';
    if (ref.col_end) {
      out += ":[";
      append_column_escaped(out, *ref.col_end);
      out += ']';
    }
  }
  return out += ']';
}

void write_text(std::string& out, std::string_view text) {
  out += '"';
  for (;;) {
    const std::size_t q = text.find('"');
    if (q == std::string_view::npos) break;
    out.append(text.data(), q + 1);
    out += '"';
    text.remove_prefix(q + 1);
  }
  out += text;
  out += '"';
}

}  // namespace tabrix::formula
