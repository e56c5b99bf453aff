#include "tabrix/functions/matrix.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A rows x cols array of numbers from a generator of (r, c).
template <class F>
Value grid(std::size_t rows, std::size_t cols, F f) {
  std::vector<Value> v;
  v.reserve(rows * cols);
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) v.push_back(N(f(r, c)));
  return A(rows, cols, std::move(v));
}

// The product in its plainest form, for comparing bits.
std::vector<double> plain_product(const std::vector<double>& a, const std::vector<double>& b,
                                  std::size_t m, std::size_t k, std::size_t n) {
  std::vector<double> c(m * n, 0.0);
  for (std::size_t g = 0; g < m; ++g)
    for (std::size_t i = 0; i < k; ++i) {
      const double x = a[g * k + i];
      if (x == 0) continue;
      for (std::size_t j = 0; j < n; ++j) c[g * n + j] = b[i * n + j] * x + c[g * n + j];
    }
  return c;
}

TEST(Matrix, MmultShapesAndErrors) {
  EXPECT_EQ(run("MMULT", args({A(1, 3, {N(1), N(2), N(3)}), A(3, 1, {N(4), N(5), N(6)})})),
            A(1, 1, {N(32)}));
  EXPECT_EQ(run("MMULT", args({A(2, 3, {N(1), N(2), N(3), N(4), N(5), N(6)}),
                               A(2, 3, {N(1), N(2), N(3), N(4), N(5), N(6)})})),
            kVal);
  EXPECT_EQ(run("MMULT", {ref(A(1, 2, {N(1), Value()})), ref(A(2, 1, {N(1), N(1)}))}), kVal);
  EXPECT_EQ(run("MMULT", args({A(1, 2, {N(1), N(2)}), A(2, 1, {T("3"), N(1)})})), kVal);
  // A is read whole before B: its first non-number decides.
  EXPECT_EQ(run("MMULT", args({A(1, 2, {T("x"), E(CellError::NA)}), E(CellError::Ref)})), kVal);
  EXPECT_EQ(run("MMULT", args({A(1, 2, {N(1), E(CellError::NA)}), E(CellError::Ref)})),
            E(CellError::NA));
  EXPECT_EQ(run("MMULT", args({N(2), N(3)})), A(1, 1, {N(6)}));
  // An overflowing element is #NUM! alone.
  EXPECT_EQ(run("MMULT", args({A(2, 1, {N(1e300), N(1)}), A(1, 2, {N(1e300), N(2)})})),
            A(2, 2, {kNum, N(2e300), N(1e300), N(2)}));
}

TEST(Matrix, MmultGivesTheBitsOfThePlainLoop) {
  // Zeros of A in some rows only (the blocked rows then take the row-by-row path for that
  // column) and in none (the blocked path), an infinity of B that a zero of A must skip
  // rather than multiply into NaN, rows beyond the last block of four, and odd widths
  // that leave a column after the two-lane loop.
  auto av = [](std::size_t r, std::size_t c) {
    return ((r * 3 + c) % 7 == 0) ? 0.0 : 0.1 * static_cast<double>(r + 1) - 0.37 * c;
  };
  auto bv = [](std::size_t r, std::size_t c) {
    if (r == 0 && c == 2) return kInf;  // A is 0 at row 0, column 0 only
    return 1.0 / (1.0 + r + 3.0 * c);
  };
  struct Shape {
    std::size_t m, k, n;
  };
  for (Shape s : {Shape{6, 5, 7}, Shape{5, 5, 301}, Shape{4, 1, 1}}) {
    std::vector<double> a, b;
    for (std::size_t r = 0; r < s.m; ++r)
      for (std::size_t c = 0; c < s.k; ++c) a.push_back(av(r, c));
    for (std::size_t r = 0; r < s.k; ++r)
      for (std::size_t c = 0; c < s.n; ++c) b.push_back(bv(r, c));
    const auto want = plain_product(a, b, s.m, s.k, s.n);

    Value got = run("MMULT", args({grid(s.m, s.k, av), grid(s.k, s.n, bv)}));
    ASSERT_TRUE(got.is_array());
    const auto& data = got.as_array().data();
    ASSERT_EQ(data.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      const Value w = std::isfinite(want[i]) ? N(want[i]) : kNum;
      EXPECT_EQ(data[i], w) << s.m << "x" << s.k << "x" << s.n << " element " << i;
    }
    if (s.n > 2) {
      EXPECT_TRUE(data[2].is_number());  // row 0 skipped the infinity
      EXPECT_EQ(data[s.n + 2], kNum);    // row 1 multiplied it
    }
  }
}

