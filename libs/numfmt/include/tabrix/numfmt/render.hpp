#pragma once
// Renderers of one analysed section: digit layouts, dates and times, text and General.
// They write magnitudes only; the caller chooses the section and adds any minus sign.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/numfmt/code.hpp"

namespace tabrix::core {
enum class DateSystem : std::uint8_t;
}

namespace tabrix::numfmt {

// The text one section renders, with the repeat fill a caller laying it out in a known width
// expands at `fill_at` (a byte offset in `text`).
struct SectionText {
  std::string text;
  // The character of the section's first Fill token.
  std::optional<char32_t> fill;
  std::size_t fill_at = 0;
  // Every digit shown is 0, so a negative number gets no minus sign.
  bool is_zero = false;

  friend bool operator==(const SectionText&, const SectionText&) = default;
};

// The magnitude of x under a numeric section: placeholders, grouping, scaling, percent,
// decimals, scientific notation and fractions.
SectionText render_number(const Section& section, double x);
// Same, written over `out` so that a caller rendering many numbers reuses its buffer.
void render_number(const Section& section, double x, SectionText& out);

// A date serial under a date and time section; nothing when the serial cannot be shown
// (not finite, negative, past the end of the calendar, or its rounded day has no date).
std::optional<SectionText> render_date(const Section& section, core::DateSystem system, double x);
// Same, written over `out`; false (and `out` unspecified) when the serial cannot be shown.
bool render_date(const Section& section, core::DateSystem system, double x, SectionText& out);

// A text under a text section: every TextAt repeats the text.
SectionText render_text(const Section& section, std::string_view text);

// A number under a section holding the word General: the General layout of x within `width`
// characters, or a row of "#" where it cannot fit.
SectionText render_general(const Section& section, std::uint32_t width, double x);

}  // namespace tabrix::numfmt
