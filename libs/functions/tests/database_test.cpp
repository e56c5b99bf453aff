#include "tabrix/functions/database.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>

#include "fn_ctx.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

const Value kVal = E(CellError::Value);
const Value kDiv = E(CellError::Div0);
const Value kNum = E(CellError::Num);

Value block(std::size_t cols, std::vector<Value> values) {
  const std::size_t rows = values.size() / cols;
  return A(rows, cols, std::move(values));
}

// The orchard: five fields, six records.
const Value kOrchard = block(
    5, {
           T("Tree"), T("Height"), T("Age"),   T("Yield"), T("Profit"), T("Apple"), N(18),
           N(20),     N(14),       N(105),     T("Pear"),  N(12),       N(12),      N(10),
           N(96),     T("Cherry"), N(13),      N(14),      N(9),        N(105),     T("Apple"),
           N(14),     N(15),       N(10),      N(75),      T("Pear"),   N(9),       N(8),
           N(8),      N(76.8),     T("Apple"), N(8),       N(9),        N(6),       N(45),
       });

std::vector<Arg> dargs(const Value& db, const Value& field, const Value& crit) {
  return {ref(db), direct(field), ref(crit)};
}

// A host that answers computed criteria with a given rule and records what it was asked.
class CriteriaHost : public TestCtx {
 public:
  std::function<std::optional<bool>(std::size_t, std::size_t, const core::Array&, std::size_t)>
      answer;
  std::vector<std::tuple<std::size_t, std::size_t, std::size_t>> asked;

  std::optional<bool> computed_criterion(std::size_t r, std::size_t c, const core::Array& db,
                                         std::size_t k) override {
    asked.emplace_back(r, c, k);
    return answer ? answer(r, c, db, k) : std::nullopt;
  }
};

std::vector<std::size_t> selected(const Value& db, const Value& field, const Value& crit) {
  TestCtx ctx;
  const auto a = dargs(db, field, crit);
  auto sel = database::select(a, ctx);
  EXPECT_TRUE(sel.has_value()) << crit.display();
  return sel ? sel->records : std::vector<std::size_t>{};
}

using Rows = std::vector<std::size_t>;