TEST(Matrix, MmultLimitsAreCheckedBeforeAllocating) {
  // 3,163 x 3,163 result cells: 10,004,569.
  EXPECT_EQ(run("MMULT", args({grid(3163, 1, [](auto, auto) { return 1.0; }),
                               grid(1, 3163, [](auto, auto) { return 1.0; })})),
            kNum);
  // 3,000 x 3,000 cells within the cell limit, times 223 inner columns past the work limit.
  EXPECT_EQ(run("MMULT", args({grid(3000, 223, [](auto, auto) { return 1.0; }),
                               grid(223, 3000, [](auto, auto) { return 1.0; })})),
            kNum);
}

TEST(Matrix, Mdeterm) {
  struct Case {
    Value m;
    Value want;
  };
  const Case cases[] = {
      {A(2, 2, {N(1), N(2), N(3), N(4)}), N(-2)},
      {A(2, 2, {N(1), N(2), N(2), N(4)}), N(0)},
      {A(3, 2, {N(1), N(2), N(3), N(4), N(5), N(6)}), kVal},
      {A(1, 1, {N(2)}), N(2)},
      {N(2), N(2)},
      {A(2, 2, {N(0), N(1), N(1), N(0)}), N(-1)},  // one row swap
      // Computed as -2.9999999999999982 and -0.9999999999999998, returned at 15 digits.
      {A(3, 3, {N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(10)}), N(-3)},
      {A(3, 3, {N(2), N(1), N(1), N(1), N(3), N(2), N(1), N(0), N(0)}), N(-1)},
      {A(2, 2, {N(0), N(0), N(0), N(5)}), N(0)},            // a zero column stops at once
      {A(2, 2, {N(1e-200), N(0), N(0), N(1e-200)}), N(0)},  // underflows to 0
      {A(2, 2, {N(1e200), N(0), N(0), N(1e200)}), kNum},
      {A(2, 2, {N(1), T("2"), N(3), N(4)}), kVal},
      {A(2, 2, {N(1), N(2), E(CellError::Div0), N(4)}), E(CellError::Div0)},
      {A(2, 2, {N(kNaN), N(1), N(1), N(1)}), kNum},
  };
  for (const Case& c : cases) EXPECT_EQ(run("MDETERM", args({c.m})), c.want) << c.m.display();
  // 1e-160 squared is 1e-320, below the rounding threshold: kept as computed.
  EXPECT_EQ(run("MDETERM", args({A(2, 2, {N(1e-160), N(0), N(0), N(1e-160)})})),
            N(1e-160 * 1e-160));
}

TEST(Matrix, Minverse) {
  Value inv = run("MINVERSE", args({A(2, 2, {N(4), N(7), N(2), N(6)})}));
  ASSERT_TRUE(inv.is_array());
  const double want[] = {0.6, -0.7, -0.2, 0.4};
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(inv.as_array().data()[i].is_number());
    EXPECT_EQ(util::to_sig_digits(15, inv.as_array().data()[i].as_number()), want[i]) << i;
  }
  struct Case {
    Value m;
    Value want;
  };
  const Case cases[] = {
      {A(2, 2, {N(1), N(2), N(2), N(4)}), kNum},
      // The singularity test is relative to the largest element.
      {A(2, 2, {N(1e-20), N(0), N(0), N(1e-20)}), A(2, 2, {N(1e20), N(0), N(0), N(1e20)})},
      // The inverse's -1e-16 is below 1e-15 / 1 and becomes exactly 0.
      {A(2, 2, {N(1), N(1e-16), N(0), N(1)}), A(2, 2, {N(1), N(0), N(0), N(1)})},
      {A(2, 2, {N(0), N(2), N(4), N(0)}), A(2, 2, {N(0), N(0.25), N(0.5), N(0)})},
      {A(1, 2, {N(1), N(2)}), kVal},
      {A(1, 1, {Value()}), kVal},
      {N(4), A(1, 1, {N(0.25)})},
      {A(1, 1, {N(1e-310)}), A(1, 1, {kNum})},  // the inverse of a subnormal overflows
  };
  for (const Case& c : cases) EXPECT_EQ(run("MINVERSE", args({c.m})), c.want) << c.m.display();
  // Zeros come out as +0.
  Value z = run("MINVERSE", args({A(2, 2, {N(0), N(-2), N(-4), N(0)})}));
  ASSERT_TRUE(z.is_array());
  EXPECT_FALSE(std::signbit(z.as_array().data()[0].as_number()));
}

