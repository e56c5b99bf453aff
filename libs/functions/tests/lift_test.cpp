#include "tabrix/functions/lift.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "fn_ctx.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

// Calls made by the test implementations below.
std::atomic<int> g_calls{0};

// First argument plus ten times the second, as a number; errors and non-numbers pass
// through so that the element an argument received can be seen in the result.
Value combine(std::span<const Arg> a, Ctx&) {
  ++g_calls;
  if (a.empty()) return N(-1);
  if (!a[0].value.is_number()) return a[0].value;
  double x = a[0].value.as_number();
  if (a.size() > 1) {
    if (!a[1].value.is_number()) return a[1].value;
    x += 10 * a[1].value.as_number();
  }
  return N(x);
}

// Reports what it received: the kind of argument 0 and whether it was from a reference.
Value describe(std::span<const Arg> a, Ctx&) {
  ++g_calls;
  std::string s;
  for (const Arg& x : a) {
    s += x.value.is_array() ? "A" : x.value.is_error() ? "E" : x.value.is_number() ? "N" : "?";
    s += x.from_reference ? "r" : "d";
    s += ' ';
  }
  return T(s);
}

Value returns_array(std::span<const Arg> a, Ctx&) {
  ++g_calls;
  double x = a[0].value.as_number();
  return A(1, 2, {N(x * 100), N(-1)});
}

Value count_args(std::span<const Arg> a, Ctx&) {
  ++g_calls;
  return N(static_cast<double>(a.size()));
}

constexpr std::uint8_t kScalar1[] = {1};
constexpr std::uint8_t kWhole0[] = {0};
constexpr std::uint8_t kScalarWhole[] = {1, 0};
constexpr std::uint8_t kValueKind1[] = {1};

FunctionSpec entry(Impl impl, std::span<const std::uint8_t> kinds, std::size_t min = 0,
                   std::size_t max = kUnlimited, std::string_view name = "TESTFN") {
  return FunctionSpec{name, kinds, {},   "TESTFN()",         "Test.",
                      min,  max,   impl, Category::MathTrig, false};
}

Value lifted(const FunctionSpec& s, const std::vector<Arg>& a) {
  TestCtx ctx;
  return lift::call_lifted(s, a, ctx);
}

TEST(Lift, ElementWiseOverOneArray) {
  g_calls = 0;
  auto s = entry(combine, kScalar1);
  Value r = lifted(s, {direct(A(2, 2, {N(-1), N(2), N(-3), N(4)}))});
  EXPECT_EQ(r, A(2, 2, {N(-1), N(2), N(-3), N(4)}));
  EXPECT_EQ(g_calls, 4);
  // Through the registry: ABS over a 2x2 array.
  EXPECT_EQ(run("ISNUMBER", {direct(A(2, 2, {N(1), T("a"), B(true), N(4)}))}),
            A(2, 2, {B(true), B(false), B(false), B(true)}));
}

TEST(Lift, BroadcastsSizeOneDimensions) {
  auto s = entry(combine, kScalar1);
  // A row of 1, 2, 3 and a column of 1, 2, 3: element (r, c) = (c + 1) + 10 (r + 1).
  Value r = lifted(s, {direct(A(1, 3, {N(1), N(2), N(3)})), direct(A(3, 1, {N(1), N(2), N(3)}))});
  EXPECT_EQ(r, A(3, 3, {N(11), N(12), N(13), N(21), N(22), N(23), N(31), N(32), N(33)}));
  // A scalar beside an array repeats.
  EXPECT_EQ(lifted(s, {direct(A(1, 2, {N(1), N(2)})), direct(N(5))}), A(1, 2, {N(51), N(52)}));
}

TEST(Lift, ShorterArrayGivesNAOutsideIt) {
  auto s = entry(combine, kScalar1);
  Value r = lifted(s, {direct(A(2, 1, {N(1), N(2)})), direct(A(3, 1, {N(1), N(2), N(3)}))});
  EXPECT_EQ(r, A(3, 1, {N(11), N(22), E(CellError::NA)}));
  // 2x2 against 1x3: columns beyond 2 and nothing else.
  r = lifted(s, {direct(A(2, 2, {N(1), N(2), N(3), N(4)})), direct(A(1, 3, {N(0), N(0), N(0)}))});
  EXPECT_EQ(r, A(2, 3, {N(1), N(2), E(CellError::NA), N(3), N(4), E(CellError::NA)}));
}

TEST(Lift, OneByOneGivesAPlainValue) {
  auto s = entry(combine, kScalar1);
  EXPECT_EQ(lifted(s, {direct(A(1, 1, {N(7)}))}), N(7));
}

