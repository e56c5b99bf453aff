#include "tabrix/formula/print.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>
#include <vector>

#include "formula_utf8.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/value.hpp"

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
  std::string_view arg_sep() const noexcept { return {&seps_[0], 1}; }
  std::string_view col_sep() const noexcept { return {&seps_[1], 1}; }
  std::string_view row_sep() const noexcept { return {&seps_[2], 1}; }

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
        write_number(out_, e.as<Expr::Number>().value);
        break;
      case Expr::Kind::Text:
        write_limited_text(out_, e.as<Expr::Text>().view(), limit_);
        break;
      case Expr::Kind::Bool:
        out_ += d_.boolean(e.as<Expr::Bool>().value);
        break;
      case Expr::Kind::Error:
        out_ += core::error_text(e.as<Expr::Error>().error);
        break;
      case Expr::Kind::Array:
        array(e.as<Expr::Array>());
        break;
      case Expr::Kind::Ref:
        d_.reference(out_, e.as<Expr::Ref>().ref, ":");
        break;
      case Expr::Kind::Name:
        d_.name(out_, e.as<Expr::Name>().name);
        break;
      case Expr::Kind::Struct:
        if (const auto& s = e.as<Expr::Struct>().ref) d_.struct_ref(out_, *s);
        break;
      case Expr::Kind::Unary:
        unary(e.as<Expr::Unary>());
        break;
      case Expr::Kind::Binary:
        binary(e);
        break;
      case Expr::Kind::Call: {
        const auto& c = e.as<Expr::Call>();
        const FunctionText f = d_.function(c.name);
        out_ += text_of(f);
        out_ += '(';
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
      stack_.literal(d_.operator_text(b->op));
      cur = b->left.get();
      if (!cur) return;
    }
    stack_.node(*cur);
  }

  void unary(const Expr::Unary& u) {
    const Expr* operand = u.operand.get();
    const bool trim = u.op.is(UnOp::Kind::Trim);
    if (const auto f = d_.unary_call(u.op)) {
      out_ += *f;
      out_ += '(';
      stack_.literal(")");
      if (trim) push_trim_codes(u.op.mode);
      if (operand) stack_.node(*operand);
      return;
    }
    switch (u.op.kind) {
      case UnOp::Kind::Neg:
        out_ += '-';
        break;
      case UnOp::Kind::Plus:
        out_ += '+';
        break;
      case UnOp::Kind::At:
        out_ += '@';
        break;
      case UnOp::Kind::Percent:
        stack_.literal("%");
        break;
      case UnOp::Kind::Spill:
        // A spill anchor that became #REF! prints as the bare error.
        if (!operand || !operand->is<Expr::Error>()) stack_.literal("#");
        break;
      case UnOp::Kind::Trim:
        trim_operator(u.op.mode, operand);
        return;
    }
    if (operand) stack_.node(*operand);
  }

  void push_trim_codes(TrimMode m) {
    stack_.literal(trim_code(m));
    stack_.literal(arg_sep());
    stack_.literal(trim_code(m));
    stack_.literal(arg_sep());
  }

  void trim_operator(TrimMode m, const Expr* operand) {
    if (!operand) return;
    if (operand->is<Expr::Error>()) {
      stack_.node(*operand);
      return;
    }
    if (const auto* r = operand->get_if<Expr::Ref>()) {
      if (!std::holds_alternative<RefKind::Cell>(r->ref.kind)) {
        d_.reference(out_, r->ref, trim_text(m));
        return;
      }
    }
    if (const auto* b = operand->get_if<Expr::Binary>(); b && b->op == BinOp::Range) {
      if (b->right) stack_.node(*b->right);
      stack_.literal(trim_text(m));
      if (b->left) stack_.node(*b->left);
      return;
    }
    // Operands without a range to put the operator in are spelled as the function.
    const FunctionText f = d_.function("TRIMRANGE");
    out_ += text_of(f);
    out_ += '(';
    stack_.literal(")");
    push_trim_codes(m);
    stack_.node(*operand);
  }

  std::string& out_;
  const Dialect& d_;
  std::array<char, 3> seps_{};
  std::uint32_t limit_ = 0;
  TaskStack stack_;
};

}  // namespace

// --- Dialect defaults ---------------------------------------------------------------------

void Dialect::reference(std::string& out, const Reference& ref,
                        std::string_view range_separator) const {
  push_range_a1(out, ref, range_separator);
}

void Dialect::name(std::string& out, std::string_view name) const {
  if (name.starts_with("[0]!")) {
    out += name;
    return;
  }
  if (const auto split = sheet_split(name)) {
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
  if (one_column && shorthand) {
    const std::string_view c = *ref.col_start;
    const bool bracket = needs_inner_brackets_after_at(c);
    out += bracket ? "[@[" : "[@";
    append_column_escaped(out, c);
    return out += bracket ? "]]" : "]";
  }
  if (one_column && items.empty()) {
    const std::string_view c = *ref.col_start;
    const bool bracket = core::trim_white_space(c).size() != c.size() || c.starts_with('@');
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
