#include "tabrix/model/table_import.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>

#include "tabrix/core/value_rules.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {

namespace {

nlohmann::json tree_of(core::PlainJson plain) {
  return std::visit(
      [](auto&& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return nullptr;
        else
          return std::move(v);
      },
      std::move(plain));
}

}  // namespace

std::expected<void, std::string> import_matrix(const Sheet& sheet, nlohmann::json& out,
                                               std::uint64_t max_cells) {
  const auto used = sheet.used_range();
  if (!used) {
    out = nlohmann::json::array();
    return {};
  }
  const auto cells = used->cell_count();
  if (!cells || *cells > max_cells)
    return std::unexpected(
        fmt::format("The imported data has too many cells: {} rows by {} columns (at most {})",
                    used->row_count(), used->col_count(), max_cells));
  nlohmann::json matrix = nlohmann::json::array();
  matrix.get_ref<nlohmann::json::array_t&>().reserve(used->row_count());
  for (std::uint64_t r = used->start.row; r <= used->end.row; ++r) {
    nlohmann::json& row = matrix.emplace_back(nlohmann::json::array());
    auto& elements = row.get_ref<nlohmann::json::array_t&>();
    elements.reserve(used->col_count());
    for (std::uint64_t c = used->start.col; c <= used->end.col; ++c)
      elements.push_back(tree_of(core::plain_json(
          sheet.value(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)))));
  }
  out = std::move(matrix);
  return {};
}

}  // namespace tabrix::model
