#pragma once
// The round trip every formula the parser accepts must survive: printed in each dialect
// (display, file, R1C1 read back through the macro rewriter, Spanish input) and parsed
// again, it gives the tree it came from; written as JSON and read back, too. Shared by the
// formula tests and the parser's fuzz target.
//
// Where printing normalises on purpose, both trees are compared in normalised form:
// - a trim operator that cannot be written as an operator prints as TRIMRANGE(x,c,c)
//   (`_TRO_TRAILING(A1)` gives TRIMRANGE(A1,2,2)), and a trim or spill of an error prints
//   as the bare error;
// - the display dialects write numbers with fifteen significant digits (the file dialect
//   keeps them exact);
// - the file dialect writes text constants longer than 255 UTF-16 units as ("..."&"...");
// - R1C1 text goes back through the macro rewriter, which reads words shaped like R1C1
//   references (names R2, RC, C1...) as references, knows no trim operators, reads a lone
//   row or column part beside ":" as one end of a range and counts table brackets without
//   their escapes, so trees holding such things are not taken that way;
// - Spanish input reads VERDADERO, FALSO and the Spanish function names as their canonical
//   meaning unless a defined name is spelled so; names used in the tree count as defined.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr.hpp"
#include "tabrix/formula/expr_json.hpp"
#include "tabrix/formula/locale.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"

namespace tabrix::test_support {

namespace round_trip_detail {

using namespace tabrix::formula;

inline std::string show(const Expr& e) {
  auto j = expr_to_json(e);
  return j ? *j : std::string("<no JSON form>");
}

inline double fifteen_digits(double x) {
  const std::string t = core::number_to_text(x);
  double back = 0;
  std::from_chars(t.data(), t.data() + t.size(), back);
  return back;
}

inline bool is_trim(const Expr& e) {
  const auto* u = e.get_if<Expr::Unary>();
  return u && u->op.is(UnOp::Kind::Trim);
}

// A Paren around "a"&"b"&... of text constants: the file dialect's split of a long text.
inline std::optional<std::string> split_text(const Expr& e) {
  const auto* p = e.get_if<Expr::Paren>();
  if (!p || !p->inner) return std::nullopt;
  std::string joined;
  std::vector<const Expr*> pieces;
  const Expr* cur = p->inner.get();
  while (const auto* b = cur->get_if<Expr::Binary>()) {
    if (b->op != BinOp::Concat || !b->right || !b->left) return std::nullopt;
    pieces.push_back(b->right.get());
    cur = b->left.get();
  }
  pieces.push_back(cur);
  if (pieces.size() < 2) return std::nullopt;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    const auto* t = (*it)->get_if<Expr::Text>();
    if (!t) return std::nullopt;
    joined += t->view();
  }
  return joined;
}

struct Normal {
  bool fifteen = false;     // numbers as the display dialects write them
  bool join_texts = false;  // long texts as the file dialect splits them
};

// Stands for an error that a trim or spill printed bare, until the trim around it has
// seen that its operand was not an error itself.
constexpr std::string_view kBareError = "\x01 bare error";

inline Expr normalised(Expr tree, Normal n) {
  Expr marked = std::move(tree).map([n](Expr e) -> Expr {
    if (n.fifteen) {
      if (auto* x = e.get_if<Expr::Number>()) x->value = fifteen_digits(x->value);
      if (auto* a = e.get_if<Expr::Array>())
        for (auto& row : a->rows)
          for (auto& v : row)
            if (auto* x = v.get_if<Expr::Number>()) x->value = fifteen_digits(x->value);
    }
    if (n.join_texts) {
      if (auto t = split_text(e)) return Expr::text(*t);
    }
    if (auto* u = e.get_if<Expr::Unary>()) {
      const bool error = u->operand && u->operand->is<Expr::Error>();
      if (error && (u->op.is(UnOp::Kind::Trim) || u->op.is(UnOp::Kind::Spill))) {
        std::vector<Expr> args;
        args.push_back(std::move(*u->operand));
        return Expr::call(std::string(kBareError), std::move(args));
      }
      if (u->op.is(UnOp::Kind::Trim) && u->operand) {
        const double code = u->op.mode == TrimMode::Leading    ? 1
                            : u->op.mode == TrimMode::Trailing ? 2
                                                               : 3;
        std::vector<Expr> args;
        args.push_back(std::move(*u->operand));
        args.push_back(Expr::number(code));
        args.push_back(Expr::number(code));
        return Expr::call("TRIMRANGE", std::move(args));
      }
    }
    return e;
  });
  return std::move(marked).map([](Expr e) -> Expr {
    if (auto* c = e.get_if<Expr::Call>(); c && c->name == kBareError) return std::move(c->args[0]);
    return e;
  });
}

inline std::string compare(std::string_view dialect, const std::string& text,
                           const ParseResult& back, const Expr& want, Normal n) {
  if (!back) {
    return std::string(dialect) + " text `" + text + "` does not parse: " + back.error().message +
           " @" + std::to_string(back.error().offset);
  }
  const Expr got = normalised(*back, n);
  if (got == want) return {};
  return std::string(dialect) + " text `" + text + "` parses to another tree:\n  want " +
         show(want) + "\n  got  " + show(got);
}

// --- R1C1 text back to A1, as the macro host's rewriter reads it ---------------------------

inline bool r1c1_word_char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
         c == '\\' || c == '_' || c >= 0x80;
}

