// The texts the engineering functions read: complex numbers and unit names. A complex text
// that reads must write back to a text that reads to the same number (both parts rounded
// to 15 significant digits, which the written form keeps); a unit either resolves to a
// positive finite multiplier or not at all.
//
// Input: the complex text, a zero byte, the unit text.

#include <cmath>

#include "fuzz_check.hpp"
#include "tabrix/functions/engineering/complex.hpp"
#include "tabrix/functions/engineering/units.hpp"
#include "tabrix/functions/util.hpp"

namespace {

using namespace tabrix;
using namespace tabrix::functions::engineering;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const std::string_view text = in.until('\0');
  const std::string_view unit = in.rest();

  if (auto z = cx_of(core::Value::text(text))) {
    auto written = fmt_complex(z->suffix == 0 ? 'i' : z->suffix, z->z.re, z->z.im);
    FUZZ_CHECK(written.has_value(), fuzz::escaped(text));
    auto again = cx_of(*written);
    FUZZ_CHECK(again.has_value(), fuzz::escaped(text));
    using functions::util::to_sig_digits;
    FUZZ_CHECK(
        again->z.re == to_sig_digits(15, z->z.re) && again->z.im == to_sig_digits(15, z->z.im),
        fuzz::escaped(text));
  }
  if (auto r = resolve(unit)) {
    FUZZ_CHECK(r->unit != nullptr && std::isfinite(r->multiplier) && r->multiplier > 0,
               fuzz::escaped(unit));
  }
  return 0;
}