TEST(Lift, ArrayResultsContributeTheirTopLeftValue) {
  auto s = entry(returns_array, kScalar1);
  EXPECT_EQ(lifted(s, {direct(A(1, 2, {N(1), N(2)}))}), A(1, 2, {N(100), N(200)}));
  // Not lifted: the implementation's array comes back whole.
  EXPECT_EQ(lifted(s, {direct(N(3))}), A(1, 2, {N(300), N(-1)}));
}

TEST(Lift, NestedArrayElementGivesItsTopLeftValue) {
  auto s = entry(combine, kScalar1);
  Value inner = A(1, 2, {N(8), N(9)});
  EXPECT_EQ(lifted(s, {direct(A(1, 2, {inner, N(1)}))}), A(1, 2, {N(8), N(1)}));
}

TEST(Lift, WholeParametersAreNotLiftedAndKeepTheirFlag) {
  g_calls = 0;
  auto s = entry(describe, kScalarWhole);
  Value r = lifted(s, {ref(A(2, 1, {N(1), N(2)})), ref(A(1, 3, {N(1), N(2), N(3)}))});
  EXPECT_EQ(r, A(2, 1, {T("Nr Ar "), T("Nr Ar ")}));
  EXPECT_EQ(g_calls, 2);
  // Nothing to lift: one call with the arguments as given.
  EXPECT_EQ(lifted(entry(describe, kWhole0), {direct(A(1, 2, {N(1), N(2)}))}), T("Ad "));
}

TEST(Lift, MultiCellReferenceRefusedForSingleValueParameters) {
  auto s = entry(describe, kScalar1);
  s.value_kinds = kValueKind1;
  // A range of three cells is refused; the function still runs, once, with #VALUE!.
  g_calls = 0;
  EXPECT_EQ(lifted(s, {ref(A(3, 1, {N(1), N(2), N(3)})), direct(N(1))}), T("Ed Nd "));
  EXPECT_EQ(g_calls, 1);
  // The same values as an array constant are lifted.
  EXPECT_EQ(lifted(s, {direct(A(3, 1, {N(1), N(2), N(3)})), direct(N(1))}),
            A(3, 1, {T("Nd Nd "), T("Nd Nd "), T("Nd Nd ")}));
  // A single referenced cell is a single value.
  EXPECT_EQ(lifted(s, {ref(A(1, 1, {N(1)}))}), T("Nr "));
  // Without value kinds the range is lifted.
  s.value_kinds = {};
  EXPECT_EQ(lifted(s, {ref(A(1, 2, {N(1), N(2)}))}), A(1, 2, {T("Nr "), T("Nr ")}));
}

TEST(Lift, ResultOverTenMillionCellsIsNumWithoutCalls) {
  g_calls = 0;
  auto s = entry(combine, kScalar1);
  std::vector<Value> col(4000, N(1)), row(3000, N(1));
  Value r = lifted(s, {direct(A(4000, 1, col)), direct(A(1, 3000, row))});
  EXPECT_EQ(r, E(CellError::Num));
  EXPECT_EQ(g_calls, 0);
}

// Returns one shared array of a million cells per call, so the test builds it once while
// the driver counts a million built cells per element.
Value returns_million(std::span<const Arg>, Ctx&) {
  ++g_calls;
  static const Value big = A(1000, 1000, std::vector<Value>(1'000'000, N(7)));
  return big;
}

TEST(Lift, ElementCallsShareOneBuiltCellsBudget) {
  auto s = entry(returns_million, kScalar1);
  struct Case {
    std::size_t elements;
    bool over;  // more than 16,000,000 cells built in all
  };
  const Case cases[] = {{16, false}, {17, true}, {4096, true}};
  for (const Case& c : cases) {
    g_calls = 0;
    Value r = lifted(s, {direct(A(1, c.elements, std::vector<Value>(c.elements, N(3))))});
    if (c.over) {
      EXPECT_EQ(r, E(CellError::Num)) << c.elements;
      // The call that crossed the budget is the last one made.
      EXPECT_EQ(g_calls, 17) << c.elements;
    } else {
      EXPECT_EQ(r, A(1, c.elements, std::vector<Value>(c.elements, N(7))));
      EXPECT_EQ(g_calls, static_cast<int>(c.elements));
    }
  }
  // Through the registry: MUNIT lifted over 64x64 sizes of 3000 stops after the second
  // identity matrix instead of building 4,096 of them.
  Value r = run("MUNIT", {direct(A(64, 64, std::vector<Value>(64 * 64, N(3000))))});
  EXPECT_EQ(r, E(CellError::Num));
}

// Cancels the thread's token on its third call.
core::Cancellation* g_token = nullptr;
Value cancels_third(std::span<const Arg> a, Ctx& ctx) {
  if (g_calls + 1 == 3) g_token->cancel();
  return combine(a, ctx);
}

