#include "tabrix/numfmt/format.hpp"

#include <cmath>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/numfmt/digits.hpp"
#include "tabrix/numfmt/render.hpp"

namespace tabrix::numfmt {

using core::CellError;
using core::DateSystem;
using core::Value;

namespace {

// Width in characters of the plain General layout of a number.
constexpr std::uint32_t kGeneralWidth = 11;

bool is_elapsed(const DateField& f) noexcept {
  return f.kind == DateField::ElapsedHours || f.kind == DateField::ElapsedMinutes ||
         f.kind == DateField::ElapsedSeconds;
}

bool is_calendar(const DateField& f) noexcept {
  return f.kind == DateField::Year || f.kind == DateField::Month || f.kind == DateField::Day;
}

bool is_clock(const DateField& f) noexcept {
  switch (f.kind) {
    case DateField::Minute:
    case DateField::Hour:
    case DateField::Second:
    case DateField::SubSecond:
    case DateField::AmPm:
    case DateField::AP:
      return true;
    default:
      return false;
  }
}

// The General layout of a signed number in the plain width, or the overflow text.
void general_text(std::string& out, double x) {
  out.clear();
  if (!append_general_fit(out, kGeneralWidth, x)) out.assign(kOverflowText);
}

void overflow_result(Formatted& out, const Section& s) {
  out.text.assign(kOverflowText);
  out.fill.reset();
  out.fill_at = 0;
  out.color = s.color;
  out.is_number = true;
}

core::Shared<NumberFormat::Inner> shared_general() {
  static const core::Shared<NumberFormat::Inner> inner = [] {
    NumberFormat::Inner in;
    in.general = true;
    return core::Shared<NumberFormat::Inner>::make(std::move(in));
  }();
  return inner;
}

// The text of a text value under the format's text section, if it has one.
const Section* text_section_of(const NumberFormat::Inner& in) noexcept {
  if (in.text_section && *in.text_section < in.sections.size()) {
    return &in.sections[*in.text_section];
  }
  return nullptr;
}

const Value* first_scalar(const Value& v) noexcept {
  const Value* p = &v;
  while (p->is_array()) {
    const auto& data = p->as_array().data();
    if (data.empty()) return nullptr;
    p = &data.front();
  }
  return p;
}

}  // namespace

std::string_view format_kind_name(FormatKind k) noexcept {
  static constexpr std::string_view kNames[] = {
      "General",    "Number",   "Currency",   "Accounting", "Date",    "Time",
      "Percentage", "Fraction", "Scientific", "Text",       "Special", "Custom",
  };
  return kNames[static_cast<std::size_t>(k)];
}

NumberFormat::NumberFormat() : inner_(shared_general()) {}

NumberFormat NumberFormat::parse(std::string_view code) {
  Inner in;
  in.code.assign(code);
  const std::string_view t = core::trim_white_space(code);
  if (t.empty() || core::ascii_iequals(t, "General") || t == "checkbox" ||
      core::utf8_char_count(code) > 255) {
    in.general = true;
    return NumberFormat(core::Shared<Inner>::make(std::move(in)));
  }
  in.sections = parse_sections(code);
  const std::size_t n = in.sections.size();
  if (n == 4) {
    in.text_section = 3;
    in.numeric_sections = 3;
  } else if (in.sections.back().kind == SectionKind::Text) {
    in.text_section = n - 1;
    in.numeric_sections = static_cast<std::uint32_t>(n - 1);
  } else {
    in.numeric_sections = static_cast<std::uint32_t>(n);
  }
  return NumberFormat(core::Shared<Inner>::make(std::move(in)));
}

std::optional<NumberFormat::Selected> NumberFormat::select(double x) const noexcept {
  const Inner& in = *inner_;
  const std::uint32_t n = in.numeric_sections;
  if (n == 0) return std::nullopt;
  const Section& s0 = in.sections[0];
  const auto satisfies = [x](const Section& s) { return s.condition && s.condition->holds(x); };
  if (n == 1) {
    if (!s0.condition || satisfies(s0)) return Selected{&s0, false};
    return std::nullopt;
  }
  const Section& s1 = in.sections[1];
  if (!s0.condition && !s1.condition) {
    if (x < 0) return Selected{&s1, true};
    if (x == 0 && n == 3) return Selected{&in.sections[2], false};
    return Selected{&s0, false};
  }
  // Once conditions are involved no minus is added, whichever section is chosen.
  if (!s0.condition) return Selected{satisfies(s1) ? &s1 : &s0, true};
  if (satisfies(s0)) return Selected{&s0, true};
  if (!s1.condition || satisfies(s1)) return Selected{&s1, true};
  if (n == 3) return Selected{&in.sections[2], true};
  return std::nullopt;
}

bool NumberFormat::format_number(double x, DateSystem system, Formatted& out) const {
  out.fill.reset();
  out.fill_at = 0;
  out.color.reset();
  out.is_number = true;

  const auto chosen = inner_->general ? std::nullopt : select(x);
  if (!chosen) {
    general_text(out.text, x);
    return false;
  }
  const Section& s = *chosen->section;
  const bool minus = x < 0 && !chosen->carries_sign;
  const double magnitude = std::fabs(x);

  // Renderers write into a SectionText; lend it our text buffer so that a caller rendering
  // many numbers keeps one allocation.
  SectionText st;
  st.text.swap(out.text);
  bool add_sign = false;
  switch (s.kind) {
    case SectionKind::Number:
      render_number(s, magnitude, st);
      add_sign = minus;
      break;
    case SectionKind::General:
      st = render_general(s, minus ? kGeneralWidth - 1 : kGeneralWidth, magnitude);
      add_sign = minus;
      break;
    case SectionKind::Text: {
      char general[kGeneralFitMaxLength];
      const auto len = write_general_fit(general, kGeneralWidth, x);
      st = render_text(s, std::string_view(general, len.value_or(0)));
      break;
    }
    case SectionKind::DateTime:
      if (minus || !render_date(s, system, magnitude, st)) {
        out.text.swap(st.text);
        overflow_result(out, s);
        return true;
      }
      break;
  }
  if (add_sign && !st.is_zero) {
    st.text.insert(st.text.begin(), '-');
    if (st.fill) ++st.fill_at;
  }
  out.text.swap(st.text);
  out.fill = st.fill;
  out.fill_at = st.fill ? st.fill_at : 0;
  out.color = s.color;
  return false;
}

std::pair<Formatted, bool> NumberFormat::format_number(double x, DateSystem system) const {
  std::pair<Formatted, bool> result;
  result.second = format_number(x, system, result.first);
  return result;
}

FormatKind NumberFormat::kind() const noexcept {
  const Inner& in = *inner_;
  if (in.general) return FormatKind::General;
  if (in.numeric_sections == 0 && in.text_section) return FormatKind::Text;
  const std::string_view code = in.code;
  if (code == "00000" || code == "00000-0000" || code == "000-00-0000" ||
      code == "[<=9999999]###-####;(###) ###-####") {
    return FormatKind::Special;
  }
  if (in.sections.empty()) return FormatKind::Custom;
  const Section& s = in.sections.front();
  switch (s.kind) {
    case SectionKind::Number:
      if (s.fraction) return FormatKind::Fraction;
      if (s.exponent) return FormatKind::Scientific;
      if (s.percents > 0) return FormatKind::Percentage;
      if (s.has_digits && s.has_fill) return FormatKind::Accounting;
      if (s.has_digits) return s.currency ? FormatKind::Currency : FormatKind::Number;
      return FormatKind::Custom;
    case SectionKind::DateTime:
      for (const Tok& t : s.tokens) {
        if (t.kind == Tok::DatePart && is_calendar(t.field)) return FormatKind::Date;
      }
      return FormatKind::Time;
    case SectionKind::Text:
      return FormatKind::Text;
    case SectionKind::General:
      return FormatKind::General;
  }
  return FormatKind::Custom;
}

std::optional<DateShape> NumberFormat::date_shape(double x) const noexcept {
  const auto chosen = select(x);
  if (!chosen || chosen->section->kind != SectionKind::DateTime) return std::nullopt;
  DateShape shape;
  for (const Tok& t : chosen->section->tokens) {
    if (t.kind != Tok::DatePart) continue;
    if (is_elapsed(t.field)) return std::nullopt;
    shape.date = shape.date || is_calendar(t.field);
    shape.time = shape.time || is_clock(t.field);
  }
  return shape;
}

Formatted format_value(const Value& value, const NumberFormat& format, DateSystem system) {
  Formatted out;
  const Value* v = first_scalar(value);
  if (!v) return out;
  switch (v->kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Array:
      break;
    case Value::Kind::Number: {
      const double x = v->as_number();
      if (std::isfinite(x)) {
        format.format_number(x, system, out);
      } else {
        out.text.assign(core::error_text(CellError::Num));
      }
      break;
    }
    case Value::Kind::Text:
      if (const Section* s = text_section_of(format.inner())) {
        SectionText st = render_text(*s, v->as_text());
        out.text = std::move(st.text);
        out.fill = st.fill;
        out.fill_at = st.fill ? st.fill_at : 0;
        out.color = s->color;
      } else {
        out.text.assign(v->as_text());
      }
      break;
    case Value::Kind::Bool:
      out.text.assign(v->as_bool() ? "TRUE" : "FALSE");
      break;
    case Value::Kind::Error:
      out.text.assign(core::error_text(v->as_error()));
      break;
  }
  return out;
}

std::expected<std::string, CellError> text_function(const Value& value, std::string_view code,
                                                    DateSystem system) {
  if (code.empty()) return std::string();
  if (core::utf8_char_count(code) > 255) return std::unexpected(CellError::Value);
  const NumberFormat format = parse_cache::get(code);
  const Section* text_section = text_section_of(format.inner());
  const auto through_text_section = [&](std::string_view text) {
    return text_section ? render_text(*text_section, text).text : std::string(text);
  };

  const Value* v = &value;
  if (v->is_array()) {
    const auto& data = v->as_array().data();
    v = data.empty() ? nullptr : &data.front();
    if (v && v->is_array()) return std::unexpected(CellError::Value);
  }

  double x = 0;
  if (v) {
    switch (v->kind()) {
      case Value::Kind::Empty:
      case Value::Kind::Array:
        break;
      case Value::Kind::Number:
        x = v->as_number();
        break;
      case Value::Kind::Text: {
        // The text is read in the date system it will be shown in; reading it in another
        // would shift every date by the distance between the two epochs.
        const auto reading = core::parse_numeric(core::trim_white_space(v->as_text()), system);
        if (!reading) return through_text_section(v->as_text());
        x = reading->value;
        break;
      }
      case Value::Kind::Bool:
        return through_text_section(v->as_bool() ? "TRUE" : "FALSE");
      case Value::Kind::Error:
        return std::unexpected(v->as_error());
    }
  }

  if (!std::isfinite(x)) return std::unexpected(CellError::Num);
  Formatted out;
  if (format.format_number(x, system, out)) return std::unexpected(CellError::Value);
  return std::move(out.text);
}

}  // namespace tabrix::numfmt