// One reference part at `i`: nothing (the base), n (absolute) or [n] (relative).
inline bool r1c1_axis(std::string_view s, std::size_t& i, std::int64_t base, std::int64_t limit,
                      std::int64_t& index, bool& absolute) {
  const bool bracket = i < s.size() && s[i] == '[';
  std::size_t k = i + (bracket ? 1 : 0);
  bool negative = false;
  if (bracket && k < s.size() && (s[k] == '+' || s[k] == '-')) negative = s[k++] == '-';
  const std::size_t digits = k;
  std::int64_t n = 0;
  while (k < s.size() && s[k] >= '0' && s[k] <= '9' && n < 100'000'000) n = n * 10 + (s[k++] - '0');
  if (bracket) {
    if (k == digits || k >= s.size() || s[k] != ']') return false;
    index = base + (negative ? -n : n);
    absolute = false;
    i = k + 1;
  } else if (k == digits) {
    index = base;
    absolute = false;
  } else {
    index = n - 1;
    absolute = true;
    i = k;
  }
  return index >= 0 && index < limit;
}

inline std::optional<std::string> r1c1_to_a1(std::string_view s, std::uint32_t base_row,
                                             std::uint32_t base_col) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      std::size_t k = i + 1;
      while (k < s.size()) {
        if (s[k] == c) {
          if (k + 1 < s.size() && s[k + 1] == c) {
            k += 2;
            continue;
          }
          break;
        }
        ++k;
      }
      const std::size_t end = k < s.size() ? k + 1 : s.size();
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    const bool letter = c == 'R' || c == 'r' || c == 'C' || c == 'c';
    if (letter && (i == 0 || !r1c1_word_char(static_cast<unsigned char>(s[i - 1])))) {
      std::size_t k = i + 1;
      std::int64_t row = 0, col = 0;
      bool row_abs = false, col_abs = false;
      bool has_row = false, has_col = false;
      if (c == 'R' || c == 'r') {
        if (!r1c1_axis(s, k, base_row, core::kMaxRows, row, row_abs)) return std::nullopt;
        has_row = true;
        if (k < s.size() && (s[k] == 'C' || s[k] == 'c')) {
          ++k;
          if (!r1c1_axis(s, k, base_col, core::kMaxCols, col, col_abs)) return std::nullopt;
          has_col = true;
        }
      } else {
        if (!r1c1_axis(s, k, base_col, core::kMaxCols, col, col_abs)) return std::nullopt;
        has_col = true;
      }
      const bool ends = k >= s.size() || (!r1c1_word_char(static_cast<unsigned char>(s[k])) &&
                                          s[k] != '!' && s[k] != '(');
      if (ends) {
        std::string part;
        if (has_col) {
          if (col_abs) part += '$';
          core::append_col_letters(part, static_cast<std::uint32_t>(col));
        }
        if (has_row) {
          if (row_abs) part += '$';
          part += std::to_string(row + 1);
        }
        out += part;
        if (has_row != has_col) {
          // A lone row or column part is a whole line unless a ":" stands beside it, white
          // space ignored.
          std::size_t b = out.size() - part.size();
          while (b > 0 && (out[b - 1] == ' ' || out[b - 1] == '\t')) --b;
          std::size_t a = k;
          while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
          const bool colon_before = b > 0 && out[b - 1] == ':';
          const bool colon_after = a < s.size() && s[a] == ':';
          if (!colon_before && !colon_after) out += ":" + part;
        }
        i = k;
        continue;
      }
    }
    if (c == '[') {
      int depth = 0;
      std::size_t k = i;
      for (; k < s.size(); ++k) {
        if (s[k] == '[') ++depth;
        if (s[k] == ']' && --depth == 0) break;
      }
      const std::size_t end = k < s.size() ? k + 1 : s.size();
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// Trees the R1C1 way cannot carry (see the header comment): the rewriter would take one of
// their words for a reference, or they hold a trim operator.
inline bool r1c1_unreadable(const Expr& root, std::uint32_t base_row, std::uint32_t base_col) {
  auto rewritten = [&](std::string_view word) {
    const auto back = r1c1_to_a1(word, base_row, base_col);
    return !back || *back != word;
  };
  bool single_lines = false;
  std::vector<const Expr*> all{&root};
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (const auto* r = all[i]->get_if<Expr::Ref>()) {
      const auto* rows = std::get_if<RefKind::Rows>(&r->ref.kind);
      const auto* cols = std::get_if<RefKind::Cols>(&r->ref.kind);
      if ((rows && rows->first == rows->last && rows->first_abs == rows->last_abs) ||
          (cols && cols->first == cols->last && cols->first_abs == cols->last_abs))
        single_lines = true;
    }
    for_each_child(*all[i], [&](const Expr& c) { all.push_back(&c); });
  }
  std::vector<const Expr*> stack{&root};
  while (!stack.empty()) {
    const Expr* e = stack.back();
    stack.pop_back();
    if (is_trim(*e)) return true;
    // A lone row or column part beside ":" is read as one end of a range.
    if (const auto* b = e->get_if<Expr::Binary>(); b && b->op == BinOp::Range && single_lines)
      return true;
    if (const auto* n = e->get_if<Expr::Name>(); n && rewritten(print(*e))) return true;
    if (const auto* c = e->get_if<Expr::Call>(); c && rewritten(c->name + "(")) return true;
    if (const auto* s = e->get_if<Expr::Struct>(); s && s->ref) {
      if (rewritten(s->ref->table)) return true;
      // The rewriter counts brackets without their escapes.
      for (const auto& col : {s->ref->col_start, s->ref->col_end})
        if (col && col->find_first_of("[]") != std::string::npos) return true;
    }
    if (const auto* r = e->get_if<Expr::Ref>()) {
      if (rewritten(sheet_prefix(r->ref))) return true;
    }
    for_each_child(*e, [&](const Expr& c) { stack.push_back(&c); });
  }
  return false;
}