// Gauss-Jordan in its plainest form: every column of both matrices carried along.
std::vector<double> plain_inverse(std::vector<double> a, std::size_t n) {
  double s = 1e-300;
  for (double x : a) s = std::max(s, std::fabs(x));
  std::vector<double> inv(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) inv[i * n + i] = 1;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t p = i;
    for (std::size_t r = i + 1; r < n; ++r)
      if (std::fabs(a[r * n + i]) > std::fabs(a[p * n + i])) p = r;
    if (std::fabs(a[p * n + i]) <= 1e-15 * s) return {};
    for (std::size_t c = 0; c < n; ++c) {
      std::swap(a[p * n + c], a[i * n + c]);
      std::swap(inv[p * n + c], inv[i * n + c]);
    }
    const double pivot = a[i * n + i];
    for (std::size_t c = 0; c < n; ++c) {
      a[i * n + c] /= pivot;
      inv[i * n + c] /= pivot;
    }
    for (std::size_t l = 0; l < n; ++l) {
      const double g = a[l * n + i];
      if (l == i || g == 0) continue;
      for (std::size_t c = 0; c < n; ++c) {
        a[l * n + c] = a[l * n + c] - g * a[i * n + c];
        inv[l * n + c] = inv[l * n + c] - g * inv[i * n + c];
      }
    }
  }
  for (double& x : inv)
    if (std::fabs(x) < 1e-15 / s) x = 0;
  return inv;
}

TEST(Matrix, MinverseGivesTheBitsOfPlainGaussJordan) {
  // Odd sizes leave a column after the two-lane loops; some zeros skip eliminations.
  for (std::size_t n : {7u, 9u}) {
    auto f = [n](std::size_t r, std::size_t c) {
      if ((r + 2 * c) % 5 == 0 && r != c) return 0.0;
      return std::sin(1.0 + static_cast<double>(r * n + c)) * (1.0 + static_cast<double>(r));
    };
    std::vector<double> a;
    for (std::size_t r = 0; r < n; ++r)
      for (std::size_t c = 0; c < n; ++c) a.push_back(f(r, c));
    const auto want = plain_inverse(a, n);
    ASSERT_EQ(want.size(), n * n);
    Value got = run("MINVERSE", args({grid(n, n, f)}));
    ASSERT_TRUE(got.is_array());
    for (std::size_t i = 0; i < n * n; ++i)
      EXPECT_EQ(got.as_array().data()[i], N(want[i])) << n << " element " << i;
  }
}

TEST(Matrix, SquareFunctionsRefuseMoreThanTwoThousandRows) {
  Value big = grid(2001, 2001, [](std::size_t r, std::size_t c) { return r == c ? 1.0 : 0.0; });
  EXPECT_EQ(run("MDETERM", args({big})), kNum);
  EXPECT_EQ(run("MINVERSE", args({big})), kNum);
}

TEST(Matrix, Munit) {
  EXPECT_EQ(run("MUNIT", args({N(1)})), A(1, 1, {N(1)}));
  EXPECT_EQ(run("MUNIT", args({N(2.9)})), A(2, 2, {N(1), N(0), N(0), N(1)}));
  EXPECT_EQ(run("MUNIT", args({N(0)})), kVal);
  EXPECT_EQ(run("MUNIT", args({N(0.9)})), kVal);
  EXPECT_EQ(run("MUNIT", args({N(-3)})), kVal);
  EXPECT_EQ(run("MUNIT", args({N(kNaN)})), kVal);
  EXPECT_EQ(run("MUNIT", args({N(kInf)})), kVal);
  EXPECT_EQ(run("MUNIT", args({N(3163)})), kNum);
  EXPECT_EQ(run("MUNIT", args({N(16385)})), kNum);
  EXPECT_EQ(run("MUNIT", args({N(1e300)})), kNum);
  EXPECT_EQ(run("MUNIT", args({T("x")})), kVal);
  EXPECT_EQ(run("MUNIT", args({E(CellError::NA)})), E(CellError::NA));
  // Lifted over an array, each element contributes its top-left value.
  EXPECT_EQ(run("MUNIT", args({A(1, 2, {N(2), N(0)})})), A(1, 2, {N(1), kVal}));
}

TEST(Matrix, ToValueArray) {
  auto v = math::matrix::to_value_array(1, 3, {-0.0, kInf, 2});
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(*v, A(1, 3, {N(0), kNum, N(2)}));
  EXPECT_FALSE(std::signbit(v->as_array().data()[0].as_number()));
  EXPECT_EQ(math::matrix::to_value_array(1, 3, {1, 2}),
            util::Outcome(std::unexpected(CellError::Calc)));
}

}  // namespace
}  // namespace tabrix::functions
