#include "tabrix/formula/parser.hpp"

#include <string>
#include <vector>

#include "formula_utf8.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/formula/lexer.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/formula/refword.hpp"
#include "tabrix/formula/table_ref.hpp"

namespace tabrix::formula {

namespace {

constexpr int kPrecPercent = 70;
constexpr int kPrecTrim = 90;
constexpr int kPrecPrefixSign = 60;
constexpr int kPrecPrefixAt = 95;

struct BinaryInfo {
  BinOp op;
  int prec;
};

std::optional<BinaryInfo> binary_of(const Tok& t, bool union_commas) noexcept {
  switch (t.kind) {
    case TokKind::Op: {
      const std::string_view o = t.raw;
      if (o.size() == 1) {
        switch (o[0]) {
          case '=':
            return BinaryInfo{BinOp::Eq, 10};
          case '<':
            return BinaryInfo{BinOp::Lt, 10};
          case '>':
            return BinaryInfo{BinOp::Gt, 10};
          case '&':
            return BinaryInfo{BinOp::Concat, 20};
          case '+':
            return BinaryInfo{BinOp::Add, 30};
          case '-':
            return BinaryInfo{BinOp::Sub, 30};
          case '*':
            return BinaryInfo{BinOp::Mul, 40};
          case '/':
            return BinaryInfo{BinOp::Div, 40};
          case '^':
            return BinaryInfo{BinOp::Pow, 50};
          default:
            return std::nullopt;
        }
      }
      if (o == "<>") return BinaryInfo{BinOp::Ne, 10};
      if (o == "<=") return BinaryInfo{BinOp::Le, 10};
      if (o == ">=") return BinaryInfo{BinOp::Ge, 10};
      return std::nullopt;
    }
    case TokKind::Comma:
      if (union_commas) return BinaryInfo{BinOp::Union, 80};
      return std::nullopt;
    case TokKind::Space:
      return BinaryInfo{BinOp::Intersect, 85};
    case TokKind::Colon:
      return BinaryInfo{BinOp::Range, 90};
    default:
      return std::nullopt;
  }
}

// Two single cells joined by ":" make one range reference, unless the second names its
// own sheet.
Expr combine(BinOp op, Expr left, Expr right) {
  if (op == BinOp::Range) {
    Expr::Ref* l = left.get_if<Expr::Ref>();
    const Expr::Ref* r = right.get_if<Expr::Ref>();
    if (l && r && r->ref.sheet.is_current()) {
      const auto* a = std::get_if<RefKind::Cell>(&l->ref.kind);
      const auto* b = std::get_if<RefKind::Cell>(&r->ref.kind);
      if (a && b) {
        l->ref.kind = RefKind::Range{a->anchor, b->anchor};
        return left;
      }
    }
  }
  return Expr::binary(op, std::move(left), std::move(right));
}

bool is_complete_cell(std::string_view word) noexcept {
  const auto p = core::parse_a1_prefix(word);
  return p && p->rest.empty();
}

using Fail = std::unexpected<ParseError>;

class Parser {
 public:
  Parser(std::span<const Token> tokens, bool comma_decimal)
      : cur_(tokens), comma_decimal_(comma_decimal) {}

  ParseResult top(bool union_commas) {
    ParseResult e = expr(0, union_commas);
    if (!e) return e;
    const Token& t = cur_.peek();
    if (t.tok.kind != TokKind::Eof)
      return Fail(ParseError{"unexpected " + describe(t.tok), t.start});
    return e;
  }

 private:
  ParseError err(std::string message) const {
    return ParseError{std::move(message), cur_.offset()};
  }

