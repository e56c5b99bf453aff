#pragma once
// Parsed number formats: choosing the section for a number, the display text of numbers and
// cell values, classification, the TEXT worksheet function and the per-thread cache of
// parsed codes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/date.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/numfmt/code.hpp"

namespace tabrix::core {
class Value;
enum class CellError : std::uint8_t;
}  // namespace tabrix::core

namespace tabrix::numfmt {

// Classification of a format; the names are also its printed form.
enum class FormatKind : std::uint8_t {
  General,
  Number,
  Currency,
  Accounting,
  Date,
  Time,
  Percentage,
  Fraction,
  Scientific,
  Text,
  Special,
  Custom,
};

// "General", "Number", ... "Custom".
std::string_view format_kind_name(FormatKind k) noexcept;

// Display text of a value under a format.
struct Formatted {
  std::string text;
  // A caller laying the text out in a known width repeats this character at `fill_at` (a
  // byte offset in `text`) to take up the free space.
  std::optional<char32_t> fill;
  std::size_t fill_at = 0;
  std::optional<FmtColor> color;
  // The value was a finite number formatted through the code.
  bool is_number = false;
};

// Which parts of a date a section shows.
struct DateShape {
  bool date = false;
  bool time = false;

  friend constexpr bool operator==(const DateShape&, const DateShape&) = default;
};

// The text a number shows when its date section cannot show it, or General cannot fit.
inline constexpr std::string_view kOverflowText = "########";

// A parsed format code: an immutable record behind a shared handle, cheap to copy and safe
// to hand to other threads.
class NumberFormat {
 public:
  struct Inner {
    // Index into `sections` of the section for text values.
    std::optional<std::size_t> text_section;
    // The code exactly as given, untrimmed.
    std::string code;
    // At most four; none for the General form.
    std::vector<Section> sections;
    // How many leading sections serve numbers, 0 to 3.
    std::uint32_t numeric_sections = 0;
    // No sections: numbers show in General.
    bool general = false;
  };

  // The section chosen for a number. `carries_sign`: the choice accounts for the sign, so no
  // minus is added.
  struct Selected {
    const Section* section;
    bool carries_sign;
  };

  // The General form with an empty code.
  NumberFormat();

  // Never fails: the worst a code can give is the General form or sections of literal text.
  static NumberFormat parse(std::string_view code);

  std::optional<Selected> select(double x) const noexcept;

  // Display text of a finite number. The flag is true when a date section cannot show it
  // (the text is then kOverflowText).
  std::pair<Formatted, bool> format_number(double x, core::DateSystem system) const;
  // The same written over `out`, whose text buffer is reused: the form for rendering many
  // numbers. Returns the overflow flag.
  bool format_number(double x, core::DateSystem system, Formatted& out) const;

  FormatKind kind() const noexcept;

  // Date and time parts shown for x; nothing unless x takes a date section that shows no
  // elapsed time.
  std::optional<DateShape> date_shape(double x) const noexcept;

  const Inner& inner() const noexcept { return *inner_; }
  std::string_view code() const noexcept { return inner_->code; }
  bool is_general() const noexcept { return inner_->general; }

 private:
  explicit NumberFormat(core::Shared<Inner> inner) noexcept : inner_(std::move(inner)) {}

  core::Shared<Inner> inner_;
};

// Display text of any cell value. Never fails.
Formatted format_value(const core::Value& value, const NumberFormat& format,
                       core::DateSystem system);

// The TEXT worksheet function: the value shown under a code given as text. A text that reads
// as a number is read in `system`, the same date system it is shown in.
std::expected<std::string, core::CellError> text_function(const core::Value& value,
                                                          std::string_view code,
                                                          core::DateSystem system);

namespace parse_cache {

// The format of a code, parsed at most once per thread while it stays cached. The cache
// holds up to 64 codes and is emptied whole when full; codes over 256 bytes bypass it.
NumberFormat get(std::string_view code);

}  // namespace parse_cache

}  // namespace tabrix::numfmt
