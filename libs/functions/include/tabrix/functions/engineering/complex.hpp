#pragma once
// Complex numbers as worksheet texts ("3+4i", "1.5-2j"): reading a value into a pair of
// doubles with its suffix letter, writing a pair back, and the functions whose arithmetic
// lives here. The reading is strict on purpose: no white space anywhere and only the
// lower-case suffixes, so a text either is a complex number or is refused with #NUM!.

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::engineering {

struct Cx {
  double re = 0;
  double im = 0;

  static Cx add(Cx a, Cx b) noexcept { return {a.re + b.re, a.im + b.im}; }
  static Cx mul(Cx a, Cx b) noexcept {
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
  }
};

// A read operand: the number and its suffix letter, 'i', 'j' or 0 for none (a plain real
// number, an empty cell or an empty text).
struct CxOperand {
  Cx z;
  char suffix = 0;
};

// A decimal literal made only of digits and "+-.eE", with no white space; nothing when it
// does not read or is not finite.
std::optional<double> parse_real(std::string_view text) noexcept;

// One value as an operand: numbers are real, empty is 0, booleans #VALUE!, errors
// themselves, arrays through their first element, texts as complex text (#NUM! when not).
std::expected<CxOperand, core::CellError> cx_of(const core::Value& v);

// The argument at `i` (missing reads as empty) through `cx_of`.
std::expected<CxOperand, core::CellError> cx_arg(std::span<const Arg> args, std::size_t i);

// The text of a complex number, each part rounded to 15 significant digits; a part that is
// not finite gives #NUM!. (3,4) "3+4i", (0,-1) "-i", (5,0) "5".
util::Outcome fmt_complex(char suffix, double re, double im);

// COMPLEX, IMDIV and IMPOWER of their evaluated arguments.
util::Outcome complex(std::span<const Arg> args);
util::Outcome imdiv(std::span<const Arg> args);
util::Outcome impower(std::span<const Arg> args);

// IMSUM (Cx::add from 0) and IMPRODUCT (Cx::mul from 1): every argument flattened, blanks
// inside arrays skipped, a single empty argument read as 0; all suffixes must agree.
util::Outcome im_fold(std::span<const Arg> args, Cx (*op)(Cx, Cx), Cx start);

}  // namespace tabrix::functions::engineering