TEST(DatabaseFindColumn, NamesTextsAndNumbers) {
  const Value names = block(6, {T(" Tree "), T("HEIGHT"), N(2024), T("2"), B(true), T("height"),
                                N(0), N(0), N(0), N(0), N(0), N(0)});
  const core::Array& db = names.as_array();
  struct Case {
    std::string_view name;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {"tree", 0},           {"  TREE\t", 0},    {"height", 1},  // the first match wins
      {"2024", 2},           {" 2024 ", 2},      {"2", 3},      {"TRUE", std::nullopt},
      {"Tre", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(database::find_column(db, c.name), c.want) << c.name;
}

TEST(DatabaseSelect, CriteriaRowsAndTextRule) {
  const Value names = block(1, {T("Name"), T("abc"), T("AB"), T("cab"), T("ab"), N(5), T("")});
  struct Case {
    Value crit;
    Rows want;
  };
  const Case cases[] = {
      // Only the name row, or a criteria row of empty cells: every record.
      {block(1, {T("Name")}), {1, 2, 3, 4, 5, 6}},
      {block(2, {T("Name"), T("Other"), Value(), Value()}), {1, 2, 3, 4, 5, 6}},
      // A plain text selects texts beginning with it; "=" makes it exact.
      {block(1, {T("name"), T("ab")}), {1, 2, 4}},
      {block(1, {T("Name"), T("=ab")}), {2, 4}},
      {block(1, {T("Name"), T("?b")}), {1, 2, 4}},
      {block(1, {T("Name"), T("*c")}), {1, 3}},
      {block(1, {T("Name"), T("<>ab")}), {1, 3, 5, 6}},
      {block(1, {T("Name"), T("5")}), {5}},
      {block(1, {T("Name"), N(5)}), {5}},
      {block(1, {T("Name"), T(">b")}), {3}},
      // A zero-length text selects every text, the zero-length one included.
      {block(1, {T("Name"), T("")}), {1, 2, 3, 4, 6}},
      // Two rows are alternatives.
      {block(1, {T("Name"), T("=cab"), N(5)}), {3, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(selected(names, N(1), c.crit), c.want) << c.crit.display();

  const Value two_fields = block(2, {T("Tree"), T("Height"), T("Apple"), T(">10")});
  EXPECT_EQ(selected(kOrchard, N(1), two_fields), (Rows{1, 4}));
  const Value either = block(2, {T("Tree"), T("Height"), T("Apple"), T(">10"), T("Pear"), Value()});
  EXPECT_EQ(selected(kOrchard, N(1), either), (Rows{1, 2, 4, 5}));
  // The same field twice in a row: both conditions hold.
  const Value range = block(2, {T("Height"), T("height"), T(">=9"), T("<13")});
  EXPECT_EQ(selected(kOrchard, N(1), range), (Rows{2, 5}));
  // Logicals and errors under a field compare as themselves.
  const Value flags = block(1, {T("F"), B(true), E(CellError::NA), B(false), T("TRUE")});
  EXPECT_EQ(selected(flags, N(1), block(1, {T("F"), B(true)})), (Rows{1}));
  EXPECT_EQ(selected(flags, N(1), block(1, {T("F"), T("#N/A")})), (Rows{2}));
  // A number name finds the field named by its display text, number or text.
  const Value years = block(2, {N(2024), T("2025"), N(1), N(2), N(3), N(4)});
  EXPECT_EQ(selected(years, N(1), block(1, {N(2024), N(3)})), (Rows{2}));
  EXPECT_EQ(selected(years, N(1), block(1, {N(2025), N(2)})), (Rows{1}));
}

TEST(DatabaseSelect, ComputedCriteria) {
  const std::vector<Arg> a =
      dargs(kOrchard, T("Profit"), block(2, {T("Tree"), T("High"), Value(), T("x")}));
  // Without an answer a computed condition rejects every record.
  TestCtx plain;
  EXPECT_EQ(database::select(a, plain)->records, Rows{});
  EXPECT_EQ(database::dcount(a, plain), N(0));

  CriteriaHost host;
  host.answer = [](std::size_t, std::size_t, const core::Array& db, std::size_t k) {
    return std::optional<bool>(db.at(k, 1).as_number() > 12);
  };
  EXPECT_EQ(database::select(a, host)->records, (Rows{1, 3, 4}));
  ASSERT_EQ(host.asked.size(), 6u);
  EXPECT_EQ(host.asked[0], std::make_tuple(1u, 1u, 1u));
  EXPECT_EQ(host.asked[5], std::make_tuple(1u, 1u, 6u));

  // A field condition that fails first spares the host; false rejects like no answer.
  host.asked.clear();
  host.answer = [](std::size_t, std::size_t, const core::Array&, std::size_t k) {
    return k == 4 ? std::optional<bool>(false) : std::optional<bool>(true);
  };
  const std::vector<Arg> b =
      dargs(kOrchard, T("Profit"), block(2, {T("Tree"), T("High"), T("Apple"), T("x")}));
  EXPECT_EQ(database::select(b, host)->records, (Rows{1, 6}));
  EXPECT_EQ(host.asked.size(), 3u);
  EXPECT_EQ(database::dsum(b, host), N(150));
}

TEST(DatabaseSelect, FieldArgument) {
  struct Case {
    Value field;
    std::optional<std::size_t> want;  // the column
    Value error;                      // when no column
  };
  const Case cases[] = {
      {N(2.9), 1, {}},
      {N(5), 4, {}},
      {N(1), 0, {}},
      {T(" yield "), 3, {}},
      {A(1, 2, {N(3), N(1)}), 2, {}},
      {N(0.5), std::nullopt, kVal},
      {N(6), std::nullopt, kVal},
      {N(-1), std::nullopt, kVal},
      {N(1e300), std::nullopt, kVal},
      {N(std::numeric_limits<double>::quiet_NaN()), std::nullopt, kVal},
      {T("2"), std::nullopt, kVal},  // a text names a field, it is no position
      {T("Weight"), std::nullopt, kVal},
      {B(true), std::nullopt, kVal},
      {E(CellError::Ref), std::nullopt, E(CellError::Ref)},
      {Value(), std::nullopt, {}},
  };
  const Value crit = block(1, {T("Tree")});
  for (const Case& c : cases) {
    TestCtx ctx;
    const auto a = dargs(kOrchard, c.field, crit);
    auto sel = database::select(a, ctx);
    if (c.error.is_error()) {
      ASSERT_FALSE(sel.has_value()) << c.field.display();
      EXPECT_EQ(Value::error(sel.error()), c.error) << c.field.display();
    } else {
      ASSERT_TRUE(sel.has_value()) << c.field.display();
      EXPECT_EQ(sel->field, c.want) << c.field.display();
    }
  }
}

TEST(DatabaseFunctions, Aggregates) {
  const Value apples_over_10 = block(2, {T("Tree"), T("Height"), T("Apple"), T(">10")});
  const Value apples = block(1, {T("Tree"), T("Apple")});
  const Value pears = block(1, {T("Tree"), T("Pear")});
  const Value none = block(1, {T("Tree"), T("Plum")});
  struct Case {
    std::string_view name;
    std::vector<Arg> args;
    Value want;
  };
  const std::vector<Case> cases = {
      {"DSUM", dargs(kOrchard, T("Profit"), apples_over_10), N(180)},
      {"DSUM", dargs(kOrchard, N(5), pears), N(96 + 76.8)},
      {"DSUM", dargs(kOrchard, T("Profit"), none), N(0)},
      {"DSUM", dargs(kOrchard, Value(), apples), kVal},
      {"DAVERAGE", dargs(kOrchard, T("Yield"), apples), N(10)},
      {"DAVERAGE", dargs(kOrchard, T("Yield"), none), kDiv},
      {"DMAX", dargs(kOrchard, T("Profit"), apples), N(105)},
      {"DMIN", dargs(kOrchard, T("Profit"), apples), N(45)},
      {"DMAX", dargs(kOrchard, T("Profit"), none), N(0)},
      {"DMIN", dargs(kOrchard, T("Profit"), none), N(0)},
      {"DPRODUCT", dargs(kOrchard, T("Yield"), apples), N(14 * 10 * 6)},
      {"DPRODUCT", dargs(kOrchard, T("Yield"), none), N(0)},
      {"DVAR", dargs(kOrchard, T("Yield"), apples_over_10), N(8)},
      {"DVARP", dargs(kOrchard, T("Yield"), apples_over_10), N(4)},
      {"DSTDEV", dargs(kOrchard, T("Yield"), apples_over_10), N(std::sqrt(8.0))},
      {"DSTDEVP", dargs(kOrchard, T("Yield"), apples_over_10), N(2)},
      {"DVAR", dargs(kOrchard, T("Yield"), block(1, {T("Tree"), T("Cherry")})), kDiv},
      {"DSTDEV", dargs(kOrchard, T("Yield"), block(1, {T("Tree"), T("Cherry")})), kDiv},
      {"DVARP", dargs(kOrchard, T("Yield"), block(1, {T("Tree"), T("Cherry")})), N(0)},
      {"DSTDEVP", dargs(kOrchard, T("Yield"), block(1, {T("Tree"), T("Cherry")})), N(0)},
      {"DVARP", dargs(kOrchard, T("Yield"), none), kDiv},
      {"DCOUNT", dargs(kOrchard, T("Age"), apples), N(3)},
      {"DCOUNT", dargs(kOrchard, Value(), apples), N(3)},
      {"DCOUNT", dargs(kOrchard, T("Tree"), apples), N(0)},
      {"DCOUNTA", dargs(kOrchard, T("Tree"), apples), N(3)},
  };
  for (const Case& c : cases) {
    const Value got = run(c.name, c.args);
    EXPECT_EQ(got, c.want) << c.name << " gave " << got.display() << ", want " << c.want.display();
  }
}

TEST(DatabaseFunctions, MixedFieldCellsAndErrors) {
  // The field holds a number, a number stored as text, an error, a logical, an empty cell,
  // a zero-length text and another number.
  const Value db = block(2, {T("K"), T("V"),                             //
                             T("a"), N(4),                               //
                             T("a"), T("5"),                             //
                             T("a"), E(CellError::NA), T("a"), B(true),  //
                             T("a"), Value(),                            //
                             T("a"), T(""),                              //
                             T("a"), N(-1)});
  const Value crit = block(1, {T("K"), T("a")});
  struct Case {
    std::string_view name;
    std::vector<Arg> args;
    Value want;
  };
  const std::vector<Case> cases = {
      {"DSUM", dargs(db, T("V"), crit), N(3)},
      {"DCOUNT", dargs(db, T("V"), crit), N(2)},
      {"DCOUNTA", dargs(db, T("V"), crit), N(6)},
      {"DCOUNTA", dargs(db, Value(), crit), N(7)},
      {"DMAX", dargs(db, T("V"), block(1, {T("V"), T("<0")})), N(-1)},
      {"DSUM",
       dargs(block(2, {T("V"), T("K"), N(1e308), N(1), N(1e308), N(1)}), N(1),
             block(1, {T("K"), N(1)})),
       kNum},
      {"DPRODUCT", dargs(block(1, {T("V"), N(1e200), N(1e200)}), N(1), block(1, {T("V")})), kNum},
      // Errors of the arguments themselves, the database's first.
      {"DSUM",
       {direct(E(CellError::Ref)), direct(N(1)), direct(E(CellError::Name))},
       E(CellError::Ref)},
      {"DSUM", {ref(db), direct(N(1)), direct(E(CellError::Name))}, E(CellError::Name)},
      {"DSUM", {ref(db), direct(E(CellError::Div0)), ref(crit)}, kDiv},
  };
  for (const Case& c : cases) {
    const Value got = run(c.name, c.args);
    EXPECT_EQ(got, c.want) << c.name << " gave " << got.display() << ", want " << c.want.display();
  }
}

TEST(DatabaseFunctions, DgetAndNameRowOnly) {
  const Value db = block(2, {T("K"), T("V"), T("a"), Value(), T("a"), N(5), T("b"), T(""), T("c"),
                             E(CellError::NA), T("d"), T("x"), T("d"), N(1)});
  struct Case {
    std::string_view name;
    std::vector<Arg> args;
    Value want;
  };
  const Value header_only = block(2, {T("K"), T("V")});
  const std::vector<Case> cases = {
      {"DGET", dargs(db, T("V"), block(1, {T("K"), T("a")})), N(5)},
      {"DGET", dargs(db, T("V"), block(1, {T("K"), T("b")})), kVal},
      {"DGET", dargs(db, T("V"), block(1, {T("K"), T("c")})), E(CellError::NA)},
      {"DGET", dargs(db, T("V"), block(1, {T("K"), T("d")})), kNum},
      {"DGET", dargs(db, T("V"), block(1, {T("K"), T("z")})), kVal},
      {"DGET", dargs(db, Value(), block(1, {T("K"), T("a")})), kVal},
      {"DGET", dargs(db, T("K"), block(1, {T("V"), T("x")})), T("d")},
      // A database of its name row alone.
      {"DSUM", dargs(header_only, N(2), block(1, {T("K")})), N(0)},
      {"DCOUNT", dargs(header_only, N(2), block(1, {T("K")})), N(0)},
      {"DAVERAGE", dargs(header_only, N(2), block(1, {T("K")})), kDiv},
      {"DGET", dargs(header_only, N(2), block(1, {T("K")})), kVal},
  };
  for (const Case& c : cases) {
    const Value got = run(c.name, c.args);
    EXPECT_EQ(got, c.want) << c.name << " gave " << got.display() << ", want " << c.want.display();
  }
}

TEST(DatabaseFunctions, FieldNumbers) {
  TestCtx ctx;
  const auto a = dargs(kOrchard, T("Yield"), block(1, {T("Tree"), T("Apple")}));
  EXPECT_EQ(database::field_numbers(a, ctx), (std::vector<double>{14, 10, 6}));
  const auto b = dargs(kOrchard, Value(), block(1, {T("Tree"), T("Apple")}));
  EXPECT_EQ(database::field_numbers(b, ctx).error(), CellError::Value);
  EXPECT_EQ(database::field_numbers(std::span(a).first(2), ctx).error(), CellError::Value);
}

}  // namespace
}  // namespace tabrix::functions
