// Matrix functions.

#include "tabrix/functions/matrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace tabrix::functions::math {

using core::CellError;
using core::Value;

namespace matrix {

namespace {

// The square matrix of MDETERM and MINVERSE: #VALUE! when not square, #NUM! past the row
// limit.
std::expected<Matrix, CellError> square(std::span<const Arg> args) {
  if (args.empty()) return std::unexpected(CellError::Value);
  auto m = matrix(args[0]);
  if (!m) return std::unexpected(m.error());
  if (m->rows != m->cols) return std::unexpected(CellError::Value);
  if (m->rows > kMaxSquareRows) return std::unexpected(CellError::Num);
  return m;
}

// The row from `from` down with the largest magnitude in column `col`; the upper row wins
// a tie.
std::size_t pivot_row(const Matrix& m, std::size_t col, std::size_t from) noexcept {
  std::size_t best = from;
  double best_abs = std::fabs(m.at(from, col));
  for (std::size_t r = from + 1; r < m.rows; ++r) {
    const double v = std::fabs(m.at(r, col));
    if (v > best_abs) {
      best = r;
      best_abs = v;
    }
  }
  return best;
}

void swap_rows(Matrix& m, std::size_t r1, std::size_t r2) noexcept {
  double* a = &m.at(r1, 0);
  double* b = &m.at(r2, 0);
  for (std::size_t c = 0; c < m.cols; ++c) std::swap(a[c], b[c]);
}

// Two lanes of doubles. Lane-wise multiplication and addition round exactly as the scalar
// operations do (contraction into fused multiply-adds is off for the whole build), so
// the vector loops below give the bits of the scalar ones, only twice as fast.
using Lanes = double __attribute__((vector_size(16)));

inline Lanes load(const double* p) noexcept {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(double* p, Lanes v) noexcept {
  std::memcpy(p, &v, sizeof v);
}

// row[c] = row[c] - f · src[c] over [from, n).
void subtract_scaled(double* __restrict row, const double* __restrict src, double f,
                     std::size_t from, std::size_t n) noexcept {
  const Lanes vf = {f, f};
  std::size_t c = from;
  for (; c + 2 <= n; c += 2) store(row + c, load(row + c) - vf * load(src + c));
  for (; c < n; ++c) row[c] = row[c] - f * src[c];
}

// c[j] = b[j] · x + c[j]: the one update of the product, kept in this form on every path
// so that blocked and plain rows give the same bits.
inline void axpy(double* __restrict c, const double* __restrict b, double x,
                 std::size_t n) noexcept {
  const Lanes vx = {x, x};
  std::size_t j = 0;
  for (; j + 2 <= n; j += 2) store(c + j, load(b + j) * vx + load(c + j));
  for (; j < n; ++j) c[j] = b[j] * x + c[j];
}

}  // namespace

std::expected<Matrix, CellError> matrix(const Arg& arg) {
  auto ref = util::as_array(arg);
  const core::Array& a = *ref;
  Matrix m{a.rows(), a.cols(), {}};
  m.data.reserve(a.data().size());
  for (const Value& v : a.data()) {
    if (v.is_number()) {
      m.data.push_back(v.as_number());
    } else {
      return std::unexpected(v.is_error() ? v.as_error() : CellError::Value);
    }
  }
  return m;
}

util::Outcome to_value_array(std::size_t rows, std::size_t cols, const std::vector<double>& xs) {
  std::vector<Value> values;
  values.reserve(xs.size());
  for (double x : xs) values.push_back(x == 0 ? Value::number(0) : Value::finite(x));
  return util::array_val(rows, cols, std::move(values));
}

void multiply_into(const double* a, const double* b, double* c, std::size_t m, std::size_t k,
                   std::size_t n) noexcept {
  // Four rows of C share each pass over a row of B, so B is streamed a quarter as often.
  // Every element of C still receives its terms in column order of A, each as one
  // multiplication then one addition, and zero elements of A add nothing: the bits are
  // those of the plain row-by-row loop.
  std::size_t g = 0;
  for (; g + 4 <= m; g += 4) {
    const double* a0 = a + g * k;
    const double* a1 = a0 + k;
    const double* a2 = a1 + k;
    const double* a3 = a2 + k;
    double* __restrict c0 = c + g * n;
    double* __restrict c1 = c0 + n;
    double* __restrict c2 = c1 + n;
    double* __restrict c3 = c2 + n;
    for (std::size_t i = 0; i < k; ++i) {
      const double x0 = a0[i], x1 = a1[i], x2 = a2[i], x3 = a3[i];
      const double* __restrict bi = b + i * n;
      if (x0 == 0 || x1 == 0 || x2 == 0 || x3 == 0) {
        if (x0 != 0) axpy(c0, bi, x0, n);
        if (x1 != 0) axpy(c1, bi, x1, n);
        if (x2 != 0) axpy(c2, bi, x2, n);
        if (x3 != 0) axpy(c3, bi, x3, n);
        continue;
      }
      const Lanes v0 = {x0, x0}, v1 = {x1, x1}, v2 = {x2, x2}, v3 = {x3, x3};
      std::size_t j = 0;
      for (; j + 2 <= n; j += 2) {
        const Lanes bj = load(bi + j);
        store(c0 + j, bj * v0 + load(c0 + j));
        store(c1 + j, bj * v1 + load(c1 + j));
        store(c2 + j, bj * v2 + load(c2 + j));
        store(c3 + j, bj * v3 + load(c3 + j));
      }
      for (; j < n; ++j) {
        const double bj = bi[j];
        c0[j] = bj * x0 + c0[j];
        c1[j] = bj * x1 + c1[j];
        c2[j] = bj * x2 + c2[j];
        c3[j] = bj * x3 + c3[j];
      }
    }
  }
  for (; g < m; ++g) {
    for (std::size_t i = 0; i < k; ++i) {
      const double x = a[g * k + i];
      if (x != 0) axpy(c + g * n, b + i * n, x, n);
    }
  }
}

util::Outcome mmult(std::span<const Arg> args) {
  if (args.size() < 2) return std::unexpected(CellError::Value);
  auto a = matrix(args[0]);
  if (!a) return std::unexpected(a.error());
  auto b = matrix(args[1]);
  if (!b) return std::unexpected(b.error());
  if (a->cols != b->rows) return std::unexpected(CellError::Value);
  // Both limits before the result is allocated; an overflowing product exceeds them.
  auto cells = util::checked_mul(a->rows, b->cols);
  if (!cells || *cells > kMaxProductCells) return std::unexpected(CellError::Num);
  auto work = util::checked_mul(*cells, a->cols);
  if (!work || *work > kMaxProductWork) return std::unexpected(CellError::Num);
  std::vector<double> c(*cells, 0.0);
  multiply_into(a->data.data(), b->data.data(), c.data(), a->rows, a->cols, b->cols);
  return to_value_array(a->rows, b->cols, c);
}

std::expected<double, CellError> mdeterm(std::span<const Arg> args) {
  auto sq = square(args);
  if (!sq) return std::unexpected(sq.error());
  Matrix& m = *sq;
  const std::size_t n = m.rows;
  double d = 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = pivot_row(m, i, i);
    const double pivot = m.at(p, i);
    if (std::fabs(pivot) == 0) {
      d = 0;
      break;
    }
    if (p != i) {
      swap_rows(m, p, i);
      d = -d;
    }
    for (std::size_t j = i + 1; j < n; ++j) {
      const double f = m.at(j, i) / pivot;
      if (f != 0) subtract_scaled(&m.at(j, 0), &m.at(i, 0), f, i, n);
    }
    d *= pivot;
  }
  if (std::fabs(d) > 1e-300 && std::isfinite(d)) d = util::to_sig_digits(15, d);
  if (!std::isfinite(d)) return std::unexpected(CellError::Num);
  return d == 0 ? 0.0 : d;
}

util::Outcome minverse(std::span<const Arg> args) {
  auto sq = square(args);
  if (!sq) return std::unexpected(sq.error());
  Matrix& a = *sq;
  const std::size_t n = a.rows;
  double s = 1e-300;
  for (double x : a.data) s = std::max(s, std::fabs(x));
  Matrix inv{n, n, std::vector<double>(n * n, 0.0)};
  for (std::size_t i = 0; i < n; ++i) inv.at(i, i) = 1;

  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = pivot_row(a, i, i);
    // Singular relative to the matrix's own scale, so a uniformly tiny matrix inverts.
    if (std::fabs(a.at(p, i)) <= 1e-15 * s) return std::unexpected(CellError::Num);
    if (p != i) {
      swap_rows(a, p, i);
      swap_rows(inv, p, i);
    }
    // Columns up to i of the working copy are never read again (their pivots are done),
    // so only the columns right of the pivot are carried along: half the work, and the
    // inverse comes out with the same bits.
    const double pivot = a.at(i, i);
    for (std::size_t c = i + 1; c < n; ++c) a.at(i, c) /= pivot;
    for (std::size_t c = 0; c < n; ++c) inv.at(i, c) /= pivot;
    for (std::size_t l = 0; l < n; ++l) {
      if (l == i) continue;
      const double g = a.at(l, i);
      if (g == 0) continue;
      subtract_scaled(&a.at(l, 0), &a.at(i, 0), g, i + 1, n);
      subtract_scaled(&inv.at(l, 0), &inv.at(i, 0), g, 0, n);
    }
  }
  const double tiny = 1e-15 / s;
  for (double& x : inv.data)
    if (std::fabs(x) < tiny) x = 0;
  return to_value_array(n, n, inv.data);
}

util::Outcome munit(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  const double d = std::trunc(*x);
  if (!(d >= 1) || std::isinf(d)) return std::unexpected(CellError::Value);
  // Both limits on the double, before it becomes a size.
  if (d > static_cast<double>(kMaxUnitDimension) || d * d > static_cast<double>(kMaxProductCells))
    return std::unexpected(CellError::Num);
  const auto n = static_cast<std::size_t>(d);
  std::vector<Value> values(n * n, Value::number(0));
  for (std::size_t i = 0; i < n; ++i) values[i * n + i] = Value::number(1);
  return util::array_val(n, n, std::move(values));
}

}  // namespace matrix

Value mmult_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(matrix::mmult(args));
}

Value mdeterm_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(matrix::mdeterm(args));
}

Value minverse_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(matrix::minverse(args));
}

Value munit_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(matrix::munit(args));
}

}  // namespace tabrix::functions::math
