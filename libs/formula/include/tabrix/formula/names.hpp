#pragma once
// Names as the formula language compares them, and the localized spellings of function
// names and booleans that formula input may use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix::formula {

// The spelling formulas are typed and shown in; stored formulas are always `En`.
enum class FormulaLocale : std::uint8_t { En, Es };

// "En" or "Es".
std::string_view locale_name(FormulaLocale locale) noexcept;

// The localized name of a canonical function or boolean name (ASCII case ignored), or the
// name unchanged when the locale has none. The result views static data or `name`.
std::string_view function_name(FormulaLocale locale, std::string_view name) noexcept;
// The canonical name of a localized name (ASCII case ignored), or the name unchanged.
std::string_view canonical_name(FormulaLocale locale, std::string_view name) noexcept;

// VERDADERO and FALSO in any ASCII case; nothing for every other word.
std::optional<bool> boolean_alias(std::string_view text) noexcept;

// Name equality of the formula language: ASCII names ignore ASCII case; other names compare
// after Unicode lower-case mapping (so Ärger matches ÄRGER, but Straße not STRASSE).
bool same_name(std::string_view a, std::string_view b);

// Every character replaced by its Unicode lower-case mapping, without context rules.
std::string fold_name(std::string_view name);

}  // namespace tabrix::formula
