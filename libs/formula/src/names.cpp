#include "tabrix/formula/names.hpp"

#include <unicode/uchar.h>

#include <array>

#include "formula_utf8.hpp"

namespace tabrix::formula {

namespace utf8 {

bool is_alphabetic(char32_t c) noexcept {
  if (c < 0x80) return is_ascii_alpha(c);
  return u_isUAlphabetic(static_cast<UChar32>(c)) != 0;
}

bool is_numeric(char32_t c) noexcept {
  if (c < 0x80) return is_ascii_digit(c);
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) !=
         0;
}

}  // namespace utf8

namespace {

struct NamePair {
  std::string_view canonical;
  std::string_view spanish;
};

constexpr std::array<NamePair, 15> kSpanish{{
    {"SUM", "SUMA"},
    {"AVERAGE", "PROMEDIO"},
    {"IF", "SI"},
    {"COUNT", "CONTAR"},
    {"SUMIF", "SUMAR.SI"},
    {"COUNTIF", "CONTAR.SI"},
    {"VLOOKUP", "BUSCARV"},
    {"TODAY", "HOY"},
    {"NPV", "VNA"},
    {"IRR", "TIR"},
    {"PMT", "PAGO"},
    {"PV", "VA"},
    {"FV", "VF"},
    {"TRUE", "VERDADERO"},
    {"FALSE", "FALSO"},
}};

bool is_ascii(std::string_view s) noexcept {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string_view locale_name(FormulaLocale locale) noexcept {
  return locale == FormulaLocale::Es ? "Es" : "En";
}

std::string_view function_name(FormulaLocale locale, std::string_view name) noexcept {
  if (locale != FormulaLocale::Es || name.size() > 15) return name;
  for (const auto& p : kSpanish)
    if (utf8::ascii_iequal(p.canonical, name)) return p.spanish;
  return name;
}

std::string_view canonical_name(FormulaLocale locale, std::string_view name) noexcept {
  if (locale != FormulaLocale::Es) return name;
  for (const auto& p : kSpanish)
    if (utf8::ascii_iequal(p.spanish, name)) return p.canonical;
  return name;
}

std::optional<bool> boolean_alias(std::string_view text) noexcept {
  if (utf8::ascii_iequal(text, "VERDADERO")) return true;
  if (utf8::ascii_iequal(text, "FALSO")) return false;
  return std::nullopt;
}

std::string fold_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto d = utf8::decode(name, i);
    if (d.cp == 0xFFFD && d.len == 1 && static_cast<unsigned char>(name[i]) >= 0x80) {
      out.push_back(name[i]);  // keep malformed bytes as they are
    } else {
      utf8::append_lower(out, d.cp);
    }
    i += d.len;
  }
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  if (is_ascii(a) && is_ascii(b)) return utf8::ascii_iequal(a, b);
  if (a == b) return true;
  return fold_name(a) == fold_name(b);
}

}  // namespace tabrix::formula
