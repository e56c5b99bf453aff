#include "tabrix/functions/util.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fn_ctx.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;
using util::Outcome;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class T>
std::expected<T, CellError> err(CellError e) {
  return std::unexpected(e);
}

TEST(Util, NumCoercesOneValue) {
  struct Case {
    Value v;
    std::expected<double, CellError> want;
  };
  const Case cases[] = {
      {Value(), 0.0},
      {N(2.5), 2.5},
      {T(" 12 "), 12.0},
      {T("1,234"), 1234.0},
      {T("50%"), 0.5},
      {T("3:00"), 0.125},
      {T("$(1,000)"), -1000.0},
      {T("abc"), err<double>(CellError::Value)},
      {T(""), err<double>(CellError::Value)},
      {B(true), 1.0},
      {B(false), 0.0},
      {E(CellError::Div0), err<double>(CellError::Div0)},
      {A(2, 2, {N(5), N(6), N(7), N(8)}), 5.0},
      {A(1, 2, {A(1, 1, {T("4")}), N(6)}), 4.0},  // first element, again while an array
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.display());
    EXPECT_EQ(util::num(std::vector<Arg>{direct(c.v)}, 0), c.want);
    // The reference flag plays no part in single-value readers.
    EXPECT_EQ(util::num(std::vector<Arg>{ref(c.v)}, 0), c.want);
  }
  EXPECT_EQ(util::num({}, 0), err<double>(CellError::Value));
}

TEST(Util, OptionalReadersDefaultOnlyWhenAbsent) {
  std::vector<Arg> a = {omitted(), ref(Value())};
  EXPECT_EQ(util::opt_num(a, 2, 1.0), 1.0);
  EXPECT_EQ(util::opt_num(a, 0, 1.0), 0.0);  // present but empty reads as 0
  EXPECT_EQ(util::opt_bool(a, 2, true), true);
  EXPECT_EQ(util::opt_bool(a, 0, true), false);
  EXPECT_EQ(util::opt_int(a, 2, 7), 7);
  EXPECT_EQ(util::opt_int(a, 1, 7), 0);
  EXPECT_FALSE(util::given(a, 0));
  EXPECT_TRUE(util::given(a, 1));  // a reference to an empty cell is given
  EXPECT_FALSE(util::given(a, 2));
  EXPECT_TRUE(util::given(args({N(0)}), 0));
}

