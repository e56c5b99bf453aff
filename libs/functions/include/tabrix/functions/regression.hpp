#pragma once
// Least-squares regression: reading known y and x values into observations, the fit
// behind LINEST, LOGEST, TREND and GROWTH, and the simple-regression functions FORECAST,
// STEYX and the covariances.
//
// The fit is a Householder QR decomposition of the centred design matrix, never the
// normal equations: an x variable that adds nothing to the ones before it is dropped
// (coefficient and standard error 0) instead of failing the fit.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::stat::regression {

// No fit takes more x variables than this.
inline constexpr std::size_t kMaxVariables = 255;
// Bound on n * k * k, the work of one fit.
inline constexpr std::size_t kMaxWork = 1'000'000'000;

// Known y values and the x values that belong to each.
struct Xy {
  std::vector<double> y_values;  // n values, row-major in known_ys
  // n observations of var_count values each, stored row-major: observation i, variable j
  // at i * var_count + j.
  std::vector<double> observations;
  std::size_t var_count = 1;
  std::size_t y_rows = 0;
  std::size_t y_cols = 0;
  bool y_is_row = false;  // known_ys is one row of at least two cells

  std::size_t n() const noexcept { return y_values.size(); }
};

// known_ys and, when given, known_xs (nullptr: the x values 1, 2, ..., n). Every element
// must be a number: an error element is that error, anything else #VALUE!. known_xs of the
// same shape as known_ys is one variable; otherwise its rows (a row of ys) or its columns
// are the variables and the other dimension must have n cells (#REF!). More than 255
// variables is #VALUE!, n * k * k beyond 1,000,000,000 #NUM!, both before any x is read.
std::expected<Xy, core::CellError> parse_xy(const Arg& known_ys, const Arg* known_xs);

// A number, or the error LINEST shows in its cell.
using Stat = std::expected<double, core::CellError>;

struct Fit {
  bool has_constant = true;
  std::vector<double> coefficients;  // m_1 .. m_k; 0 for a dropped variable
  std::vector<double> std_errors;    // 0 for a dropped variable; NaN without residual df
  double intercept = 0;              // b; 0 without a constant
  double intercept_se = 0;           // computed also without a constant
  Stat r_squared = 0;                // #NUM! when y has no spread
  Stat se_y = 0;                     // #NUM! without residual degrees of freedom
  Stat f_stat = 0;                   // #NUM! without kept variables, residual df or residual
  double df_resid = 0;
  double ss_reg = 0;
  double ss_resid = 0;
};

// Fits y = b + m_1 x_1 + ... + m_k x_k (b = 0 when `constant` is false) to n values and
// their observations (n * k values, row-major). Only the size guards fail: no values or a
// mismatched observation count #VALUE!, k above 255 #VALUE!, n * k * k above 1,000,000,000
// #NUM!; numerical trouble shows in the Fit.
std::expected<Fit, core::CellError> regress(std::span<const double> y,
                                            std::span<const double> observations, std::size_t k,
                                            bool constant);

// LINEST (logarithmic false) and LOGEST (true): one row of m_k .. m_1, b, or with stats the
// 5 x (k + 1) block.
std::expected<core::Value, core::CellError> linest_impl(std::span<const Arg> args,
                                                        bool logarithmic);
// TREND (logarithmic false) and GROWTH (true): fitted values at the known or the new x.
std::expected<core::Value, core::CellError> trend_impl(std::span<const Arg> args, bool logarithmic);
// FORECAST and FORECAST.LINEAR: the value at x on the least-squares line.
std::expected<double, core::CellError> forecast(std::span<const Arg> args);
// STEYX: the standard error of the predicted y.
std::expected<double, core::CellError> steyx(std::span<const Arg> args);
// COVARIANCE.S (sample) and COVARIANCE.P and COVAR (population).
std::expected<double, core::CellError> covariance(std::span<const Arg> args, bool sample);

}  // namespace tabrix::functions::stat::regression