  ParseResult expr(int min_prec, bool union_commas) {
    if (++depth_ > kMaxNesting) return Fail(err("formula is nested too deeply"));
    ParseResult lhs = prefix(union_commas);
    if (!lhs) return lhs;
    std::size_t postfix_levels = 0;
    while (true) {
      const Tok& t = cur_.current();
      if (t.is_op("%")) {
        if (min_prec > kPrecPercent) break;
        cur_.advance();
        *lhs = Expr::unary(UnOp::Percent, std::move(*lhs));
        ++nesting_nodes;
        if (depth_ + ++postfix_levels > kMaxNesting)
          return Fail(err("formula is nested too deeply"));
        continue;
      }
      if (t.kind == TokKind::LParen && (lhs->is<Expr::Name>() || lhs->is<Expr::Call>() ||
                                        lhs->is<Expr::Invoke>() || lhs->is<Expr::Paren>())) {
        cur_.advance();
        auto a = args();
        if (!a) return Fail(std::move(a.error()));
        *lhs = Expr::invoke(std::move(*lhs), std::move(*a));
        ++nesting_nodes;
        if (depth_ + ++postfix_levels > kMaxNesting)
          return Fail(err("formula is nested too deeply"));
        continue;
      }
      if (t.kind == TokKind::Trim) {
        if (min_prec > kPrecTrim) break;
        const TrimMode mode = t.trim;
        cur_.advance();
        ParseResult rhs = expr(kPrecTrim + 1, union_commas);
        if (!rhs) return rhs;
        *lhs =
            Expr::unary(UnOp::Trim(mode), combine(BinOp::Range, std::move(*lhs), std::move(*rhs)));
        ++nesting_nodes;
        continue;
      }
      const auto bin = binary_of(t, union_commas);
      if (!bin || bin->prec < min_prec) break;
      cur_.advance();
      ParseResult rhs = expr(bin->prec + 1, union_commas);
      if (!rhs) return rhs;
      *lhs = combine(bin->op, std::move(*lhs), std::move(*rhs));
    }
    --depth_;
    return lhs;
  }

  ParseResult prefix(bool union_commas) {
    const Token& tok = cur_.peek();
    const Tok& t = tok.tok;
    cur_.advance();
    switch (t.kind) {
      case TokKind::Number:
        return Expr::number(t.number);
      case TokKind::Bool:
        return Expr::boolean(t.boolean);
      case TokKind::Error:
        return Expr::error(t.error);
      case TokKind::Text:
        return Expr::text(t.text());
      case TokKind::Word: {
        const Token& next = cur_.peek();
        if (next.tok.kind == TokKind::Struct && !is_complete_cell(t.raw)) {
          cur_.advance();
          auto s = parse_struct(t.raw, next.tok.raw);
          if (!s) return Fail(ParseError{std::move(s.error()), next.start});
          return Expr::structured(std::move(*s));
        }
        return counted(reference_from_word(cur_, SheetSel::current(), t.raw));
      }
      case TokKind::Sheet: {
        const Tok& next = cur_.current();
        cur_.advance();
        if (next.kind == TokKind::Error && next.error == CellError::Ref)
          return Expr::error(CellError::Ref);
        if (next.kind == TokKind::Word) {
          SheetSel sheet =
              t.has_last ? SheetSel::span(t.text(), t.last_name()) : SheetSel::named(t.text());
          return counted(reference_from_word(cur_, std::move(sheet), next.raw));
        }
        return Fail(err("expected a reference after the sheet name, found " + describe(next)));
      }
      case TokKind::Func:
        return call(normalize_function_name(t.raw));
      case TokKind::Struct: {
        auto s = parse_struct("", t.raw);
        if (!s) return Fail(err(std::move(s.error())));
        return Expr::structured(std::move(*s));
      }
      case TokKind::Op:
        if (t.raw == "+" || t.raw == "-") {
          const UnOp op = t.raw == "+" ? UnOp::Plus : UnOp::Neg;
          ++nesting_nodes;
          ParseResult e = expr(kPrecPrefixSign, union_commas);
          if (!e) return e;
          return Expr::unary(op, std::move(*e));
        }
        if (t.raw == "@") {
          ++nesting_nodes;
          ParseResult e = expr(kPrecPrefixAt, union_commas);
          if (!e) return e;
          return Expr::unary(UnOp::At, std::move(*e));
        }
        break;
      case TokKind::LParen: {
        ParseResult inner = expr(0, true);
        if (!inner) return inner;
        const Token& close = cur_.peek();
        if (close.tok.kind != TokKind::RParen) {
          return Fail(ParseError{
              "expected " + describe(Tok::of(TokKind::RParen)) + ", found " + describe(close.tok),
              close.start});
        }
        cur_.advance();
        ++nesting_nodes;
        return Expr::paren(std::move(*inner));
      }
      case TokKind::LBrace:
        return array();
      default:
        break;
    }
    return Fail(err("unexpected " + describe(t)));
  }

  // Spill and trim forms come back from reference words already wrapped.
  ParseResult counted(ParseResult r) {
    if (r && r->is<Expr::Unary>()) ++nesting_nodes;
    return r;
  }

