#include "tabrix/formula/table_ref.hpp"

#include <optional>

#include "formula_utf8.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::formula {

using core::trim_white_space;

namespace {

std::string unexpected(std::string_view shown) {
  return "unexpected `" + std::string(shown) + "` in structured reference";
}

std::optional<StructItem> special_item(std::string_view item) {
  const std::string_view t = trim_white_space(item);
  if (t.empty() || t.front() != '#') return std::nullopt;
  std::string lower(t);
  for (char& c : lower) c = utf8::ascii_lower(c);
  if (lower == "#all") return StructItem::All;
  if (lower == "#data") return StructItem::Data;
  if (lower == "#headers") return StructItem::Headers;
  if (lower == "#totals") return StructItem::Totals;
  if (lower == "#this row") return StructItem::ThisRow;
  return std::nullopt;
}

// A column name with its escapes resolved: a quote makes the next character literal.
std::expected<std::string, std::string> unescape_column(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      if (i + 1 < text.size()) out.push_back(text[++i]);
      continue;
    }
    if (c == '[' || c == ']') return std::unexpected(unexpected(text));
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::expected<StructRef, std::string> parse_struct(std::string_view table, std::string_view inner) {
  StructRef out;
  out.table = std::string(table);
  std::vector<std::string> columns;
  auto add_column = [&](std::string_view text) -> std::optional<std::string> {
    auto col = unescape_column(text);
    if (!col) return std::move(col.error());
    columns.push_back(std::move(*col));
    return std::nullopt;
  };

  const std::string_view t = trim_white_space(inner);
  if (!t.empty() && t.front() == '@') {
    out.specifiers.push_back(StructItem::ThisRow);
    const std::string_view rest = trim_white_space(t.substr(1));
    if (!rest.empty()) {
      std::optional<std::string_view> col = rest;
      if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']') {
        col = rest == "[]" ? std::nullopt
                           : std::optional<std::string_view>(rest.substr(1, rest.size() - 2));
      }
      if (col)
        if (auto err = add_column(*col)) return std::unexpected(std::move(*err));
    }
  } else if (!t.empty() && t.front() == '[') {
    std::vector<std::string_view> items;
    std::string_view between;  // text at depth 0 since the last item ended
    std::size_t between_start = 0;
    std::size_t item_start = 0;
    int depth = 0;
    bool escaped = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const char c = t[i];
      if (escaped) {
        escaped = false;
        continue;
      }
      if (depth == 0) {
        if (c == '[') {
          const std::string_view sep = trim_white_space(t.substr(between_start, i - between_start));
          if (!sep.empty() && sep != "," && sep != ":") return std::unexpected(unexpected(sep));
          depth = 1;
          item_start = i + 1;
        } else if (c == ']') {
          return std::unexpected(unexpected("]"));
        }
        continue;
      }
      if (c == '\'') {
        escaped = true;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (--depth == 0) {
          items.push_back(t.substr(item_start, i - item_start));
          between_start = i + 1;
        }
      }
    }
    if (depth > 0) return std::unexpected(std::string("unclosed `[` in structured reference"));
    between = t.substr(between_start);
    for (const std::string_view item : items) {
      if (const auto s = special_item(item)) {
        out.specifiers.push_back(*s);
      } else if (auto err = add_column(item)) {
        return std::unexpected(std::move(*err));
      }
    }
    const std::string_view trailing = trim_white_space(between);
    if (!trailing.empty()) {
      // [#This Row],Amount: the shorthand of the @Amount form.
      const std::string_view rest =
          trailing.front() == ',' ? trim_white_space(trailing.substr(1)) : "";
      const bool plain = !rest.empty() && rest.find_first_of("#',:[]") == std::string_view::npos;
      if (!plain || out.specifiers.size() != 1 || out.specifiers[0] != StructItem::ThisRow ||
          !columns.empty())
        return std::unexpected(unexpected(trailing));
      columns.emplace_back(rest);
    }
  } else if (const auto s = special_item(t)) {
    out.specifiers.push_back(*s);
  } else if (!t.empty()) {
    if (auto err = add_column(inner)) return std::unexpected(std::move(*err));
  }

  if (columns.size() > 2)
    return std::unexpected(std::string("a structured reference names at most two columns"));
  if (!columns.empty()) out.col_start = std::move(columns[0]);
  if (columns.size() == 2) out.col_end = std::move(columns[1]);
  return out;
}

}  // namespace tabrix::formula
