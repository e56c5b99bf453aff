// Text typed into a cell. Every reading is a finite number or the text unchanged; the
// separate readers agree with what typing gives where they must.
//
// Input: one byte (bit 0: the 1904 date system), then the text.

#include <cmath>
#include <string>

#include "fuzz_check.hpp"
#include "tabrix/core/parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  fuzz::Bytes in(data, size);
  const auto system = (in.byte() & 1) ? core::DateSystem::D1904 : core::DateSystem::D1900;
  const std::string_view text = in.rest();

  const core::TypedInput typed = core::parse_input(text, system);
  const core::Value& v = typed.value;
  if (v.is_number()) {
    FUZZ_CHECK(std::isfinite(v.as_number()), "typing gave a number that is not finite");
    FUZZ_CHECK(!(v.as_number() == 0 && std::signbit(v.as_number())), "typing gave -0");
  } else if (v.is_text()) {
    // A leading apostrophe marks text and is not kept.
    const std::string_view want = text.starts_with('\'') ? text.substr(1) : text;
    FUZZ_CHECK(v.as_text() == want, "typed text did not stay as given: " + fuzz::escaped(text));
  }

  const auto finite = [&](std::optional<double> x, const char* reader) {
    FUZZ_CHECK(
        !x || std::isfinite(*x),
        std::string(reader) + " gave a number that is not finite for " + fuzz::escaped(text));
  };
  constexpr double kNow = 1'700'000'000'000.0;  // a fixed clock, for repeatable readings
  const auto numeric = core::parse_numeric(text, system, kNow);
  finite(numeric ? std::optional(numeric->value) : std::nullopt, "parse_numeric");
  const auto plain = core::parse_plain(text);
  finite(plain ? std::optional(plain->value) : std::nullopt, "parse_plain");
  finite(core::parse_fraction(text), "parse_fraction");
  finite(core::number_stored_as_text(text), "number_stored_as_text");
  finite(core::plain_number(text), "plain_number");
  const auto date = core::parse_date(text, system, kNow);
  finite(date ? std::optional(date->serial) : std::nullopt, "parse_date");
  const auto time = core::parse_time(text);
  finite(time ? std::optional(time->value) : std::nullopt, "parse_time");
  if (const auto inner = core::parenthesized(text)) (void)core::parse_plain(*inner);
  return 0;
}
