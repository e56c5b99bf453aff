#pragma once
// What resolving names gives, and the spelling rules around defined names: calls of LAMBDA
// names keep the spelling the name was defined with, and a translated function name is only
// shown where no defined name or table of the document is spelled the same.
//
// The resolving operations themselves are members of `Workbook` (workbook.hpp).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/formula/names.hpp"

namespace tabrix::formula {
class Expr;
}

namespace tabrix::model {

struct DefinedName;
struct Workbook;

// What a name text turned out to be.
enum class NameRefKind : std::uint8_t {
  // No sheet qualifier, or the workbook qualifier "[0]!".
  Unqualified,
  // Qualified by an existing sheet, `sheet`.
  Qualified,
  // Qualified by a sheet that does not exist, or (for a text that must be one name) not a
  // single name at all.
  Invalid,
};

// The outcome of resolving a name text.
template <class Text>
struct BasicNameRef {
  using Kind = NameRefKind;

  Kind kind = Kind::Invalid;
  std::size_t sheet = 0;  // Qualified only
  Text name{};            // the bare name, without qualifier
  // The entry of the workbook's `names` the name denotes; null when it is not defined. Valid
  // while the workbook's name list is unchanged.
  const DefinedName* defined = nullptr;

  bool is_invalid() const noexcept { return kind == Kind::Invalid; }

  friend bool operator==(const BasicNameRef&, const BasicNameRef&) = default;
};

// The bare name views the text that was resolved.
using NameRef = BasicNameRef<std::string_view>;
// The bare name is a copy of its own.
using NameRefOwned = BasicNameRef<std::string>;

// A rectangle on one sheet: corners ordered, whole rows or columns spanning the grid.
struct Area {
  std::size_t sheet = 0;
  core::RangeRef range;

  friend bool operator==(const Area&, const Area&) = default;
};

// Name expansions `Workbook::reference_areas` follows: levels of names within names, and
// expansions in one call, every occurrence counted. They bound names that refer to each
// other in a cycle.
inline constexpr std::size_t kMaxNameLevels = 8;
inline constexpr std::size_t kMaxNameExpansions = 64;

// A name whose formula, after every leading "=" and then any leading white space, begins
// with LAMBDA and an opening parenthesis (ASCII letters in any case, nothing in between).
bool is_lambda_formula(std::string_view formula) noexcept;
bool is_lambda_name(const DefinedName& name) noexcept;

// A node rewrite for `Expr::map`: a function call whose name equals one of `spellings`
// under the ASCII case rule takes the first such spelling; every other node stays.
class SpellCalls {
 public:
  explicit SpellCalls(std::vector<std::string> spellings) : spellings_(std::move(spellings)) {}
  formula::Expr operator()(formula::Expr node) const;
  // The spelling a call of `function` takes, or null when it stays as it is.
  const std::string* spelling_for(std::string_view function) const noexcept;

 private:
  std::vector<std::string> spellings_;
};

inline SpellCalls spell_calls(std::vector<std::string> spellings) {
  return SpellCalls(std::move(spellings));
}

// The name under which the interface shows a canonical worksheet function: translated in the
// translated formula language, unless the open document has a defined name (seen from its
// active sheet) or a table spelled like the translation, in which case the canonical name;
// the canonical name too when no document is open. Views static data or `canonical`.
std::string_view function_display_name(const Workbook* workbook, formula::FormulaLocale language,
                                       std::string_view canonical) noexcept;
// The same for a list of canonical names, in order.
std::vector<std::string_view> function_display_names(const Workbook* workbook,
                                                     formula::FormulaLocale language,
                                                     std::span<const std::string_view> canonical);

}  // namespace tabrix::model
