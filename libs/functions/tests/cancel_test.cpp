// Functions that scan a range obey the calling thread's cancellation token: a cancelled
// evaluation gives #VALUE! instead of running to the end of its range.

#include <gtest/gtest.h>

#include <string>

#include "fn_ctx.hpp"
#include "tabrix/core/task.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

TEST(CancelledScans, GiveValueErrorInsteadOfAResult) {
  const Value texts = A(4, 1, {T("apple"), T("pear"), T("apricot"), T("plum")});
  const Value numbers = A(4, 1, {N(1), N(2), N(3), N(4)});
  const Value db = A(3, 2, {T("Tree"), T("Yield"), T("Apple"), N(3), T("Pear"), N(5)});
  const Value crit = A(2, 1, {T("Tree"), T("A*")});
  struct Case {
    std::string_view name;
    std::vector<Arg> args;
    Value uncancelled;
  };
  const Case cases[] = {
      {"COUNTIF", {ref(texts), direct(T("a*"))}, N(2)},
      {"SUMIF", {ref(numbers), direct(T(">2"))}, N(7)},
      {"SUMIF", {ref(texts), direct(T("a*")), ref(numbers)}, N(4)},
      {"AVERAGEIF", {ref(texts), direct(T("p*")), ref(numbers)}, N(3)},
      {"SUMIFS", {ref(numbers), ref(texts), direct(T("a*"))}, N(4)},
      {"COUNTIFS", {ref(texts), direct(T("*r*"))}, N(2)},
      {"MAXIFS", {ref(numbers), ref(texts), direct(T("p*"))}, N(4)},
      {"MATCH", {direct(T("pl*")), ref(texts), direct(N(0))}, N(4)},
      {"XMATCH", {direct(T("plum")), ref(texts)}, N(4)},
      {"VLOOKUP", {direct(T("p?ar")), ref(texts), direct(N(1)), direct(B(false))}, T("pear")},
      {"DSUM", {ref(db), direct(T("Yield")), ref(crit)}, N(3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.name, c.args), c.uncancelled) << c.name;
    core::Cancellation token;
    token.cancel();
    EXPECT_EQ(token.run([&] { return run(c.name, c.args); }), E(CellError::Value)) << c.name;
  }
}

// Cancels the token on the record it is asked about second.
class CancellingHost : public TestCtx {
 public:
  explicit CancellingHost(core::Cancellation token) : token_(std::move(token)) {}
  int asked = 0;

  std::optional<bool> computed_criterion(std::size_t, std::size_t, const core::Array&,
                                         std::size_t) override {
    if (++asked == 2) token_.cancel();
    return true;
  }

 private:
  core::Cancellation token_;
};

TEST(CancelledScans, StopAtTheNextCell) {
  // A criteria name that is no field of the database is a computed condition: the host is
  // asked once per record, so the calls show where the scan stopped.
  std::vector<Value> cells = {T("Yield")};
  for (int i = 0; i < 1000; ++i) cells.push_back(N(i));
  const std::vector<Arg> args = {ref(A(1001, 1, std::move(cells))), direct(T("Yield")),
                                 ref(A(2, 1, {T("Computed"), T("x")}))};
  core::Cancellation token;
  CancellingHost host(token);
  const Value r = token.run([&] { return call("DCOUNT", args, host); });
  EXPECT_EQ(r, E(CellError::Value));
  EXPECT_EQ(host.asked, 2);
}

// Depreciation over millions of periods and smoothing fits over long series run long
// enough that a recalculation must be able to stop them.
TEST(CancelledScans, LongWalksAndFitsStop) {
  std::vector<Value> ys, ts;
  for (int i = 0; i < 2000; ++i) {
    ys.push_back(N(100 + (i % 7) * 3 + i * 0.5));
    ts.push_back(N(i + 1));
  }
  const Value values = A(2000, 1, std::move(ys));
  const Value times = A(2000, 1, std::move(ts));
  struct Case {
    std::string_view name;
    std::vector<Arg> args;
  };
  const Case cases[] = {
      {"VDB", args({N(2400), N(300), N(2e7), N(0), N(1e7)})},
      {"DB", args({N(1e6), N(1e5), N(2e7), N(1e7), N(6)})},
      {"FORECAST.ETS", {direct(N(2001)), ref(values), ref(times)}},
      {"FORECAST.ETS.STAT", {ref(values), ref(times), direct(N(1))}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(run(c.name, c.args).is_number()) << c.name;
    core::Cancellation token;
    token.cancel();
    EXPECT_EQ(token.run([&] { return run(c.name, c.args); }), E(CellError::Value)) << c.name;
  }
}

}  // namespace
}  // namespace tabrix::functions
