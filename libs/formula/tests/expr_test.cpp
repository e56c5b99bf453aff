#include "tabrix/formula/expr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "small_stack.hpp"

namespace tabrix::formula {
namespace {

using test_support::on_small_stack;

Expr cell(std::uint32_t row, std::uint32_t col) {
  return Expr::ref(Reference::cell(Anchor{row, col, false, false}));
}

Expr range(Anchor a, Anchor b, SheetSel sheet = {}) {
  return Expr::ref(Reference{std::move(sheet), RefKind::Range{a, b}});
}

// A1+A2+...+An, built without recursion.
Expr chain(std::uint32_t n) {
  Expr e = cell(0, 0);
  for (std::uint32_t i = 1; i < n; ++i) e = Expr::binary(BinOp::Add, std::move(e), cell(i, 0));
  return e;
}

TEST(ExprReference, RangeOrdersCornersAndIgnoresSheetAndFlags) {
  struct Case {
    const char* what;
    Reference ref;
    core::RangeRef want;
  };
  const Case cases[] = {
      {"cell", Reference::cell({4, 1, true, true}), {{4, 1}, {4, 1}}},
      {"range written B5:A1",
       Reference{{}, RefKind::Range{{4, 1, false, false}, {0, 0, true, false}}},
       {{0, 0}, {4, 1}}},
      {"range with crossed corners B1:A5",
       Reference{{}, RefKind::Range{{0, 1, false, false}, {4, 0, false, false}}},
       {{0, 0}, {4, 1}}},
      {"rows written 5:1",
       Reference{{}, RefKind::Rows{4, true, 0, false}},
       {{0, 0}, {4, core::kLastCol}}},
      {"columns written C:A",
       Reference{{}, RefKind::Cols{2, false, 0, true}},
       {{0, 0}, {core::kLastRow, 2}}},
      {"3-D span",
       Reference{SheetSel::span("Jan", "Mar"), RefKind::Cell{{2, 3, false, false}}},
       {{2, 3}, {2, 3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.ref.range(), c.want) << c.what;
}

TEST(ExprEquality, ComparesStructureAndLeafValues) {
  struct Case {
    const char* what;
    Expr a;
    Expr b;
    bool equal;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"zero and negative zero", Expr::number(0.0), Expr::number(-0.0), true},
      {"NaN equals nothing", Expr::number(nan), Expr::number(nan), false},
      {"names keep case", Expr::name("Tax"), Expr::name("TAX"), false},
      {"text byte for byte", Expr::text("abc"), Expr::text("abc"), true},
      {"text with case", Expr::text("abc"), Expr::text("ABC"), false},
      {"parentheses count", Expr::paren(cell(0, 0)), cell(0, 0), false},
      {"absolute flag counts", Expr::ref(Reference::cell({0, 0, true, false})), cell(0, 0), false},
      {"sheet counts", Expr::ref(Reference::cell({0, 0, false, false}, SheetSel::named("S"))),
       cell(0, 0), false},
      {"sheet name with case",
       Expr::ref(Reference::cell({0, 0, false, false}, SheetSel::named("S"))),
       Expr::ref(Reference::cell({0, 0, false, false}, SheetSel::named("s"))), false},
      {"range corner order counts", range({0, 0}, {1, 1}), range({1, 1}, {0, 0}), false},
      {"rows versus columns", Expr::ref(Reference{{}, RefKind::Rows{0, false, 1, false}}),
       Expr::ref(Reference{{}, RefKind::Cols{0, false, 1, false}}), false},
      {"trim modes differ", Expr::unary(UnOp::Trim(TrimMode::All), range({0, 0}, {1, 1})),
       Expr::unary(UnOp::Trim(TrimMode::Leading), range({0, 0}, {1, 1})), false},
      {"trim modes equal", Expr::unary(UnOp::Trim(TrimMode::All), range({0, 0}, {1, 1})),
       Expr::unary(UnOp::Trim(TrimMode::All), range({0, 0}, {1, 1})), true},
      {"operator counts", Expr::binary(BinOp::Add, cell(0, 0), cell(1, 0)),
       Expr::binary(BinOp::Sub, cell(0, 0), cell(1, 0)), false},
      {"right operand counts", Expr::binary(BinOp::Add, cell(0, 0), cell(1, 0)),
       Expr::binary(BinOp::Add, cell(0, 0), cell(2, 0)), false},
      {"argument count", Expr::call("F", {cell(0, 0)}), Expr::call("F", {cell(0, 0), {}}), false},
      {"missing arguments", Expr::call("IF", {cell(0, 0), {}, {}}),
       Expr::call("IF", {cell(0, 0), Expr::missing(), Expr::missing()}), true},
      {"function name with case", Expr::call("SUM", {}), Expr::call("Sum", {}), false},
      {"array shape", Expr(Expr::Array{{{Expr::number(1), Expr::number(2)}}}),
       Expr(Expr::Array{{{Expr::number(1)}, {Expr::number(2)}}}), false},
      {"struct column", Expr::structured({"T", {StructItem::ThisRow}, "a", {}}),
       Expr::structured({"T", {StructItem::ThisRow}, "A", {}}), false},
      {"struct specifier order",
       Expr::structured({"T", {StructItem::Headers, StructItem::Data}, {}, {}}),
       Expr::structured({"T", {StructItem::Data, StructItem::Headers}, {}, {}}), false},
      {"invoke", Expr::invoke(Expr::name("f"), {Expr::number(1)}),
       Expr::invoke(Expr::name("f"), {Expr::number(1)}), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (swapped)";
  }
}

TEST(ExprCopy, IsDeepButSharesTextCharacters) {
  Expr original = Expr::call("CONCAT", {Expr::text("hello"), Expr::unary(UnOp::Neg, cell(0, 0))});
  Expr copy = original;
  EXPECT_TRUE(copy == original);
  const auto& text_a = original.as<Expr::Call>().args[0].as<Expr::Text>().text;
  const auto& text_b = copy.as<Expr::Call>().args[0].as<Expr::Text>().text;
  EXPECT_TRUE(text_a.same(text_b));
  // Changing the copy leaves the original alone.
  copy.as<Expr::Call>().args[1].as<Expr::Unary>().operand->as<Expr::Ref>().ref =
      Reference::cell({9, 9, false, false});
  EXPECT_FALSE(copy == original);
  EXPECT_TRUE(original.as<Expr::Call>().args[1].as<Expr::Unary>().operand->as<Expr::Ref>().ref ==
              Reference::cell({0, 0, false, false}));
}

TEST(ExprMove, AssigningAChildToItsParentKeepsTheChild) {
  Expr e = Expr::paren(Expr::binary(BinOp::Mul, cell(0, 0), Expr::number(2)));
  e = std::move(*e.as<Expr::Paren>().inner);
  EXPECT_TRUE(e == Expr::binary(BinOp::Mul, cell(0, 0), Expr::number(2)));
  Expr f = chain(3);
  f = *f.as<Expr::Binary>().left;
  EXPECT_TRUE(f == chain(2));
}

TEST(ExprMap, IdentityKeepsTheTreeAndVisitsBottomUpInSourceOrder) {
  Expr e = Expr::binary(BinOp::Add, chain(2),
                        Expr::call("SUM", {Expr::paren(cell(5, 0)), Expr::number(1)}));
  const Expr before = e;
  std::vector<std::string> seen;
  Expr after = std::move(e).map([&](Expr x) {
    std::string label;
    switch (x.kind()) {
      case Expr::Kind::Ref:
        label = "A" + std::to_string(x.as<Expr::Ref>().ref.range().start.row + 1);
        break;
      case Expr::Kind::Binary:
        label = "+";
        break;
      case Expr::Kind::Call:
        label = x.as<Expr::Call>().name;
        break;
      case Expr::Kind::Paren:
        label = "()";
        break;
      case Expr::Kind::Number:
        label = "1";
        break;
      default:
        label = "?";
    }
    seen.push_back(label);
    return x;
  });
  EXPECT_TRUE(after == before);
  EXPECT_EQ(seen, (std::vector<std::string>{"A1", "A2", "+", "A6", "()", "1", "SUM", "+"}));
}

TEST(ExprMap, ReplacesNodesAndSeesReplacedChildren) {
  // Every reference becomes #REF!; a parent sees its children already replaced.
  Expr e = Expr::unary(UnOp::Spill, cell(0, 0));
  bool parent_saw_error = false;
  Expr out = std::move(e).map([&](Expr x) {
    if (x.is<Expr::Ref>()) return Expr::error(CellError::Ref);
    if (auto* u = x.get_if<Expr::Unary>()) parent_saw_error = u->operand->is<Expr::Error>();
    return x;
  });
  EXPECT_TRUE(parent_saw_error);
  EXPECT_TRUE(out == Expr::unary(UnOp::Spill, Expr::error(CellError::Ref)));
}

TEST(ExprWalk, PreOrderInSourceOrder) {
  // SUM(A1,B1)+C1
  Expr e = Expr::binary(BinOp::Add, Expr::call("SUM", {cell(0, 0), cell(0, 1)}), cell(0, 2));
  std::vector<Expr::Kind> kinds;
  e.walk([&](const Expr& x) { kinds.push_back(x.kind()); });
  EXPECT_EQ(kinds, (std::vector<Expr::Kind>{Expr::Kind::Binary, Expr::Kind::Call, Expr::Kind::Ref,
                                            Expr::Kind::Ref, Expr::Kind::Ref}));
  auto refs = e.references();
  ASSERT_EQ(refs.size(), 3u);
  EXPECT_EQ(refs[0]->range().start.col, 0u);
  EXPECT_EQ(refs[1]->range().start.col, 1u);
  EXPECT_EQ(refs[2]->range().start.col, 2u);
}

TEST(ExprWalk, CollectsFunctionsAndReferencesButNotTables) {
  Expr e = Expr::binary(
      BinOp::Add, Expr::call("SUM", {Expr::invoke(Expr::call("LAMBDA", {}), {cell(0, 0)})}),
      Expr::call("SUM", {Expr::structured({"Table1", {}, "Col", {}}), Expr::name("x")}));
  EXPECT_EQ(e.functions(), (std::vector<std::string_view>{"SUM", "LAMBDA", "SUM"}));
  ASSERT_EQ(e.references().size(), 1u);
  EXPECT_TRUE(Expr::structured({"Table1", {}, "Col", {}}).references().empty());
}

TEST(ExprLongChain, CopyCompareMapWalkAndFreeOnASmallStack) {
  on_small_stack([] {
    Expr e = chain(4000);
    Expr copy = e;
    EXPECT_TRUE(copy == e);
    std::size_t calls = 0;
    Expr mapped = std::move(copy).map([&](Expr x) {
      ++calls;
      return x;
    });
    EXPECT_EQ(calls, 4000u + 3999u);
    EXPECT_TRUE(mapped == e);
    std::size_t visited = 0;
    mapped.walk([&](const Expr&) { ++visited; });
    EXPECT_EQ(visited, 7999u);
    EXPECT_EQ(mapped.references().size(), 4000u);
    // A difference at the deepest point is still found.
    Expr other = chain(4000);
    Expr* leftmost = &other;
    while (auto* b = leftmost->get_if<Expr::Binary>()) leftmost = b->left.get();
    *leftmost = cell(0, 1);
    EXPECT_FALSE(other == e);
    // Copy assignment over a long chain, and a chain under a parenthesis.
    other = e;
    EXPECT_TRUE(other == e);
    Expr wrapped = Expr::paren(std::move(other));
    Expr wrapped_copy = wrapped;
    EXPECT_TRUE(wrapped_copy == wrapped);
  });
}

}  // namespace
}  // namespace tabrix::formula
