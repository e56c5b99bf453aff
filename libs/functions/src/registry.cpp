#include "tabrix/functions/registry.hpp"

#include <array>
#include <string>

#include "date_eng_rows.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/functions/info.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/math.hpp"
#include "tabrix/functions/rows.hpp"

namespace tabrix::functions {

using core::CellError;
using core::Value;

std::string_view category_name(Category c) noexcept {
  static constexpr std::array<std::string_view, kCategoryCount> names = {
      "Financial",     "Logical",     "Text",        "DateTime",    "Lookup",
      "MathTrig",      "Statistical", "Engineering", "Information", "Database",
      "Compatibility", "Web",         "Cube",        "AddIn",
  };
  auto i = static_cast<std::size_t>(c);
  return i < names.size() ? names[i] : std::string_view();
}

Value Ctx::external(std::string_view, std::span<const Arg>) {
  return Value::error(CellError::Blocked);
}

Value Ctx::cube(std::string_view, std::span<const Arg>) {
  return Value::error(CellError::NA);
}

std::optional<bool> Ctx::computed_criterion(std::size_t, std::size_t, const core::Array&,
                                            std::size_t) {
  return std::nullopt;
}

bool Ctx::has_lambda() {
  return false;
}

std::optional<Value> Ctx::call_lambda(const Value&) {
  return std::nullopt;
}

namespace registry {
namespace {

void append(std::vector<FunctionSpec>& rows, std::vector<FunctionSpec> list) {
  rows.insert(rows.end(), list.begin(), list.end());
}

Registry build() {
  Registry reg;
  auto& rows = reg.rows;
  rows.reserve(495);
  // The twelve lists in registry order; a row's position follows from it.
  append(rows, math::specs());
  append(rows, stat::specs());
  append(rows, ets::specs());
  append(rows, external::specs());
  append(rows, text::specs());
  append(rows, date_rows());
  append(rows, lookups::specs());
  append(rows, dynamic::specs());
  append(rows, financial::specs());
  append(rows, info::specs());
  append(rows, engineering_rows());
  append(rows, database::specs());

  for (FunctionSpec& row : rows) row.value_kinds = lift::value_args(row.name);

  reg.index.reserve(rows.size());
  // The first row of a name wins; a later namesake stays listed but cannot be found.
  for (std::size_t i = 0; i < rows.size(); ++i) reg.index.try_emplace(rows[i].name, i);
  return reg;
}

}  // namespace

const Registry& REG() {
  // Built exactly once; threads arriving meanwhile wait, later reads take no lock.
  static const Registry reg = build();
  return reg;
}

}  // namespace registry

std::span<const FunctionSpec> rows() {
  return registry::REG().rows;
}

const FunctionSpec* lookup(std::string_view name) {
  std::string key(core::trim_white_space(name));
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  std::string_view rest = key;
  while (rest.size() >= 6 && (rest.starts_with("_XLFN.") || rest.starts_with("_XLWS.")))
    rest.remove_prefix(6);
  const registry::Registry& reg = registry::REG();
  auto it = reg.index.find(rest);
  return it == reg.index.end() ? nullptr : &reg.rows[it->second];
}

std::size_t position(const FunctionSpec& entry) noexcept {
  auto all = rows();
  if (all.empty() || &entry < all.data() || &entry >= all.data() + all.size())
    return static_cast<std::size_t>(-1);
  return static_cast<std::size_t>(&entry - all.data());
}

}  // namespace tabrix::functions