TEST(Lift, CancellationStopsBetweenElements) {
  core::Cancellation token;
  g_token = &token;
  g_calls = 0;
  auto s = entry(cancels_third, kScalar1);
  Value r =
      token.run([&] { return lifted(s, {direct(A(1, 100, std::vector<Value>(100, N(1))))}); });
  EXPECT_EQ(r, E(CellError::Value));
  EXPECT_EQ(g_calls, 3);
  // Without the token installed nothing stops.
  g_calls = 0;
  EXPECT_TRUE(lifted(s, {direct(A(1, 5, std::vector<Value>(5, N(1))))}).is_array());
  EXPECT_EQ(g_calls, 5);
  g_token = nullptr;
}

TEST(Lift, LookupFunctionsHaveAComparedCellsBudget) {
  auto count = [](std::string_view name, std::size_t keys, std::size_t table_rows) {
    g_calls = 0;
    auto s = entry(count_args, kScalarWhole, 0, kUnlimited, name);
    std::vector<Value> k(keys, N(1)), t(table_rows, N(1));
    Value r = lifted(s, {direct(A(keys, 1, k)), direct(A(table_rows, 1, t))});
    return std::pair(r, g_calls.load());
  };
  // 1,000 keys against a million rows compare more than 500,000,000 cells.
  for (std::string_view name : {"VLOOKUP", "HLOOKUP", "LOOKUP", "MATCH", "XMATCH", "XLOOKUP"}) {
    auto [r, calls] = count(name, 1000, 1'000'000);
    EXPECT_EQ(r, E(CellError::Num)) << name;
    EXPECT_EQ(calls, 0) << name;
  }
  // Exactly at the budget runs; other functions have no such budget.
  EXPECT_EQ(count("VLOOKUP", 500, 1'000'000).second, 500);
  EXPECT_EQ(count("TESTFN", 1000, 1'000'000).second, 1000);
}

TEST(Lift, CallChecksTheArgumentCount) {
  auto s = entry(count_args, kWhole0, 1, kUnlimited);
  TestCtx ctx;
  std::vector<Arg> a(255, direct(N(1)));
  EXPECT_EQ(call(s, a, ctx), N(255));
  a.push_back(direct(N(1)));
  EXPECT_EQ(call(s, a, ctx), E(CellError::Value));  // 256 even when unlimited
  auto bounded = entry(count_args, kWhole0, 2, 3);
  EXPECT_EQ(call(bounded, args({N(1)}), ctx), E(CellError::Value));
  EXPECT_EQ(call(bounded, args({N(1), N(2)}), ctx), N(2));
  EXPECT_EQ(call(bounded, args({N(1), N(2), N(3), N(4)}), ctx), E(CellError::Value));
  // Omitted arguments count.
  EXPECT_EQ(call(bounded, std::vector<Arg>{omitted(), omitted()}, ctx), N(2));
}

TEST(Lift, NoArgumentsCallsOnce) {
  g_calls = 0;
  auto s = entry(count_args, kScalar1, 0, 0);
  TestCtx ctx;
  EXPECT_EQ(call(s, std::span<const Arg>(), ctx), N(0));
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(run("NA", {}), E(CellError::NA));
  EXPECT_EQ(run("NA", args({N(1)})), E(CellError::Value));
}

TEST(Lift, SumifsKindsReachEveryPosition) {
  // 255 arguments: the ranges are taken whole, the criteria at even positions lift.
  const FunctionSpec& sumifs = *lookup("SUMIFS");
  auto s = entry(count_args, sumifs.kinds);
  std::vector<Arg> a(255, direct(A(1, 2, {N(1), N(2)})));
  EXPECT_EQ(lifted(s, a), A(1, 2, {N(255), N(255)}));
}

TEST(Lift, CallByName) {
  EXPECT_EQ(run("_xlfn.sum", args({N(1), N(2)})), N(3));
  EXPECT_EQ(run("NOSUCHFUNCTION", args({N(1)})), E(CellError::Name));
}

TEST(Lift, ArgumentsAreLeftUntouched) {
  auto s = entry(combine, kScalar1);
  s.value_kinds = kValueKind1;
  std::vector<Arg> a = {ref(A(2, 1, {N(1), N(2)})), direct(A(1, 2, {N(3), N(4)}))};
  std::vector<Arg> copy = a;
  lifted(s, a);
  ASSERT_EQ(a.size(), copy.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].value, copy[i].value);
    EXPECT_EQ(a[i].from_reference, copy[i].from_reference);
  }
}

}  // namespace
}  // namespace tabrix::functions
