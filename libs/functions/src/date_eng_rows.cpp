// The date and engineering rows. Their implementations live with the date and engineering
// families and are bound in by name; NOW and TODAY need nothing but the host's clock.

#include "date_eng_rows.hpp"

#include <cmath>

#include "rows_common.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::registry {

using namespace rows_detail;

namespace {

constexpr std::uint8_t K110[] = {1, 1, 0};

// The host's clock in the workbook's date system: the 1904 system counts 1,462 days less.
double now_serial(Ctx& ctx) {
  double serial = ctx.now_serial();
  if (ctx.date_system() == core::DateSystem::D1904) serial -= 1462;
  return serial;
}

core::Value now(std::span<const Arg>, Ctx& ctx) {
  return util::finish(now_serial(ctx));
}

core::Value today(std::span<const Arg>, Ctx& ctx) {
  return util::finish(std::floor(now_serial(ctx)));
}

FunctionSpec row(std::string_view name, std::span<const std::uint8_t> kinds,
                 std::string_view syntax, std::string_view description, std::size_t min,
                 std::size_t max, Category cat, Impl impl = unavailable, bool is_volatile = false) {
  return FunctionSpec{name, kinds, {}, syntax, description, min, max, impl, cat, is_volatile};
}

}  // namespace

std::vector<FunctionSpec> date_rows() {
  constexpr Category D = Category::DateTime;
  std::vector<FunctionSpec> rows = {
      row("DATE", K1, "DATE(year, month, day)",
          "Builds a date serial number from a year, month and day.", 3, 3, D),
      row("TIME", K1, "TIME(hour, minute, second)",
          "Builds a time (a fraction of a day) from hours, minutes and seconds.", 3, 3, D),
      row("YEAR", K1, "YEAR(serial_number)", "Returns the year of a date.", 1, 1, D),
      row("MONTH", K1, "MONTH(serial_number)", "Returns the month (1-12) of a date.", 1, 1, D),
      row("DAY", K1, "DAY(serial_number)", "Returns the day of the month of a date.", 1, 1, D),
      row("HOUR", K1, "HOUR(serial_number)", "Returns the hour (0-23) of a time.", 1, 1, D),
      row("MINUTE", K1, "MINUTE(serial_number)", "Returns the minute (0-59) of a time.", 1, 1, D),
      row("SECOND", K1, "SECOND(serial_number)", "Returns the second (0-59) of a time.", 1, 1, D),
      row("NOW", K1, "NOW()", "Returns the current date and time.", 0, 0, D, now, true),
      row("TODAY", K1, "TODAY()", "Returns the current date.", 0, 0, D, today, true),
      row("WEEKDAY", K1, "WEEKDAY(serial_number, [return_type])",
          "Returns the day of the week of a date as a number.", 1, 2, D),
      row("WEEKNUM", K1, "WEEKNUM(serial_number, [return_type])",
          "Returns the week number of a date within its year.", 1, 2, D),
      row("ISOWEEKNUM", K1, "ISOWEEKNUM(date)", "Returns the ISO 8601 week number of a date.", 1, 1,
          D),
      row("EDATE", K1, "EDATE(start_date, months)",
          "Returns the date a number of months before or after a date.", 2, 2, D),
      row("EOMONTH", K1, "EOMONTH(start_date, months)",
          "Returns the last day of the month a number of months away.", 2, 2, D),
      row("DATEDIF", K1, "DATEDIF(start_date, end_date, unit)",
          "Counts whole years, months or days between two dates. unit: Y, M, D, MD, YM or YD.", 3,
          3, D),
      row("DATEVALUE", K1, "DATEVALUE(date_text)",
          "Converts a date written as text into a date serial number.", 1, 1, D),
      row("TIMEVALUE", K1, "TIMEVALUE(time_text)",
          "Converts a time written as text into a fraction of a day.", 1, 1, D),
      row("DAYS", K1, "DAYS(end_date, start_date)", "Returns the number of days between two dates.",
          2, 2, D),
      row("DAYS360", K1, "DAYS360(start_date, end_date, [method])",
          "Counts days between two dates on a 360-day year (US or European method).", 2, 3, D),
      row("NETWORKDAYS", K110, "NETWORKDAYS(start_date, end_date, [holidays])",
          "Counts working days (Monday to Friday) between two dates, excluding holidays.", 2, 3, D),
      row("NETWORKDAYS.INTL", K1110,
          "NETWORKDAYS.INTL(start_date, end_date, [weekend], [holidays])",
          "Counts working days between two dates with a custom weekend, excluding holidays.", 2, 4,
          D),
      row("WORKDAY", K110, "WORKDAY(start_date, days, [holidays])",
          "Returns the date a number of working days before or after a date.", 2, 3, D),
      row("WORKDAY.INTL", K1110, "WORKDAY.INTL(start_date, days, [weekend], [holidays])",
          "Returns the date a number of working days away with a custom weekend.", 2, 4, D),
      row("YEARFRAC", K1, "YEARFRAC(start_date, end_date, [basis])",
          "Returns the fraction of a year between two dates under a day-count basis.", 2, 3, D),
  };
  bind(rows, date_bindings());
  return rows;
}

