// Number-format codes with values. Any code parses (the worst is General or literal text);
// showing any value under it must give text that is valid UTF-8 when the code is, with the
// fill position inside the text, and the buffer-reusing form must agree with the plain one.
//
// Input: one byte (bit 0: the 1904 date system), eight bytes of a double, then the code.

#include <cmath>
#include <string>

#include "fuzz_check.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/numfmt/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  fuzz::Bytes in(data, size);
  const auto system = (in.byte() & 1) ? core::DateSystem::D1904 : core::DateSystem::D1900;
  const double given = in.raw_double();
  const std::string_view code = in.rest();
  const bool valid_code = core::utf8_valid(code);

  const numfmt::NumberFormat format = numfmt::NumberFormat::parse(code);
  FUZZ_CHECK(format.code() == code, "the parsed format does not keep its code");
  (void)format.kind();

  const auto check = [&](const numfmt::Formatted& f, double x) {
    FUZZ_CHECK(!valid_code || core::utf8_valid(f.text),
               "invalid UTF-8 shown for " + std::to_string(x) + ": " + fuzz::escaped(f.text));
    FUZZ_CHECK(!f.fill || f.fill_at <= f.text.size(), "the fill position lies past the text");
  };

  const double values[] = {given, 0.0,   1.0,          -1.0,     0.5,   -1234.5678,     45000.75,
                           1e15,  1e-10, 2958465.9999, -45000.0, 1e300, 123456789012.0, 0.1};
  numfmt::Formatted reused;
  for (const double x : values) {
    if (!std::isfinite(x)) continue;
    const auto [shown, overflow] = format.format_number(x, system);
    check(shown, x);
    const bool overflow_again = format.format_number(x, system, reused);
    FUZZ_CHECK(overflow == overflow_again && shown.text == reused.text,
               "the two forms of format_number disagree for " + std::to_string(x) + ": " +
                   fuzz::escaped(shown.text) + " / " + fuzz::escaped(reused.text));
    (void)format.date_shape(x);
    check(numfmt::format_value(core::Value::number(x), format, system), x);
    if (const auto t = numfmt::text_function(core::Value::number(x), code, system); t)
      FUZZ_CHECK(!valid_code || core::utf8_valid(*t), "TEXT gave invalid UTF-8");
  }
  for (const auto& v : {core::Value::text("abc"), core::Value::boolean(true),
                        core::Value::error(core::CellError::NA), core::Value()})
    check(numfmt::format_value(v, format, system), 0);
  return 0;
}
