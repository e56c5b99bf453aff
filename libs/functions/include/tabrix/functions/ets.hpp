#pragma once
// Exponential smoothing (additive level, trend and season) of a time series: the timeline
// that places time stamps on a regular axis, the model fit, and the services the
// forecast-sheet command uses to lay out its future dates.
//
// A timeline is numeric (a fixed step between stamps) or monthly (stamps on one day of the
// month, or on month ends, a whole number of months apart); the step is the smallest gap,
// so larger gaps are runs of missing points.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabrix/core/date.hpp"

namespace tabrix::functions::ets {

struct Axis {
  enum class Kind : std::uint8_t { Numeric, MonthEnd, MonthDay };
  Kind kind = Kind::Numeric;
  core::DateSystem system = core::DateSystem::D1900;
  double start = 0;              // Numeric: the earliest stamp
  double step = 1;               // Numeric: the step (> 0)
  std::int64_t start_month = 0;  // monthly: year x 12 + month - 1 of the earliest stamp
  std::int64_t step_months = 1;  // monthly: at least 1
  std::uint32_t anchor_day = 1;  // monthly: the earliest stamp's day of the month

  // The position of a stamp on the axis (whole at the axis's points); nothing when a
  // monthly axis cannot place it.
  std::optional<double> position(double x) const;
};

// The axis of sorted distinct stamps (at least two); nothing when none fits.
std::optional<Axis> detect_axis(std::span<const double> distinct, core::DateSystem system);

struct Timeline {
  Axis axis;
  std::int64_t last_index = 0;

  // The timeline of the stamps of a forecast sheet: nothing for non-finite stamps, stamps
  // that fit no axis, more than 199,999 steps or more than 30% of the points missing.
  static std::optional<Timeline> detect(std::span<const double> stamps, core::DateSystem system);
  // The date serial k >= 1 steps after the last point; nothing past the calendar.
  std::optional<double> after_last(std::int64_t k) const;
};

// The forecast sheet's dates of steps 1 to n after the last point; nothing when one has no
// date ("the forecast runs past the last date").
std::optional<std::vector<double>> future_dates(const Timeline& t, std::size_t n);

struct Fit {
  std::vector<double> seasonal;  // by position mod m; empty without a season
  double level = 0;
  double trend = 0;
  double sse = 0;
  std::vector<double> errors;  // one-step errors of the final pass
  double alpha = 0, beta = 0, gamma = 0;
  std::uint64_t season = 0;
  std::uint64_t n = 0;
};

// Fits the model to n >= 2 values with season length m (below 2: none) by a grid search
// and a bounded simplex search on the sum of squared one-step errors.
Fit fit(std::span<const double> y, std::uint64_t m);

// The season length found in completed values: the lag of the highest local peak of the
// autocorrelation of the residuals from a straight line, above 2/sqrt(n); 0 for none.
std::uint64_t detect_season(std::span<const double> y);

}  // namespace tabrix::functions::ets
