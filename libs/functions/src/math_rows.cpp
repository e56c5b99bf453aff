// The math list: one row per function, in registry order.

#include "rows_common.hpp"
#include "tabrix/functions/conditional.hpp"
#include "tabrix/functions/elementary.hpp"
#include "tabrix/functions/integer.hpp"
#include "tabrix/functions/math.hpp"
#include "tabrix/functions/matrix.hpp"
#include "tabrix/functions/random.hpp"
#include "tabrix/functions/roman.hpp"
#include "tabrix/functions/rounding.hpp"

namespace tabrix::functions::math {

using namespace rows_detail;

namespace {

constexpr std::size_t U = kUnlimited;
constexpr Category M = Category::MathTrig;
constexpr Category C = Category::Compatibility;
constexpr Category S = Category::Statistical;

FunctionSpec row(std::string_view name, std::span<const std::uint8_t> kinds,
                 std::string_view syntax, std::string_view description, std::size_t min,
                 std::size_t max, Impl impl, Category cat = M, bool is_volatile = false) {
  return FunctionSpec{name, kinds, {}, syntax, description, min, max, impl, cat, is_volatile};
}

}  // namespace

std::vector<FunctionSpec> specs() {
  return {
      row("SUM", K0, "SUM(number1, [number2], ...)", "Adds all the numbers in the arguments.", 1, U,
          sum),
      row("PERCENTOF", K0, "PERCENTOF(data_subset, data_all)",
          "Returns the share of a subset's total in the total of all the data.", 2, 2, percentof),
      row("SUMSQ", K0, "SUMSQ(number1, [number2], ...)",
          "Adds the squares of the numbers in the arguments.", 1, U, sumsq),
      row("SUMPRODUCT", K0, "SUMPRODUCT(array1, [array2], ...)",
          "Multiplies corresponding elements of same-sized arrays and adds the products.", 1, U,
          sumproduct),
      row("SUMX2MY2", K0, "SUMX2MY2(array_x, array_y)",
          "Adds the differences of the squares of corresponding values in two arrays.", 2, 2,
          sumx2my2),
      row("SUMX2PY2", K0, "SUMX2PY2(array_x, array_y)",
          "Adds the sums of the squares of corresponding values in two arrays.", 2, 2, sumx2py2),
      row("SUMXMY2", K0, "SUMXMY2(array_x, array_y)",
          "Adds the squares of the differences of corresponding values in two arrays.", 2, 2,
          sumxmy2),
      row("PRODUCT", K0, "PRODUCT(number1, [number2], ...)",
          "Multiplies all the numbers in the arguments.", 1, U, product),
      row("ROUND", K1, "ROUND(number, num_digits)",
          "Rounds a number to a given number of digits, halves away from zero.", 2, 2, round_fn),
      row("ROUNDUP", K1, "ROUNDUP(number, num_digits)",
          "Rounds a number away from zero to a given number of digits.", 2, 2, roundup),
      row("ROUNDDOWN", K1, "ROUNDDOWN(number, num_digits)",
          "Rounds a number toward zero to a given number of digits.", 2, 2, rounddown),
      row("MROUND", K1, "MROUND(number, multiple)",
          "Rounds a number to the nearest multiple of another.", 2, 2, mround),
      row("CEILING", K1, "CEILING(number, significance)",
          "Rounds a number up, away from zero, to a multiple of the significance.", 2, 2,
          ceiling_fn, C),
      row("ECMA.CEILING", K1, "ECMA.CEILING(number, significance)",
          "Rounds a number up, away from zero, to a multiple of the significance.", 2, 2,
          ceiling_fn, C),
      row("CEILING.MATH", K1, "CEILING.MATH(number, [significance], [mode])",
          "Rounds a number up to a multiple of the significance; mode rounds negatives away "
          "from zero.",
          1, 3, ceiling_math),
      row("CEILING.PRECISE", K1, "CEILING.PRECISE(number, [significance])",
          "Rounds a number up, toward plus infinity, to a multiple of the significance.", 1, 2,
          ceiling_precise_fn),
      row("ISO.CEILING", K1, "ISO.CEILING(number, [significance])",
          "Rounds a number up, toward plus infinity, to a multiple of the significance.", 1, 2,
          ceiling_precise_fn),
      row("FLOOR", K1, "FLOOR(number, significance)",
          "Rounds a number down, toward zero, to a multiple of the significance.", 2, 2, floor_fn,
          C),
      row("FLOOR.MATH", K1, "FLOOR.MATH(number, [significance], [mode])",
          "Rounds a number down to a multiple of the significance; mode rounds negatives "
          "toward zero.",
          1, 3, floor_math),
      row("FLOOR.PRECISE", K1, "FLOOR.PRECISE(number, [significance])",
          "Rounds a number down, toward minus infinity, to a multiple of the significance.", 1, 2,
          floor_precise),
      row("INT", K1, "INT(number)", "Rounds a number down to the nearest integer.", 1, 1, int_fn),
      row("TRUNC", K1, "TRUNC(number, [num_digits])",
          "Cuts a number off to a given number of digits, toward zero.", 1, 2, rounddown),
      row("MOD", K1, "MOD(number, divisor)",
          "Remainder of a division, with the sign of the divisor.", 2, 2, mod_fn),
      row("QUOTIENT", K1, "QUOTIENT(numerator, denominator)", "Integer part of a division.", 2, 2,
          quotient),
      row("ABS", K1, "ABS(number)", "Absolute value of a number.", 1, 1, abs_fn),
      row("SIGN", K1, "SIGN(number)", "Sign of a number: 1, 0 or -1.", 1, 1, sign_fn),
      row("SQRT", K1, "SQRT(number)", "Positive square root of a number.", 1, 1, sqrt_fn),
      row("SQRTPI", K1, "SQRTPI(number)", "Square root of a number times pi.", 1, 1, sqrtpi_fn),
      row("POWER", K1, "POWER(number, power)", "A number raised to a power.", 2, 2, power_fn),
      row("EXP", K1, "EXP(number)", "e raised to the power of a number.", 1, 1, exp_fn),
      row("LN", K1, "LN(number)", "Natural logarithm of a number.", 1, 1, ln_fn),
      row("LOG", K1, "LOG(number, [base])", "Logarithm of a number to a base (10 by default).", 1,
          2, log_fn),
      row("LOG10", K1, "LOG10(number)", "Base-10 logarithm of a number.", 1, 1, log10_fn),
      row("PI", K1, "PI()", "The number pi, 3.14159265358979.", 0, 0, pi_fn),
      row("RAND", K1, "RAND()", "A random number between 0 and 1, recalculated every time.", 0, 0,
          rand_fn, M, true),
      row("RANDBETWEEN", K1, "RANDBETWEEN(bottom, top)",
          "A random integer between two bounds, inclusive.", 2, 2, randbetween, M, true),
      row("FACT", K1, "FACT(number)", "Factorial of a number.", 1, 1, fact),
      row("FACTDOUBLE", K1, "FACTDOUBLE(number)", "Double factorial of a number.", 1, 1,
          factdouble),
      row("COMBIN", K1, "COMBIN(number, number_chosen)",
          "Number of combinations of a given size, without repetition.", 2, 2, combin),
      row("COMBINA", K1, "COMBINA(number, number_chosen)",
          "Number of combinations of a given size, with repetition.", 2, 2, combina),
      row("PERMUT", K1, "PERMUT(number, number_chosen)",
          "Number of permutations of a given size, without repetition.", 2, 2, permut, S),
      row("PERMUTATIONA", K1, "PERMUTATIONA(number, number_chosen)",
          "Number of permutations of a given size, with repetition.", 2, 2, permutationa, S),
      row("GCD", K0, "GCD(number1, [number2], ...)", "Greatest common divisor of integers.", 1, U,
          gcd_fn),
      row("LCM", K0, "LCM(number1, [number2], ...)", "Least common multiple of integers.", 1, U,
          lcm_fn),
      row("EVEN", K1, "EVEN(number)", "Rounds a number away from zero to the next even integer.", 1,
          1, even),
      row("ODD", K1, "ODD(number)", "Rounds a number away from zero to the next odd integer.", 1, 1,
          odd),
      row("SIN", K1, "SIN(number)", "Sine of an angle in radians.", 1, 1, sin_fn),
      row("COS", K1, "COS(number)", "Cosine of an angle in radians.", 1, 1, cos_fn),
      row("TAN", K1, "TAN(number)", "Tangent of an angle in radians.", 1, 1, tan_fn),
      row("ASIN", K1, "ASIN(number)", "Arcsine in radians (-pi/2 to pi/2).", 1, 1, asin_fn),
      row("ACOS", K1, "ACOS(number)", "Arccosine in radians (0 to pi).", 1, 1, acos_fn),
      row("ATAN", K1, "ATAN(number)", "Arctangent in radians (-pi/2 to pi/2).", 1, 1, atan_fn),
      row("ATAN2", K1, "ATAN2(x_num, y_num)",
          "Angle of the point (x, y) from the x-axis in radians.", 2, 2, atan2_fn),
      row("SINH", K1, "SINH(number)", "Hyperbolic sine of a number.", 1, 1, sinh_fn),
      row("COSH", K1, "COSH(number)", "Hyperbolic cosine of a number.", 1, 1, cosh_fn),
      row("TANH", K1, "TANH(number)", "Hyperbolic tangent of a number.", 1, 1, tanh_fn),
      row("ASINH", K1, "ASINH(number)", "Inverse hyperbolic sine of a number.", 1, 1, asinh_fn),
      row("ACOSH", K1, "ACOSH(number)", "Inverse hyperbolic cosine of a number.", 1, 1, acosh_fn),
      row("ATANH", K1, "ATANH(number)", "Inverse hyperbolic tangent of a number.", 1, 1, atanh_fn),
      row("COT", K1, "COT(number)", "Cotangent of an angle in radians.", 1, 1, cot_fn),
      row("COTH", K1, "COTH(number)", "Hyperbolic cotangent of a number.", 1, 1, coth_fn),
      row("CSC", K1, "CSC(number)", "Cosecant of an angle in radians.", 1, 1, csc_fn),
      row("CSCH", K1, "CSCH(number)", "Hyperbolic cosecant of a number.", 1, 1, csch_fn),
      row("SEC", K1, "SEC(number)", "Secant of an angle in radians.", 1, 1, sec_fn),
      row("SECH", K1, "SECH(number)", "Hyperbolic secant of a number.", 1, 1, sech_fn),
      row("ACOT", K1, "ACOT(number)", "Arccotangent in radians (0 to pi).", 1, 1, acot_fn),
      row("ACOTH", K1, "ACOTH(number)", "Inverse hyperbolic cotangent of a number.", 1, 1,
          acoth_fn),
      row("DEGREES", K1, "DEGREES(angle)", "Converts radians to degrees.", 1, 1, degrees_fn),
      row("RADIANS", K1, "RADIANS(angle)", "Converts degrees to radians.", 1, 1, radians_fn),
      row("ROMAN", K1, "ROMAN(number, [form])",
          "Converts a number to Roman numerals in one of five styles.", 1, 2, roman_fn),
      row("ARABIC", K1, "ARABIC(text)", "Converts Roman numerals to a number.", 1, 1, arabic_fn),
      row("BASE", K1, "BASE(number, radix, [min_length])",
          "Writes a number in another base, padded with zeros.", 2, 3, base_fn),
      row("DECIMAL", K1, "DECIMAL(text, radix)", "Reads text in a given base as a number.", 2, 2,
          decimal_fn),
      row("MMULT", K0, "MMULT(array1, array2)", "Matrix product of two arrays.", 2, 2, mmult_fn),
      row("MDETERM", K0, "MDETERM(array)", "Determinant of a square matrix.", 1, 1, mdeterm_fn),
      row("MINVERSE", K0, "MINVERSE(array)", "Inverse of a square matrix.", 1, 1, minverse_fn),
      row("MUNIT", K1, "MUNIT(dimension)", "Identity matrix of the given size.", 1, 1, munit_fn),
      row("SERIESSUM", K1110, "SERIESSUM(x, n, m, coefficients)",
          "Sum of a power series with the given coefficients.", 4, 4, seriessum),
      row("MULTINOMIAL", K0, "MULTINOMIAL(number1, [number2], ...)",
          "Factorial of a sum divided by the product of the factorials.", 1, U, multinomial),
      row("SUMIF", K010, "SUMIF(range, criteria, [sum_range])",
          "Adds the cells that meet a condition.", 2, 3, sumif),
      row("SUMIFS", SUMIFS_SCAL, "SUMIFS(sum_range, criteria_range1, criteria1, ...)",
          "Adds the cells that meet every condition.", 3, U, sumifs),
      row("COUNTIF", K01, "COUNTIF(range, criteria)", "Counts the cells that meet a condition.", 2,
          2, countif, S),
      row("COUNTIFS", COUNTIFS_SCAL, "COUNTIFS(criteria_range1, criteria1, ...)",
          "Counts the cells that meet every condition.", 2, U, countifs, S),
      row("AVERAGEIF", K010, "AVERAGEIF(range, criteria, [average_range])",
          "Average of the cells that meet a condition.", 2, 3, averageif, S),
      row("AVERAGEIFS", SUMIFS_SCAL, "AVERAGEIFS(average_range, criteria_range1, criteria1, ...)",
          "Average of the cells that meet every condition.", 3, U, averageifs, S),
      row("MAXIFS", SUMIFS_SCAL, "MAXIFS(max_range, criteria_range1, criteria1, ...)",
          "Largest value among cells that meet every condition.", 3, U, maxifs, S),
      row("MINIFS", SUMIFS_SCAL, "MINIFS(min_range, criteria_range1, criteria1, ...)",
          "Smallest value among cells that meet every condition.", 3, U, minifs, S),
  };
}

}  // namespace tabrix::functions::math