TEST(Util, OptIntTruncatesAndRefusesWhatHasNoExactInteger) {
  struct Case {
    Value v;
    std::expected<std::int64_t, CellError> want;
  };
  const Case cases[] = {
      {N(9'007'199'254'740'992.0), 9'007'199'254'740'992},
      {N(-9'007'199'254'740'992.0), -9'007'199'254'740'992},
      {N(9'007'199'254'740'994.0), err<std::int64_t>(CellError::Num)},
      {N(1e300), err<std::int64_t>(CellError::Num)},
      {N(kInf), err<std::int64_t>(CellError::Num)},
      {N(-kInf), err<std::int64_t>(CellError::Num)},
      {N(kNaN), err<std::int64_t>(CellError::Num)},
      {N(-2.7), -2},
      {N(2.7), 2},
      {T("7.9"), 7},
      {T("x"), err<std::int64_t>(CellError::Value)},
      {E(CellError::Ref), err<std::int64_t>(CellError::Ref)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.display());
    EXPECT_EQ(util::opt_int(args({c.v}), 0, 0), c.want);
  }
}

TEST(Util, TextAndBooleanReaders) {
  EXPECT_EQ(util::text(args({N(0.1 + 0.2)}), 0), "0.3");
  EXPECT_EQ(util::text(args({B(true)}), 0), "TRUE");
  EXPECT_EQ(util::text(std::vector<Arg>{ref(Value())}, 0), "");
  EXPECT_EQ(util::text(args({E(CellError::NA)}), 0), err<std::string>(CellError::NA));
  EXPECT_EQ(util::text(args({}), 0), err<std::string>(CellError::Value));

  struct Case {
    Value v;
    std::expected<bool, CellError> want;
  };
  const Case cases[] = {
      {T("true"), true},
      {T("TRUE"), true},
      {T("FaLsE"), false},
      {T("TRUE "), err<bool>(CellError::Value)},
      {T("yes"), err<bool>(CellError::Value)},
      {N(0), false},
      {N(2), true},
      {N(-0.5), true},
      {Value(), false},
      {E(CellError::Num), err<bool>(CellError::Num)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.display());
    EXPECT_EQ(util::boolean(args({c.v}), 0), c.want);
  }
  EXPECT_EQ(util::boolean(args({}), 0), err<bool>(CellError::Value));
}

using Numbers = std::expected<std::vector<double>, CellError>;

TEST(Util, NumberListsCountByWhereValuesStand) {
  // Direct values are read; the same values in cells or arrays are skipped.
  EXPECT_EQ(util::numbers(args({N(1), T("2"), B(true)})), (std::vector<double>{1, 2, 1}));
  EXPECT_EQ(util::numbers(args({A(1, 3, {N(1), T("2"), B(true)})})), (std::vector<double>{1}));
  EXPECT_EQ(util::numbers(std::vector<Arg>{ref(T("2")), ref(B(true)), ref(Value())}),
            (std::vector<double>{}));
  EXPECT_EQ(util::numbers(args({T("abc")})), Numbers(std::unexpected(CellError::Value)));
  EXPECT_EQ(util::numbers(args({Value(), N(3)})), (std::vector<double>{3}));
  // The first error in argument order, then row-major order.
  EXPECT_EQ(util::numbers(args({N(1), A(1, 2, {N(2), E(CellError::NA)}), E(CellError::Div0)})),
            Numbers(std::unexpected(CellError::NA)));
  EXPECT_EQ(util::numbers(std::vector<Arg>{ref(E(CellError::Ref))}),
            Numbers(std::unexpected(CellError::Ref)));

  // The A readers count text as 0 and logicals wherever they stand.
  EXPECT_EQ(util::numbers_a(std::vector<Arg>{ref(A(1, 4, {N(1), T("x"), B(true), Value()}))}),
            (std::vector<double>{1, 0, 1}));
  EXPECT_EQ(util::numbers_a(std::vector<Arg>{ref(T("x")), ref(B(false)), ref(Value())}),
            (std::vector<double>{0, 0}));
  EXPECT_EQ(util::numbers_a(args({T("x")})), Numbers(std::unexpected(CellError::Value)));
  EXPECT_EQ(util::numbers_a(args({A(1, 2, {A(1, 1, {N(5)}), N(6)})})), (std::vector<double>{6}));

  // The one data argument of LARGE and its kin.
  EXPECT_EQ(util::array_numbers(direct(T("abc"))), Numbers(std::unexpected(CellError::Value)));
  EXPECT_EQ(util::array_numbers(ref(T("5"))), (std::vector<double>{5}));
  EXPECT_EQ(util::array_numbers(ref(B(true))), (std::vector<double>{1}));
  EXPECT_EQ(util::array_numbers(direct(Value())), (std::vector<double>{}));
  EXPECT_EQ(util::array_numbers(direct(A(1, 4, {N(3), T("4"), B(true), N(1)}))),
            (std::vector<double>{3, 1}));
  EXPECT_EQ(util::array_numbers(direct(A(1, 2, {N(3), E(CellError::Num)}))),
            Numbers(std::unexpected(CellError::Num)));
}

TEST(Util, NumberVisitStopsAtTheFirstError) {
  int seen = 0;
  auto e = util::for_each_number(args({N(1), A(1, 3, {N(2), E(CellError::Name), N(3)}), N(4)}),
                                 [&](double) { ++seen; });
  EXPECT_EQ(e, CellError::Name);
  EXPECT_EQ(seen, 2);
}

TEST(Util, FlattenKeepsEverything) {
  Value inner = A(1, 1, {N(9)});
  auto flat = util::flatten(std::vector<Arg>{direct(N(1)), ref(A(1, 3, {Value(), T("t"), inner})),
                                             omitted(), direct(E(CellError::NA))});
  ASSERT_EQ(flat.size(), 6u);
  EXPECT_EQ(flat[0], N(1));
  EXPECT_EQ(flat[1], Value());
  EXPECT_EQ(flat[2], T("t"));
  EXPECT_EQ(flat[3], inner);
  EXPECT_EQ(flat[4], Value());
  EXPECT_EQ(flat[5], E(CellError::NA));
}

TEST(Util, AsArrayBorrowsArraysAndWrapsSingleValues) {
  Arg range = ref(A(2, 1, {N(1), N(2)}));
  auto a = util::as_array(range);
  EXPECT_EQ(&*a, &range.value.as_array());
  EXPECT_FALSE(a.wrapped());
  auto moved = std::move(a);  // moving the reference keeps it pointing at the argument
  EXPECT_EQ(&*moved, &range.value.as_array());

  auto single = util::as_array(omitted());
  EXPECT_TRUE(single.wrapped());
  EXPECT_EQ(single->rows(), 1u);
  EXPECT_EQ(single->cols(), 1u);
  EXPECT_EQ(single->data().front(), Value());
  auto moved_single = std::move(single);
  EXPECT_EQ(moved_single->data().front(), Value());
}

TEST(Util, ArrayValChecksSizeBeforeBuilding) {
  std::vector<Value> six(6, N(1));
  EXPECT_EQ(util::array_val(2, 3, six), Outcome(A(2, 3, six)));
  EXPECT_EQ(util::array_val(2, 3, std::vector<Value>(5, N(1))),
            Outcome(std::unexpected(CellError::Calc)));
  EXPECT_EQ(util::array_val(0, 3, {}), Outcome(std::unexpected(CellError::Calc)));
  // A product that overflows, and one over the cap, are refused before anything is built.
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
  EXPECT_EQ(util::array_val(huge, 3, {}), Outcome(std::unexpected(CellError::Num)));
  EXPECT_EQ(util::array_val(3, huge, {}), Outcome(std::unexpected(CellError::Num)));
  EXPECT_EQ(util::array_val(10'000'001, 1, {}), Outcome(std::unexpected(CellError::Num)));
  EXPECT_EQ(util::array_val(10'000'000, 1, {}), Outcome(std::unexpected(CellError::Calc)));
}

TEST(Util, FinishTurnsOutcomesIntoValues) {
  Value zero = util::finish(Outcome(N(-0.0)));
  ASSERT_TRUE(zero.is_number());
  EXPECT_FALSE(std::signbit(zero.as_number()));
  EXPECT_EQ(util::finish(Outcome(N(1.0 / 0.0 * 1))), E(CellError::Num));
  EXPECT_EQ(util::finish(Outcome(N(-kInf))), E(CellError::Num));
  EXPECT_EQ(util::finish(Outcome(N(kNaN))), E(CellError::Num));
  EXPECT_EQ(util::finish(Outcome(N(2.5))), N(2.5));
  EXPECT_EQ(util::finish(Outcome(std::unexpected(CellError::Ref))), E(CellError::Ref));
  EXPECT_EQ(util::finish(std::expected<double, CellError>(kNaN)), E(CellError::Num));
  EXPECT_EQ(util::finish(CellError::Div0), E(CellError::Div0));

  // Texts are measured in characters, not bytes.
  std::string ok(32'767, 'x');
  EXPECT_EQ(util::finish(Outcome(T(ok))), T(ok));
  EXPECT_EQ(util::finish(Outcome(T(ok + "x"))), E(CellError::Value));
  std::string accents;
  for (int i = 0; i < 32'767; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(util::finish(Outcome(T(accents))), T(accents));
  EXPECT_EQ(util::finish(Outcome(T(accents + "\xC3\xA9"))), E(CellError::Value));

  // Arrays, logicals and error values pass as they are.
  Value arr = A(1, 2, {N(kNaN), N(-0.0)});
  Value back = util::finish(Outcome(arr));
  ASSERT_TRUE(back.is_array());
  EXPECT_TRUE(std::isnan(back.as_array().data()[0].as_number()));
  EXPECT_EQ(util::finish(Outcome(B(false))), B(false));
  EXPECT_EQ(util::finish(Outcome(E(CellError::Spill))), E(CellError::Spill));
  EXPECT_EQ(util::finish(Outcome(Value())), Value());
}

TEST(Util, ToSigDigits) {
  struct Case {
    std::size_t digits;
    double x, want;
  };
  const Case cases[] = {
      {15, 0.1 + 0.2, 0.3}, {0, 1234, 1000},
      {1, 1234, 1000},      {2, 1250, 1200},  // exact tie to the even digit
      {2, 1350, 1400},      {1, 0.25, 0.2},
      {3, -2.675, -2.67},  // 2.675 is stored below the tie
      {15, 2.675, 2.675},   {15, 1e308, 1e308},
      {15, 5e-324, 5e-324},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(util::to_sig_digits(c.digits, c.x), c.want) << c.digits;
  }
  EXPECT_EQ(util::to_sig_digits(40, 1.0 / 3), util::to_sig_digits(31, 1.0 / 3));
  EXPECT_EQ(util::to_sig_digits(15, 0.0), 0.0);
  EXPECT_EQ(util::to_sig_digits(15, kInf), kInf);
  EXPECT_TRUE(std::isnan(util::to_sig_digits(15, kNaN)));
}

TEST(Util, RoundHalfAway) {
  struct Case {
    std::int32_t digits;
    double x, want;
  };
  const Case cases[] = {
      {2, 2.675, 2.68},
      {2, 1.005, 1.01},
      {-2, 1234.5678, 1200},
      {0, 9.5, 10},
      {0, 0.5, 1},
      {0, -2.5, -3},
      {0, 2.5, 3},
      {1, -1.25, -1.3},
      {0, 0.4, 0},
      {-1, 4, 0},
      {-1, 5, 10},
      {-3, 999.5, 1000},
      {3, 0.0005, 0.001},
      {2, 0.1 + 0.2, 0.3},
      {20, 1.0 / 3, 0.333333333333333},
      {14, 123.456, 123.456},
      {-4, 99999, 100000},
      {1, 99.96, 100},
      {-400, 1e300, 0},
      {0, 1e-300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(util::round_half_away(c.digits, c.x), c.want) << c.digits;
  }
  // Zero results are +0, whatever the sign of x.
  EXPECT_FALSE(std::signbit(util::round_half_away(0, -0.4)));
  EXPECT_FALSE(std::signbit(util::round_half_away(-5, -4)));
  EXPECT_EQ(util::round_half_away(401, 1.0 / 7), util::round_half_away(400, 1.0 / 7));
  EXPECT_EQ(util::round_half_away(-401, 1e300), util::round_half_away(-400, 1e300));
  EXPECT_EQ(util::round_half_away(std::numeric_limits<std::int32_t>::min(), 5), 0);
  // Rounding the largest doubles up leaves the range; finish makes that #NUM!.
  EXPECT_EQ(util::round_half_away(-308, 1.7e308), kInf);
  EXPECT_EQ(util::round_half_away(-308, -1.7e308), -kInf);
  EXPECT_EQ(util::round_half_away(2, kInf), kInf);
  EXPECT_EQ(util::round_half_away(2, 0.0), 0.0);
}

}  // namespace
}  // namespace tabrix::functions
