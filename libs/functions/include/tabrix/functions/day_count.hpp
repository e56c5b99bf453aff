#pragma once
// Day-count conventions and coupon schedules for the bond and depreciation functions.
//
// Basis: 0 US (NASD) 30/360, 1 actual/actual, 2 actual/360, 3 actual/365, 4 European 30/360.
// Frequency: 1, 2 or 4 coupons a year. Dates are serials of the workbook's date system,
// taken as whole days. Every failure here is #NUM!, apart from errors and unreadable text
// already in the arguments.
//
// These rules are the securities' own: the worksheet's DAYS360 and YEARFRAC differ from
// them in their basis-0 and actual/actual details on purpose, and live with the date
// functions.

#include <cstdint>
#include <expected>
#include <span>

#include "tabrix/core/date.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::financial::day_count {

using core::CellError;
using core::DateSystem;

// Argument i truncated; 1, 2 or 4.
std::expected<int, CellError> freq_arg(std::span<const Arg> args, std::size_t i);
// Optional argument i (default 0); negative, or 5 and above after truncation, is #NUM!.
std::expected<int, CellError> basis_arg(std::span<const Arg> args, std::size_t i);

// US 30/360 days from d1 to d2.
std::expected<double, CellError> days360(DateSystem system, double d1, double d2);
// Days from d1 to d2 under a basis (actual days for 1, 2 and 3; may be negative).
std::expected<double, CellError> day_count(DateSystem system, int basis, double d1, double d2);
// Years from the earlier to the later date under a basis.
std::expected<double, CellError> year_frac(DateSystem system, int basis, double a, double b);

struct Coupons {
  double pcd = 0;          // last coupon date on or before settlement
  double ncd = 0;          // next coupon date after settlement
  std::int64_t count = 0;  // coupons payable from settlement to maturity
};
// Coupon dates step back from maturity by 12/frequency months; a maturity on its month's
// last day puts every coupon on a month end.
std::expected<Coupons, CellError> coupons(DateSystem system, double settlement, double maturity,
                                          int frequency);

// (settlement, maturity, frequency, [basis]) of the coupon functions, read and scheduled.
struct CoupArgs {
  double settlement = 0;
  double maturity = 0;
  int frequency = 0;
  int basis = 0;
  Coupons schedule;
};
std::expected<CoupArgs, CellError> coup_args(std::span<const Arg> args, DateSystem system);

// The serial of (year, month, day) moved by whole months; the day becomes the month's last
// when `end_of_month` is set or the month is too short. Years outside 1900-9999: #NUM!.
std::expected<double, CellError> shift_months(DateSystem system, std::int32_t year,
                                              std::uint32_t month, std::uint32_t day,
                                              std::int64_t months, bool end_of_month);

}  // namespace tabrix::functions::financial::day_count
