// Formula text. Whatever the parser accepts must survive being printed and read again in
// every spelling the system writes: the display (A1) text, the file dialect, the Spanish
// input text, and the tree's JSON form. The R1C1 text has no reader; it must print.
//
// Input: the formula text. A first byte below 4 is taken as flags instead (1: comma as the
// decimal separator, 2: top-level commas as unions, as defined names are read).

#include <set>
#include <string>

#include "fuzz_check.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr_json.hpp"
#include "tabrix/formula/locale.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"

namespace {

using namespace tabrix;
using formula::Expr;

// The printers' deliberate rewrites, applied to both trees before they are compared:
//   - a trim operator on an operand without a range prints as TRIMRANGE(x, c, c);
//   - the display text shows numbers at fifteen significant digits (`loose_numbers`);
//   - the file dialect cuts long texts into ("..."&"..."), folded back here into one text
//     (on both sides, so a concatenation the user wrote folds the same way).
Expr canonical(Expr tree, bool loose_numbers) {
  return std::move(tree).map([&](Expr e) -> Expr {
    if (auto* n = e.get_if<Expr::Number>(); n && loose_numbers) {
      n->value = core::round15(n->value);
      return e;
    }
    if (auto* u = e.get_if<Expr::Unary>(); u && u->op.is(formula::UnOp::Kind::Trim)) {
      const Expr& x = *u->operand;
      const auto* r = x.get_if<Expr::Ref>();
      const auto* b = x.get_if<Expr::Binary>();
      const bool spelled_as_operator =
          x.is<Expr::Error>() ||
          (r && !std::holds_alternative<formula::RefKind::Cell>(r->ref.kind)) ||
          (b && b->op == formula::BinOp::Range);
      if (!spelled_as_operator) {
        const double code = u->op.mode == formula::TrimMode::Leading    ? 1
                            : u->op.mode == formula::TrimMode::Trailing ? 2
                                                                        : 3;
        std::vector<Expr> args;
        args.push_back(std::move(*u->operand));
        args.push_back(Expr::number(code));
        args.push_back(Expr::number(code));
        return Expr::call("TRIMRANGE", std::move(args));
      }
      return e;
    }
    if (auto* p = e.get_if<Expr::Paren>()) {
      // ("a"&"b"&"c") leans left: walk its left spine collecting the texts.
      std::vector<std::string_view> parts;
      const Expr* cur = p->inner.get();
      while (const auto* c = cur->get_if<Expr::Binary>()) {
        if (c->op != formula::BinOp::Concat || !c->right->is<Expr::Text>()) return e;
        parts.push_back(c->right->as<Expr::Text>().view());
        cur = c->left.get();
      }
      if (parts.empty() || !cur->is<Expr::Text>()) return e;
      std::string joined(cur->as<Expr::Text>().view());
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) joined += *it;
      return Expr::text(std::move(joined));
    }
    return e;
  });
}

void check_reads_back(const Expr& tree, std::string_view printed, const char* dialect,
                      bool comma_decimal, bool union_commas, bool loose_numbers) {
  const auto back = formula::parse_top(printed, comma_decimal, union_commas);
  FUZZ_CHECK(back.has_value(), std::string(dialect) +
                                   " text does not parse: " + fuzz::escaped(printed) + "\n  " +
                                   (back ? "" : back.error().message));
  FUZZ_CHECK(canonical(tree, loose_numbers) == canonical(*back, loose_numbers),
             std::string(dialect) + " text reads back as another tree: " + fuzz::escaped(printed) +
                 "\n  which prints as " + fuzz::escaped(formula::print(*back)));
}

// Names and function names the tree uses that the Spanish spelling would otherwise read as
// something else; a workbook defining them keeps their spelling.
formula::IsDefined own_names(const Expr& tree) {
  auto names = std::make_shared<std::set<std::string>>();
  tree.walk([&](const Expr& e) {
    if (const auto* n = e.get_if<Expr::Name>()) names->insert(formula::fold_name(n->name));
    if (const auto* c = e.get_if<Expr::Call>()) {
      if (formula::canonical_name(formula::FormulaLocale::Es, c->name) != c->name)
        names->insert(formula::fold_name(c->name));
    }
  });
  return [names](std::string_view n) { return names->contains(formula::fold_name(n)); };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  std::uint8_t flags = 0;
  if (size > 0 && data[0] < 4) flags = in.byte();
  const bool comma_decimal = flags & 1;
  const bool union_commas = flags & 2;
  const std::string_view text = in.rest();

  const auto parsed = formula::parse_top(text, comma_decimal, union_commas);
  if (!parsed) return 0;
  const Expr& tree = *parsed;

  check_reads_back(tree, formula::print(tree), "display", false, union_commas, true);

  std::string file;
  formula::write_expr(file, tree, formula::Xlsx{});
  check_reads_back(tree, file, "file", false, union_commas, false);

  std::string r1c1;
  formula::write_expr(r1c1, tree, formula::R1C1(5, 3));

  const auto json = formula::expr_to_json(tree);
  FUZZ_CHECK(json.has_value(), "a parsed tree has no JSON form: " + json.error());
  const auto from_json = formula::expr_from_json(*json);
  FUZZ_CHECK(from_json.has_value(),
             "the JSON of a parsed tree does not read: " + from_json.error());
  FUZZ_CHECK(*from_json == tree, "the JSON of a parsed tree reads back different");

  if (!union_commas) {
    const auto is_defined = own_names(tree);
    const auto spanish = formula::print_input(tree, formula::FormulaLocale::Es, is_defined);
    FUZZ_CHECK(spanish.has_value(), "a parsed tree has no Spanish text");
    auto back = formula::parse_top(*spanish, true, false);
    FUZZ_CHECK(back.has_value(), "Spanish text does not parse: " + fuzz::escaped(*spanish) +
                                     "\n  " + (back ? "" : back.error().message));
    formula::Bindings bindings;
    const auto normal =
        formula::normalize(*back, formula::Direction::ToCanonical, is_defined, bindings, 0);
    FUZZ_CHECK(normal.has_value(), "Spanish text does not normalise: " + fuzz::escaped(*spanish));
    FUZZ_CHECK(canonical(tree, true) == canonical(*back, true),
               "Spanish text reads back as another tree: " + fuzz::escaped(*spanish) +
                   "\n  which prints as " + fuzz::escaped(formula::print(*back)));
  }
  return 0;
}
