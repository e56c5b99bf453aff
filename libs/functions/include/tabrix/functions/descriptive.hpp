#pragma once
// Descriptive statistics: the list helpers the statistical functions share (plain sums,
// means, two-pass variances, extremes) and the worksheet functions of the basic
// aggregates: means, counts, extremes, variances and deviations, moments and the
// one-number transforms.
//
// Sums run left to right with plain addition from −0; only AVERAGE and AVERAGEA (and
// aggregate kind 1) snap their last addend. Variances are always two-pass: the mean
// first, then the squared deviations from it.

#include <cstdint>
#include <expected>
#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::stat::descriptive {

// A number, or the error a computation ends with.
using Number = std::expected<double, core::CellError>;

// ---- list helpers ------------------------------------------------------------------------

// The plain left-to-right sum from −0 (no values give −0, which finishes as 0).
double plain_sum(std::span<const double> xs) noexcept;
// The plain sum divided by the count; no values: #DIV/0!.
Number mean(std::span<const double> xs) noexcept;
// The snapped sum divided by the count (AVERAGE); no values: #DIV/0!.
Number snapped_mean(std::span<const double> xs) noexcept;
// Σ (x − m)², left to right from −0.
double sum_sq_dev(std::span<const double> xs, double m) noexcept;
// SS / (n − 1) when `sample` (fewer than two values: #DIV/0!), else SS / n (no values:
// #DIV/0!), with SS the two-pass sum of squared deviations.
Number variance(std::span<const double> xs, bool sample) noexcept;
// The sample variance (VAR.S on a list): fewer than two values #DIV/0!.
Number var_s(std::span<const double> xs) noexcept;
// The largest and the smallest value; 0 when there are none.
double max_or_zero(std::span<const double> xs) noexcept;
double min_or_zero(std::span<const double> xs) noexcept;
// The product from 1, left to right; 0 when there are no values.
double product_or_zero(std::span<const double> xs) noexcept;

// COUNT over the arguments: numbers and numeric elements of arrays, and direct logicals
// and direct texts that read as numbers. Never an error.
double count_impl(std::span<const Arg> args) noexcept;

// ---- worksheet functions -----------------------------------------------------------------
// The registry implementations; each finishes its result.

core::Value average(std::span<const Arg> args, Ctx& ctx);
core::Value averagea(std::span<const Arg> args, Ctx& ctx);
core::Value count(std::span<const Arg> args, Ctx& ctx);
core::Value counta(std::span<const Arg> args, Ctx& ctx);
core::Value countblank(std::span<const Arg> args, Ctx& ctx);
core::Value max(std::span<const Arg> args, Ctx& ctx);
core::Value maxa(std::span<const Arg> args, Ctx& ctx);
core::Value min(std::span<const Arg> args, Ctx& ctx);
core::Value mina(std::span<const Arg> args, Ctx& ctx);
// VAR, VAR.S
core::Value var_s_fn(std::span<const Arg> args, Ctx& ctx);
// VAR.P, VARP
core::Value var_p(std::span<const Arg> args, Ctx& ctx);
core::Value vara(std::span<const Arg> args, Ctx& ctx);
core::Value varpa(std::span<const Arg> args, Ctx& ctx);
// STDEV, STDEV.S
core::Value stdev_s(std::span<const Arg> args, Ctx& ctx);
// STDEV.P, STDEVP
core::Value stdev_p(std::span<const Arg> args, Ctx& ctx);
core::Value stdeva(std::span<const Arg> args, Ctx& ctx);
core::Value stdevpa(std::span<const Arg> args, Ctx& ctx);
core::Value devsq(std::span<const Arg> args, Ctx& ctx);
core::Value avedev(std::span<const Arg> args, Ctx& ctx);
core::Value geomean(std::span<const Arg> args, Ctx& ctx);
core::Value harmean(std::span<const Arg> args, Ctx& ctx);
core::Value skew(std::span<const Arg> args, Ctx& ctx);
core::Value skew_p(std::span<const Arg> args, Ctx& ctx);
core::Value kurt(std::span<const Arg> args, Ctx& ctx);
core::Value standardize(std::span<const Arg> args, Ctx& ctx);
core::Value fisher(std::span<const Arg> args, Ctx& ctx);
core::Value fisherinv(std::span<const Arg> args, Ctx& ctx);
core::Value phi(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::stat::descriptive