  ParseResult call(std::string name) {
    auto a = args();
    if (!a) return Fail(std::move(a.error()));
    std::vector<Expr>& xs = *a;
    if (xs.size() == 1) {
      std::optional<UnOp> op;
      if (name == "SINGLE") {
        op = UnOp::At;
      } else if (name == "ANCHORARRAY") {
        const auto* r = xs[0].get_if<Expr::Ref>();
        if (r && std::holds_alternative<RefKind::Cell>(r->ref.kind)) op = UnOp::Spill;
      } else if (name == "_TRO_LEADING") {
        op = UnOp::Trim(TrimMode::Leading);
      } else if (name == "_TRO_TRAILING") {
        op = UnOp::Trim(TrimMode::Trailing);
      } else if (name == "_TRO_ALL") {
        op = UnOp::Trim(TrimMode::All);
      }
      if (op) {
        ++nesting_nodes;
        return Expr::unary(*op, std::move(xs[0]));
      }
    }
    return Expr::call(std::move(name), std::move(xs));
  }

  std::expected<std::vector<Expr>, ParseError> args() {
    std::vector<Expr> out;
    if (cur_.current().kind == TokKind::RParen) {
      cur_.advance();
      return out;
    }
    out.reserve(4);  // most calls take a few arguments: one allocation instead of three
    while (true) {
      const TokKind k = cur_.current().kind;
      if (k == TokKind::RParen || k == TokKind::Comma) {
        out.emplace_back();
      } else {
        ParseResult e = expr(0, false);
        if (!e) return Fail(std::move(e.error()));
        out.push_back(std::move(*e));
      }
      const Tok& sep = cur_.current();
      cur_.advance();
      if (sep.kind == TokKind::Comma) continue;
      if (sep.kind == TokKind::RParen) break;
      return Fail(err("expected `,` or `)`, found " + describe(sep)));
    }
    if (out.size() > kMaxArguments) return Fail(err("too many arguments"));
    return out;
  }

  ParseResult array() {
    std::vector<std::vector<Expr>> rows(1);
    while (true) {
      const Tok& t = cur_.current();
      cur_.advance();
      switch (t.kind) {
        case TokKind::Number:
          rows.back().push_back(Expr::number(t.number));
          break;
        case TokKind::Text:
          rows.back().push_back(Expr::text(t.text()));
          break;
        case TokKind::Bool:
          rows.back().push_back(Expr::boolean(t.boolean));
          break;
        case TokKind::Error:
          rows.back().push_back(Expr::error(t.error));
          break;
        case TokKind::Op:
          if (t.raw == "-" || t.raw == "+") {
            const Tok& n = cur_.current();
            cur_.advance();
            if (n.kind != TokKind::Number)
              return Fail(err("expected a number in array, found " + describe(n)));
            rows.back().push_back(Expr::number(t.raw == "-" ? -n.number : n.number));
            break;
          }
          return Fail(err("array constants may only contain constants, found " + describe(t)));
        case TokKind::Word:
          if (comma_decimal_) {
            if (const auto b = boolean_alias(t.raw)) {
              rows.back().push_back(Expr::boolean(*b));
              break;
            }
          }
          [[fallthrough]];
        default:
          return Fail(err("array constants may only contain constants, found " + describe(t)));
      }
      const Tok& sep = cur_.current();
      cur_.advance();
      if (sep.kind == TokKind::Comma) continue;
      if (sep.kind == TokKind::Semicolon) {
        rows.emplace_back();
        continue;
      }
      if (sep.kind == TokKind::RBrace) break;
      return Fail(err("expected `,`, `;` or `}`, found " + describe(sep)));
    }
    for (const auto& row : rows)
      if (row.size() != rows.front().size())
        return Fail(err("array rows must have the same length"));
    return Expr(Expr::Array{std::move(rows)});
  }

  TokenCursor cur_;
  bool comma_decimal_;
  std::size_t depth_ = 0;

