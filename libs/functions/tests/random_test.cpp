#include "tabrix/functions/random.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "fn_ctx.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

// A host whose source hands out a fixed sequence of draws and counts them.
class DrawCtx : public TestCtx {
 public:
  explicit DrawCtx(std::vector<double> draws) : draws_(std::move(draws)) {}
  double random() override { return draws_.at(next_++); }
  std::size_t used() const { return next_; }

 private:
  std::vector<double> draws_;
  std::size_t next_ = 0;
};

Value call_with(std::string_view name, std::vector<Arg> a, std::vector<double> draws,
                std::size_t* used = nullptr) {
  DrawCtx ctx(std::move(draws));
  Value v = call(name, a, ctx);
  if (used) *used = ctx.used();
  return v;
}

TEST(Random, DrawsComeFromTheHost) {
  EXPECT_EQ(run("RAND", {}), N(0.5));
  EXPECT_EQ(run("RANDBETWEEN", args({N(1), N(10)})), N(6));
  EXPECT_EQ(call_with("RAND", {}, {0.25}), N(0.25));
  EXPECT_EQ(call_with("RAND", {}, {-0.0}), N(0));
  EXPECT_EQ(call_with("RAND", {}, {std::numeric_limits<double>::quiet_NaN()}), E(CellError::Num));
  // RAND does not check the range; that is the host's promise.
  EXPECT_EQ(call_with("RAND", {}, {1.5}), N(1.5));
  // One draw per element when lifted, in row-major order.
  std::size_t used = 0;
  EXPECT_EQ(call_with("RANDBETWEEN", args({A(1, 3, {N(0), N(10), N(20)}), N(29)}), {0.0, 0.5, 0.99},
                      &used),
            A(1, 3, {N(0), N(20), N(29)}));
  EXPECT_EQ(used, 3u);
}

TEST(Random, RandbetweenBoundsAndClamping) {
  struct Case {
    double bottom, top, draw;
    Value want;
  };
  const Case cases[] = {
      {1, 1, 0.7, N(1)},       {1, 10, 0.0, N(1)},
      {1, 10, 1.0, N(10)},  // a draw of 1 still gives top
      {1, 10, 7.0, N(10)},  // above 1 counts as 1
      {1, 10, -3.0, N(1)},  // below 0 counts as 0
      {-1.5, 1.5, 0.0, N(-1)}, {-1.5, 1.5, 0.999, N(1)},
      {-1.5, 1.5, 0.5, N(0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call_with("RANDBETWEEN", args({N(c.bottom), N(c.top)}), {c.draw}), c.want)
        << c.bottom << ".." << c.top << " drawing " << c.draw;
  }
}

TEST(Random, RandbetweenErrorsDrawNothing) {
  struct Case {
    std::vector<Arg> a;
    Value want;
  };
  const Case cases[] = {
      {args({N(5), N(1)}), E(CellError::Num)},
      {args({N(1.2), N(1.8)}), E(CellError::Num)},  // bounds become 2 and 1
      {args({T("a"), N(2)}), E(CellError::Value)},
      {args({N(1), E(CellError::NA)}), E(CellError::NA)},
      {args({E(CellError::Ref), E(CellError::NA)}), E(CellError::Ref)},
  };
  for (const Case& c : cases) {
    std::size_t used = 99;
    EXPECT_EQ(call_with("RANDBETWEEN", c.a, {}, &used), c.want);
    EXPECT_EQ(used, 0u);
  }
  EXPECT_EQ(
      call_with("RANDBETWEEN", args({N(std::numeric_limits<double>::quiet_NaN()), N(1)}), {0.5}),
      E(CellError::Num));
}

TEST(Random, RowsAreVolatile) {
  EXPECT_TRUE(lookup("RAND")->is_volatile);
  EXPECT_TRUE(lookup("RANDBETWEEN")->is_volatile);
  EXPECT_FALSE(lookup("ROUND")->is_volatile);
}

}  // namespace
}  // namespace tabrix::functions