// Every name and function name of the tree, as defined names of a workbook would be.
inline std::unordered_set<std::string> used_names(const Expr& root) {
  std::unordered_set<std::string> out;
  std::vector<const Expr*> stack{&root};
  auto add = [&](std::string_view n) {
    std::string folded(n);
    for (char& c : folded) c = core::ascii_lower(c);
    out.insert(std::move(folded));
  };
  while (!stack.empty()) {
    const Expr* e = stack.back();
    stack.pop_back();
    if (const auto* n = e->get_if<Expr::Name>()) add(n->name);
    if (const auto* c = e->get_if<Expr::Call>();
        c && canonical_name(FormulaLocale::Es, c->name) != c->name)
      add(c->name);
    for_each_child(*e, [&](const Expr& c) { stack.push_back(&c); });
  }
  return out;
}

}  // namespace round_trip_detail

// Empty when `tree` (a tree the parser built with `union_commas` as given) survives every
// way back; otherwise what went wrong, with the texts and trees involved.
inline std::string formula_round_trip_failure(const formula::Expr& tree,
                                              bool union_commas = false) {
  using namespace round_trip_detail;
  const Normal display{true, false};
  const Normal file{false, true};
  const Expr want_display = normalised(tree, display);
  auto parse = [&](std::string_view text, bool comma) {
    return parse_top(text, comma, union_commas);
  };

  const std::string a1 = print(tree);
  if (auto f = compare("A1", a1, parse(a1, false), want_display, display); !f.empty()) return f;

  std::string xlsx;
  write_expr(xlsx, tree, Xlsx());
  if (auto f = compare("file", xlsx, parse(xlsx, false), normalised(tree, file), file); !f.empty())
    return f;

  constexpr std::uint32_t kBaseRow = 4, kBaseCol = 2;
  if (!r1c1_unreadable(tree, kBaseRow, kBaseCol)) {
    std::string r1c1;
    write_expr(r1c1, tree, R1C1(kBaseRow, kBaseCol));
    if (const auto back = r1c1_to_a1(r1c1, kBaseRow, kBaseCol)) {
      if (auto f = compare("R1C1", r1c1 + "` read as `" + *back, parse(*back, false), want_display,
                           display);
          !f.empty())
        return f;
    } else {
      return "R1C1 text `" + r1c1 + "` is not readable";
    }
  }

  const auto defined = used_names(tree);
  const IsDefined is_defined = [&](std::string_view n) {
    std::string folded(n);
    for (char& c : folded) c = core::ascii_lower(c);
    return defined.contains(folded);
  };
  const auto es = print_input(tree, FormulaLocale::Es, is_defined);
  if (!es) return "Spanish text does not print: " + es.error().message;
  ParseResult back = parse(*es, true);
  if (back) {
    Bindings bindings;
    if (auto r = normalize(*back, Direction::ToCanonical, is_defined, bindings, 0); !r)
      return "Spanish text `" + *es + "` does not normalise: " + r.error().message;
  }
  if (auto f = compare("Spanish", *es, back, want_display, display); !f.empty()) return f;

  const auto json = expr_to_json(tree);
  if (!json) return "no JSON form: " + json.error();
  const auto read = expr_from_json(*json);
  if (!read) return "JSON `" + *json + "` does not read: " + read.error();
  if (!(*read == tree)) return "JSON `" + *json + "` reads as another tree";
  return {};
}

}  // namespace tabrix::test_support