 public:
  // Unary, Paren and Invoke nodes made; no path can nest more of them than this.
  std::size_t nesting_nodes = 0;
};

// Drops every space that is not an intersection: one is kept only between an operand end
// (error, word, table part, ")") and an operand start (error, word, sheet, function, "(").
void filter_spaces(std::vector<Token>& toks) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].tok.kind == TokKind::Space) {
      bool keep = false;
      if (out > 0 && i + 1 < toks.size()) {
        const TokKind before = toks[out - 1].tok.kind;
        const TokKind after = toks[i + 1].tok.kind;
        keep = (before == TokKind::Error || before == TokKind::Word || before == TokKind::Struct ||
                before == TokKind::RParen) &&
               (after == TokKind::Error || after == TokKind::Word || after == TokKind::Sheet ||
                after == TokKind::Func || after == TokKind::LParen);
      }
      if (!keep) continue;
    }
    if (out != i) toks[out] = std::move(toks[i]);
    ++out;
  }
  toks.resize(out);
}

// Deepest count of Unary, Paren and Invoke nodes on any path from the root.
std::size_t nesting_of(const Expr& root) {
  struct Item {
    const Expr* e;
    std::size_t level;
  };
  std::vector<Item> stack{{&root, 0}};
  std::size_t deepest = 0;
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    const Expr::Kind k = it.e->kind();
    const std::size_t level =
        it.level + (k == Expr::Kind::Unary || k == Expr::Kind::Paren || k == Expr::Kind::Invoke);
    if (level > deepest) deepest = level;
    for_each_child(*it.e, [&](const Expr& c) { stack.push_back({&c, level}); });
  }
  return deepest;
}

}  // namespace

namespace {

// Whether a name still reads as one function word when printed before "(": not empty, and
// not the start of a number.
bool stands_as_function(std::string_view name) noexcept {
  if (name.empty() || utf8::is_ascii_digit(static_cast<unsigned char>(name[0]))) return false;
  return !(name[0] == '.' && name.size() > 1 &&
           utf8::is_ascii_digit(static_cast<unsigned char>(name[1])));
}

}  // namespace

std::string normalize_function_name(std::string_view name) {
  std::string up(name);
  for (char& c : up) c = utf8::ascii_upper(c);
  std::string_view v = up;
  // Every file prefix goes (a name written _XLFN._XLFN.F is F), so that the stored name
  // reads back as itself; a prefix is kept where nothing callable would be left after it.
  while ((v.starts_with("_XLFN.") || v.starts_with("_XLWS.")) && stands_as_function(v.substr(6)))
    v.remove_prefix(6);
  if (v.starts_with("_XLUDF.")) return "_xludf." + std::string(v.substr(7));
  return std::string(v);
}

std::string describe(const Tok& tok) {
  switch (tok.kind) {
    case TokKind::RParen:
      return "`)`";
    case TokKind::Comma:
      return "`,`";
    case TokKind::Eof:
      return "end of formula";
    default:
      return tok.display();
  }
}

ParseResult parse_top(std::string_view text, bool comma_decimal, bool union_commas) {
  if (text.starts_with('=')) text.remove_prefix(1);
  // A tree holding text that is not UTF-8 could be neither shown nor saved.
  if (const std::size_t valid = core::utf8_valid_prefix(text); valid != text.size())
    return std::unexpected(ParseError{"formula text is not valid UTF-8", valid});
  if (text.size() > kMaxFormulaChars && utf8::count_chars(text) > kMaxFormulaChars) {
    return std::unexpected(ParseError{
        "formula is longer than " + std::to_string(kMaxFormulaChars) + " characters", 0});
  }
  // One token buffer per thread, reused from formula to formula; parsing never re-enters
  // itself. A buffer grown by an unusually long formula is given back afterwards.
  thread_local std::vector<Token> toks;
  struct Trim {
    std::vector<Token>& v;
    ~Trim() {
      if (v.capacity() > 1024) std::vector<Token>().swap(v);
    }
  } trim{toks};
  if (auto err = tokenize_into(text, comma_decimal, toks))
    return std::unexpected(ParseError{std::move(err->message), err->offset});
  filter_spaces(toks);
  Parser p(toks, comma_decimal);
  ParseResult e = p.top(union_commas);
  if (!e) return e;
  if (p.nesting_nodes > kMaxNesting && nesting_of(*e) > kMaxNesting)
    return std::unexpected(ParseError{"formula is nested too deeply", 0});
  return e;
}

ParseResult parse_closing_parens(std::string_view text) {
  return parse_closing_parens(text, [](std::string_view t) { return parse_top(t, false, false); });
}

}  // namespace tabrix::formula
