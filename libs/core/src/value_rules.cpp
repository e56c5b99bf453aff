#include "tabrix/core/value_rules.hpp"

#include <algorithm>
#include <cmath>

#include "tabrix/core/value_json.hpp"

namespace tabrix::core {

std::vector<FieldBinding> criterion_bindings(const Array& database, std::size_t row) {
  std::vector<FieldBinding> out;
  for (std::size_t c = 0; c < database.cols(); ++c) {
    const Value& head = database.at(0, c);
    if (!head.is_text()) continue;
    std::string_view name = trim_white_space(head.as_text());
    if (name.empty()) continue;
    out.push_back({std::string(name), row < database.rows() ? database.at(row, c) : Value()});
  }
  return out;
}

bool criterion_matches(const Value& result) {
  auto b = result.scalar().to_bool();
  return b.has_value() && *b;
}

std::vector<std::vector<std::string>> delimited_preview(
    std::span<const std::vector<std::string>> rows, std::size_t target_columns,
    const std::function<Value(std::string_view field)>& typed) {
  const std::size_t k = std::min(target_columns, kPreviewColumns);
  const std::size_t n = std::min(rows.size(), kPreviewRows);
  std::vector<std::vector<std::string>> out(n, std::vector<std::string>(k));
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t i = 0; i < k && i < rows[r].size(); ++i) {
      out[r][i] = typed(rows[r][i]).display();
    }
  }
  return out;
}

PlainJson plain_json(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      return std::monostate{};
    case Value::Kind::Number:
      if (!std::isfinite(v.as_number())) return std::monostate{};
      return v.as_number();
    case Value::Kind::Bool:
      return v.as_bool();
    case Value::Kind::Text:
      return std::string(v.as_text());
    case Value::Kind::Error:
      return std::string(error_text(v.as_error()));
    case Value::Kind::Array:
      return v.display();
  }
  return std::monostate{};
}

std::expected<std::vector<bool>, CellError> include_flags(std::span<const Value> values) {
  std::vector<bool> flags;
  flags.reserve(values.size());
  for (const Value& v : values) {
    switch (v.kind()) {
      case Value::Kind::Empty:
        flags.push_back(false);
        break;
      // Unlike the general conversion, FILTER refuses every text, "TRUE" included.
      case Value::Kind::Text:
        return std::unexpected(CellError::Value);
      case Value::Kind::Error:
        return std::unexpected(v.as_error());
      case Value::Kind::Bool:
        flags.push_back(v.as_bool());
        break;
      case Value::Kind::Number:
      case Value::Kind::Array: {
        auto b = v.to_bool();
        if (!b) return std::unexpected(b.error());
        flags.push_back(*b);
        break;
      }
    }
  }
  return flags;
}

void write_spill_entries(JsonWriter& w, std::span<const SpillEntry> entries) {
  w.begin_array();
  for (const auto& [cell, value] : entries) {
    if (w.failed()) break;
    w.begin_array();
    json_write(w, cell);
    json_write(w, value);
    w.end_array();
  }
  w.end_array();
}

}  // namespace tabrix::core