std::vector<FunctionSpec> engineering_rows() {
  constexpr Category G = Category::Engineering;
  constexpr std::size_t U = kUnlimited;
  std::vector<FunctionSpec> rows = {
      row("BIN2DEC", K1, "BIN2DEC(number)", "Converts a binary number to decimal.", 1, 1, G),
      row("BIN2HEX", K1, "BIN2HEX(number, [places])", "Converts a binary number to hexadecimal.", 1,
          2, G),
      row("BIN2OCT", K1, "BIN2OCT(number, [places])", "Converts a binary number to octal.", 1, 2,
          G),
      row("DEC2BIN", K1, "DEC2BIN(number, [places])", "Converts a decimal number to binary.", 1, 2,
          G),
      row("DEC2HEX", K1, "DEC2HEX(number, [places])", "Converts a decimal number to hexadecimal.",
          1, 2, G),
      row("DEC2OCT", K1, "DEC2OCT(number, [places])", "Converts a decimal number to octal.", 1, 2,
          G),
      row("HEX2BIN", K1, "HEX2BIN(number, [places])", "Converts a hexadecimal number to binary.", 1,
          2, G),
      row("HEX2DEC", K1, "HEX2DEC(number)", "Converts a hexadecimal number to decimal.", 1, 1, G),
      row("HEX2OCT", K1, "HEX2OCT(number, [places])", "Converts a hexadecimal number to octal.", 1,
          2, G),
      row("OCT2BIN", K1, "OCT2BIN(number, [places])", "Converts an octal number to binary.", 1, 2,
          G),
      row("OCT2DEC", K1, "OCT2DEC(number)", "Converts an octal number to decimal.", 1, 1, G),
      row("OCT2HEX", K1, "OCT2HEX(number, [places])", "Converts an octal number to hexadecimal.", 1,
          2, G),
      row("BITAND", K1, "BITAND(number1, number2)", "Bitwise AND of two non-negative integers.", 2,
          2, G),
      row("BITOR", K1, "BITOR(number1, number2)", "Bitwise OR of two non-negative integers.", 2, 2,
          G),
      row("BITXOR", K1, "BITXOR(number1, number2)",
          "Bitwise exclusive OR of two non-negative integers.", 2, 2, G),
      row("BITLSHIFT", K1, "BITLSHIFT(number, shift_amount)",
          "Shifts the bits of a number left (right for negative shifts).", 2, 2, G),
      row("BITRSHIFT", K1, "BITRSHIFT(number, shift_amount)",
          "Shifts the bits of a number right (left for negative shifts).", 2, 2, G),
      row("CONVERT", K1, "CONVERT(number, from_unit, to_unit)",
          "Converts a measurement from one unit to another.", 3, 3, G),
      row("DELTA", K1, "DELTA(number1, [number2])",
          "Returns 1 when two numbers are equal, otherwise 0.", 1, 2, G),
      row("GESTEP", K1, "GESTEP(number, [step])",
          "Returns 1 when a number is at least the step, otherwise 0.", 1, 2, G),
      row("ERF", K1, "ERF(lower_limit, [upper_limit])",
          "Error function integrated from 0 to a limit, or between two limits.", 1, 2, G),
      row("ERF.PRECISE", K1, "ERF.PRECISE(x)", "Error function integrated from 0 to x.", 1, 1, G),
      row("ERFC", K1, "ERFC(x)", "Complementary error function, 1 - ERF(x).", 1, 1, G),
      row("ERFC.PRECISE", K1, "ERFC.PRECISE(x)", "Complementary error function, 1 - ERF(x).", 1, 1,
          G),
      row("COMPLEX", K1, "COMPLEX(real_num, i_num, [suffix])",
          "Builds a complex number as text from real and imaginary parts.", 2, 3, G),
      row("IMABS", K1, "IMABS(inumber)", "Absolute value (modulus) of a complex number.", 1, 1, G),
      row("IMAGINARY", K1, "IMAGINARY(inumber)", "Imaginary coefficient of a complex number.", 1, 1,
          G),
      row("IMREAL", K1, "IMREAL(inumber)", "Real coefficient of a complex number.", 1, 1, G),
      row("IMARGUMENT", K1, "IMARGUMENT(inumber)", "Angle of a complex number in radians.", 1, 1,
          G),
      row("IMCONJUGATE", K1, "IMCONJUGATE(inumber)", "Complex conjugate of a complex number.", 1, 1,
          G),
      row("IMCOS", K1, "IMCOS(inumber)", "Cosine of a complex number.", 1, 1, G),
      row("IMCOSH", K1, "IMCOSH(inumber)", "Hyperbolic cosine of a complex number.", 1, 1, G),
      row("IMCOT", K1, "IMCOT(inumber)", "Cotangent of a complex number.", 1, 1, G),
      row("IMCSC", K1, "IMCSC(inumber)", "Cosecant of a complex number.", 1, 1, G),
      row("IMCSCH", K1, "IMCSCH(inumber)", "Hyperbolic cosecant of a complex number.", 1, 1, G),
      row("IMDIV", K1, "IMDIV(inumber1, inumber2)", "Quotient of two complex numbers.", 2, 2, G),
      row("IMEXP", K1, "IMEXP(inumber)", "Exponential of a complex number.", 1, 1, G),
      row("IMLN", K1, "IMLN(inumber)", "Natural logarithm of a complex number.", 1, 1, G),
      row("IMLOG10", K1, "IMLOG10(inumber)", "Base-10 logarithm of a complex number.", 1, 1, G),
      row("IMLOG2", K1, "IMLOG2(inumber)", "Base-2 logarithm of a complex number.", 1, 1, G),
      row("IMPOWER", K1, "IMPOWER(inumber, number)", "Raises a complex number to a power.", 2, 2,
          G),
      row("IMPRODUCT", K0, "IMPRODUCT(inumber1, [inumber2], ...)", "Product of complex numbers.", 1,
          U, G),
      row("IMSEC", K1, "IMSEC(inumber)", "Secant of a complex number.", 1, 1, G),
      row("IMSECH", K1, "IMSECH(inumber)", "Hyperbolic secant of a complex number.", 1, 1, G),
      row("IMSIN", K1, "IMSIN(inumber)", "Sine of a complex number.", 1, 1, G),
      row("IMSINH", K1, "IMSINH(inumber)", "Hyperbolic sine of a complex number.", 1, 1, G),
      row("IMSQRT", K1, "IMSQRT(inumber)", "Square root of a complex number.", 1, 1, G),
      row("IMSUB", K1, "IMSUB(inumber1, inumber2)", "Difference of two complex numbers.", 2, 2, G),
      row("IMSUM", K0, "IMSUM(inumber1, [inumber2], ...)", "Sum of complex numbers.", 1, U, G),
      row("IMTAN", K1, "IMTAN(inumber)", "Tangent of a complex number.", 1, 1, G),
      row("BESSELJ", K1, "BESSELJ(x, n)", "Bessel function of the first kind, J_n(x).", 2, 2, G),
      row("BESSELY", K1, "BESSELY(x, n)", "Bessel function of the second kind, Y_n(x).", 2, 2, G),
      row("BESSELI", K1, "BESSELI(x, n)", "Modified Bessel function of the first kind, I_n(x).", 2,
          2, G),
      row("BESSELK", K1, "BESSELK(x, n)", "Modified Bessel function of the second kind, K_n(x).", 2,
          2, G),
  };
  bind(rows, engineering_bindings());
  bind(rows, engineering_wrapper_bindings());
  return rows;
}

}  // namespace tabrix::functions::registry
