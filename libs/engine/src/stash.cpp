#include "tabrix/engine/cmd/stash.hpp"

#include <nlohmann/json.hpp>

#include "tabrix/core/ascii.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::stash {
namespace {

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string_view> strip_prefix_ci(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return std::nullopt;
  if (name.size() > prefix.size() && is_continuation(name[prefix.size()])) return std::nullopt;
  if (!core::ascii_iequals(name.substr(0, prefix.size()), prefix)) return std::nullopt;
  return name.substr(prefix.size());
}

ParsedName parse_name(std::string_view name) {
  if (auto rest = strip_prefix_ci(name, "_tx_")) {
    const std::size_t last = rest->rfind('_');
    if (last == std::string_view::npos) return NotData{};
    const std::string_view key = rest->substr(0, last);
    const std::string_view digits = rest->substr(last + 1);
    if (key.empty() || digits.empty() || digits.size() > 9 || !all_digits(digits) ||
        (digits.size() > 1 && digits[0] == '0'))
      return NotData{};
    std::uint32_t number = 0;
    for (char c : digits) number = number * 10 + static_cast<std::uint32_t>(c - '0');
    return Chunk{std::string(key), number};
  }
  if (auto rest = strip_prefix_ci(name, "_pv_"); rest && !rest->empty())
    return WholeItem{std::string(*rest)};
  return NotData{};
}

bool is_program_data(std::string_view name) {
  return !std::holds_alternative<NotData>(parse_name(name));
}

bool holds_item(const model::Workbook& wb, std::string_view name) {
  for (const model::DefinedName& n : wb.names) {
    if (n.scope || n.name.size() != name.size() || !core::ascii_iequals(n.name, name)) continue;
    const ParsedName parsed = parse_name(n.name);
    if (std::holds_alternative<WholeItem>(parsed)) return true;
    if (std::holds_alternative<Chunk>(parsed) && n.hidden) return true;
  }
  return false;
}

nlohmann::json get(const model::Workbook& wb, std::string_view item) {
  for (const model::DefinedName& n : wb.names) {
    if (n.scope || n.name != item) continue;
    const std::string& f = n.formula;
    if (f.size() < 2 || f.front() != '"' || f.back() != '"') return nlohmann::json::object();
    std::string text;
    text.reserve(f.size());
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
      text += f[i];
      if (f[i] == '"' && i + 2 < f.size() && f[i + 1] == '"') ++i;
    }
    nlohmann::json v = nlohmann::json::parse(text, nullptr, false);
    return v.is_discarded() ? nlohmann::json::object() : v;
  }
  return nlohmann::json::object();
}

void set(model::Workbook& wb, std::string_view item, const nlohmann::json& value) {
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string formula = "\"";
  formula.reserve(text.size() + 2);
  for (char c : text) {
    formula += c;
    if (c == '"') formula += '"';
  }
  formula += '"';
  for (model::DefinedName& n : wb.names)
    if (!n.scope && n.name == item) {
      n.formula = std::move(formula);
      n.hidden = true;
      return;
    }
  model::DefinedName n;
  n.name = std::string(item);
  n.formula = std::move(formula);
  n.hidden = true;
  wb.names.push_back(std::move(n));
}

}  // namespace tabrix::engine::cmd::stash
