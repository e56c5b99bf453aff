#pragma once
// The grammar of number-format codes: a code splits into at most four sections, each section
// into tokens, and each token list is analysed into the record the renderers work from.
//
// Reading is lenient: no code is refused. A character with no special meaning is literal
// text, an unknown bracket is ignored, and a marker standing where it has no role becomes the
// literal text it was written with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::numfmt {

// One date or time field of a date section.
struct DateField {
  enum Kind : std::uint8_t {
    Year,
    Month,
    Minute,
    Day,
    Hour,
    Second,
    SubSecond,
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds,
    AmPm,
    AP,
  };

  Kind kind = Year;
  // Letters (or fractional-second zeros) written, 1 to 255; 0 for AmPm and AP.
  std::uint8_t count = 0;
  // AP only: the two letters exactly as written ('A' or 'a', 'P' or 'p').
  char a = 0;
  char p = 0;

  static constexpr DateField counted(Kind k, std::uint8_t n) noexcept { return {k, n, 0, 0}; }
  static constexpr DateField am_pm() noexcept { return {AmPm, 0, 0, 0}; }
  static constexpr DateField ap(char a_letter, char p_letter) noexcept {
    return {AP, 0, a_letter, p_letter};
  }

  // The kinds that carry a count (all but AmPm and AP).
  constexpr bool has_count() const noexcept { return kind <= ElapsedSeconds; }

  // Counted kinds compare by count, AP by its letters; AmPm fields are always equal.
  friend constexpr bool operator==(const DateField& x, const DateField& y) noexcept {
    if (x.kind != y.kind) return false;
    if (x.has_count()) return x.count == y.count;
    if (x.kind == AP) return x.a == y.a && x.p == y.p;
    return true;
  }
};

// Comparison of a section condition.
enum class CondOp : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

struct Condition {
  CondOp op = CondOp::Eq;
  double threshold = 0;

  // Ordinary floating-point comparison: a NaN satisfies only Ne.
  constexpr bool holds(double x) const noexcept {
    switch (op) {
      case CondOp::Eq:
        return x == threshold;
      case CondOp::Ne:
        return x != threshold;
      case CondOp::Lt:
        return x < threshold;
      case CondOp::Le:
        return x <= threshold;
      case CondOp::Gt:
        return x > threshold;
      case CondOp::Ge:
        return x >= threshold;
    }
    return false;
  }

  friend constexpr bool operator==(const Condition&, const Condition&) = default;
};

// The colour a section asks for.
struct FmtColor {
  enum Kind : std::uint8_t { Black, Blue, Cyan, Green, Magenta, Red, White, Yellow, Indexed };

  Kind kind = Black;
  // Indexed only: 1 to 56.
  std::uint8_t index = 0;

  static constexpr FmtColor named(Kind k) noexcept { return {k, 0}; }
  static constexpr FmtColor indexed(std::uint8_t n) noexcept { return {Indexed, n}; }

  friend constexpr bool operator==(const FmtColor&, const FmtColor&) = default;
};

// One token of a section. The kinds share one record; only the fields of its kind matter.
struct Tok {
  enum Kind : std::uint8_t {
    Literal,  // text
    Digit,    // digit: '0', '#' or '?'
    Point,
    Comma,
    Percent,
    Exponent,  // upper (E, not e), plus (+, not -)
    Slash,
    Denominator,  // text: decimal digits, the first one 1 to 9
    Fill,         // fill: the character to repeat
    TextAt,
    General,
    DatePart,  // field
  };

  Kind kind = Literal;
  char digit = 0;
  bool upper = false;
  bool plus = false;
  char32_t fill = 0;
  DateField field{};
  std::string text;

  static Tok literal(std::string_view s) { return with_text(Literal, s); }
  static Tok denominator(std::string_view s) { return with_text(Denominator, s); }
  static Tok placeholder(char c) noexcept {
    Tok t = of(Digit);
    t.digit = c;
    return t;
  }
  static Tok exponent(bool is_upper, bool is_plus) noexcept {
    Tok t = of(Exponent);
    t.upper = is_upper;
    t.plus = is_plus;
    return t;
  }
  static Tok fill_with(char32_t c) noexcept {
    Tok t = of(Fill);
    t.fill = c;
    return t;
  }
  static Tok date_part(DateField f) noexcept {
    Tok t = of(DatePart);
    t.field = f;
    return t;
  }
  // Kinds without payload: Point, Comma, Percent, Slash, TextAt, General.
  static Tok of(Kind k) noexcept {
    Tok t;
    t.kind = k;
    return t;
  }

  // The text the token stands for when shown literally: a Literal or Denominator its text,
  // a Digit its character, Point ".", Comma ",", Percent "%", Exponent "E+"/"E-"/"e+"/"e-",
  // Slash "/"; Fill, TextAt, General and DatePart nothing. The view lives as long as the
  // token (static storage for the fixed texts).
  std::string_view literal_text() const noexcept;

  // Same kind and same payload of that kind.
  friend bool operator==(const Tok& x, const Tok& y) noexcept;

 private:
  static Tok with_text(Kind k, std::string_view s) {
    Tok t;
    t.kind = k;
    t.text.assign(s);
    return t;
  }
};

// Result of `tokenize` for one section text.
struct Raw {
  std::vector<Tok> tokens;
  std::optional<Condition> condition;
  std::optional<FmtColor> color;
  // The text holds a currency symbol or a non-empty currency tag.
  bool currency = false;
};

enum class SectionKind : std::uint8_t { Number, DateTime, Text, General };

// An analysed section. What it guarantees to the renderers:
// - no Literal is empty and no two Literals stand next to each other;
// - no Comma is left (each was accepted and removed, or became the literal ",");
// - Number: only Literal, Digit, Point, Percent, Exponent, Slash, Denominator, Fill, TextAt;
//   at most one Point, one Exponent and one Slash; a Denominator only right after the Slash;
//   no Point when `fraction` is set and none after the Exponent;
// - DateTime: only Literal, Fill, DatePart; Text: only Literal, Fill, TextAt;
//   General: only Literal, Fill, General;
// - outside Number sections `thousands`, `exponent`, `fraction`, `has_digits` are false and
//   the counts are 0.
struct Section {
  std::vector<Tok> tokens;
  std::optional<Condition> condition;
  std::uint32_t scale_commas = 0;  // each divides the number by 1000
  std::uint32_t percents = 0;
  std::optional<FmtColor> color;
  bool thousands = false;
  bool has_at = false;
  bool has_digits = false;
  bool exponent = false;
  bool fraction = false;
  bool currency = false;
  bool has_fill = false;
  SectionKind kind = SectionKind::Number;
};

// Splits a code at the semicolons that are not quoted, escaped or bracketed, and tokenizes
// and analyses each part: one to four sections in code order. Text after a fourth section is
// ignored; an empty code gives one empty section.
std::vector<Section> parse_sections(std::string_view code);

// Tokens, condition, colour and currency flag of one section text.
Raw tokenize(std::string_view section);

// Kind, roles of commas, points, exponents and slashes, and the renderers' counts and flags.
Section analyze(Raw raw);

// Appends literal text, merging with a trailing Literal; an empty text changes nothing.
void push_lit(std::vector<Tok>& tokens, std::string_view text);

}  // namespace tabrix::numfmt
