// Format Cells: a partial style in the style's JSON form merged into each target's style,
// with explicit range borders in the same undo step. The patch is converted and its colours
// checked once; the merge then runs once per distinct old style id (and per rich-text run),
// never per cell.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "format_internal.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/color_json.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_json.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::format {
namespace {

constexpr std::string_view kCommand = "home.formatCells";

// The places of a patch that hold a colour, in the order they are checked.
constexpr std::array<std::array<std::string_view, 3>, 9> kColorPaths{{
    {"font", "color", ""},
    {"fill", "fg", ""},
    {"fill", "bg", ""},
    {"borders", "left", "color"},
    {"borders", "right", "color"},
    {"borders", "top", "color"},
    {"borders", "bottom", "color"},
    {"borders", "diag_up", "color"},
    {"borders", "diag_down", "color"},
}};

std::string path_text(const std::array<std::string_view, 3>& path) {
  std::string out;
  for (std::string_view key : path)
    if (!key.empty()) out += fmt::format("/{}", key);
  return out;
}

// The value at a path of nested objects, or null when any step is missing.
template <class J>
J* at_path(J& root, const std::array<std::string_view, 3>& path) {
  J* node = &root;
  for (std::string_view key : path) {
    if (key.empty()) break;
    if (!node->is_object()) return nullptr;
    auto it = node->find(key);
    if (it == node->end()) return nullptr;
    node = &*it;
  }
  return node;
}

// Nesting of objects and arrays, counted without recursion.
std::size_t depth_of(const Json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> stack{{&value, 1}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const Json& child : *node) stack.emplace_back(&child, depth + 1);
  }
  return deepest;
}

std::string snake_key(const std::string& key) {
  if (key.empty() || key[0] < 'a' || key[0] > 'z') return key;
  std::string out;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// A style patch as its cells receive it: keys converted, the fill shorthand expanded and
// every colour place normalised to the model's form.
std::expected<Json, EngineError> normalised_patch(const Json& style) {
  // The conversion and the merge recurse once per level; the style reader refuses deeper
  // values anyway.
  if (depth_of(style) > core::kJsonMaxDepth)
    return std::unexpected(bad(kCommand, "recursion limit exceeded"));
  Json patch = snake_case_keys(style);
  if (patch.is_object()) {
    if (auto fill = patch.find("fill"); fill != patch.end()) {
      const bool shorthand =
          fill->is_string() || (fill->is_object() && fill->size() == 1 && fill->contains("color"));
      if (fill->is_object() && fill->contains("color") && fill->size() > 1)
        return std::unexpected(bad(kCommand,
                                   "style.fill: use {color:hex} alone or native {pattern,fg,bg}; "
                                   "do not mix the two forms"));
      if (shorthand) {
        auto color = style_color(fill->is_string() ? *fill : (*fill)["color"], "/fill");
        if (!color) return std::unexpected(color.error());
        model::Style filled;
        model::set_fill_color(filled, *color);
        Json written;
        model::to_json(written, filled.fill);
        *fill = std::move(written);
        if (!patch.contains("gradient")) patch["gradient"] = nullptr;
      }
    }
  }
  // Sizes outside what the size commands accept would reach files and the row fitting.
  if (const Json* size = at_path(patch, {"font", "size", ""}); size && size->is_number()) {
    const double points = size->get<double>();
    if (!(points >= 1 && points <= 409))
      return std::unexpected(EngineError::message("The number must be between 1 and 409."));
  }
  for (const auto& path : kColorPaths)
    if (Json* place = at_path(patch, path)) {
      auto color = style_color(*place, path_text(path));
      if (!color) return std::unexpected(color.error());
      Json written;
      model::to_json(written, *color);
      *place = std::move(written);
    }
  return patch;
}

// The style with the patch merged in, or none when the result does not read as a style.
std::expected<model::Style, std::string> patched(const model::Style& style, const Json& patch) {
  Json tree;
  if (auto ok = model::style_to_json_tree(style, tree); !ok) return std::unexpected(ok.error());
  return model::style_from_json_tree(merge_format_style(std::move(tree), patch));
}

}  // namespace

Json snake_case_keys(const Json& value) {
  if (!value.is_object()) return value;
  Json out = Json::object();
  // Keys come in byte order, so of two that meet the later one is written last and stays.
  for (auto it = value.begin(); it != value.end(); ++it)
    out[snake_key(it.key())] = snake_case_keys(it.value());
  return out;
}

Json merge_json(Json base, const Json& patch) {
  if (!base.is_object() || !patch.is_object()) return patch;
  for (auto it = patch.begin(); it != patch.end(); ++it) {
    Json taken;
    if (auto found = base.find(it.key()); found != base.end()) {
      taken = std::move(*found);
      base.erase(found);
    }
    base[it.key()] = merge_json(std::move(taken), it.value());
  }
  return base;
}

Json merge_format_style(Json style, const Json& patch) {
  for (const auto& path : kColorPaths) {
    if (!at_path(patch, path)) continue;
    if (Json* old = at_path(style, path)) *old = nullptr;
  }
  return merge_json(std::move(style), patch);
}

Result format_cells(Session& session, const Json& params) {
  const Json* style = member(params, "style");
  if (!style) {
    session.ui_requests.push_back(UiRequest{"formatCells", std::nullopt, Json::object()});
    return Json(nullptr);
  }
  auto patch = normalised_patch(*style);
  if (!patch) return std::unexpected(patch.error());
  auto edges = range_borders::parse(member(params, "rangeBorders"));
  if (!edges) return std::unexpected(edges.error());
  // The patch is proven on the active cell before anything changes.
  auto active = active_style(session);
  if (!active) return std::unexpected(active.error());
  if (auto proof = patched(*active, *patch); !proof)
    return std::unexpected(bad(kCommand, std::move(proof.error())));

  const Json& normalised = *patch;
  const auto edit = [&](Session& s) {
    return restyle(s, params, [&](model::Style& st) {
      // A cell the patch cannot complete (a partial gradient where it has none) keeps its
      // style; the active cell has already shown the patch itself is sound.
      if (auto result = patched(st, normalised)) st = std::move(*result);
    });
  };
  if (edges->empty()) return edit(session);
  return session.grouped("Format Cells", [&](Session& s) -> Result {
    if (auto ok = range_borders::validate(s, params); !ok) return std::unexpected(ok.error());
    if (auto ok = edit(s); !ok) return ok;
    return range_borders::apply(s, params, *edges);
  });
}

// --- Range borders ----------------------------------------------------------------------------

namespace range_borders {
namespace {

constexpr std::string_view kEdges[] = {"top",          "bottom",           "left",
                                       "right",        "insideHorizontal", "insideVertical",
                                       "diagonalDown", "diagonalUp"};

// How the style reader names a value it did not expect.
std::string unexpected_name(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return fmt::format("string \"{}\"", v.get_ref<const std::string&>());
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", v.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", v.dump());
    case Json::value_t::null:
      return "null";
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

EngineError refused(std::string message) {
  return bad(kCommand, std::move(message));
}

std::expected<model::BorderStyle, EngineError> line_style(const Json& v) {
  if (v.is_string()) {
    const auto names = model::border_style_names();
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == v.get_ref<const std::string&>()) return static_cast<model::BorderStyle>(i);
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i)
      expected += fmt::format("{}`{}`", i ? ", " : "", names[i]);
    return std::unexpected(refused(fmt::format("unknown variant `{}`, expected one of {}",
                                               v.get_ref<const std::string&>(), expected)));
  }
  if (v.is_object()) {
    auto read = model::record_from_tree<model::BorderStyle>(v);
    if (!read) return std::unexpected(refused(read.error()));
    return *read;
  }
  return std::unexpected(
      refused(fmt::format("invalid type: {}, expected string or map", unexpected_name(v))));
}

std::expected<std::optional<model::Color>, EngineError> line_color(const Json& v) {
  if (v.is_null()) return std::nullopt;
  auto read = model::record_from_tree<model::Color>(v);
  if (!read) return std::unexpected(refused(read.error()));
  return *read;
}

std::expected<LineEdit, EngineError> line_edit(const Json& v) {
  LineEdit out;
  if (v.is_array()) {
    if (v.size() < 2)
      return std::unexpected(refused(
          fmt::format("invalid length {}, expected struct LineEdit with 2 elements", v.size())));
    if (v.size() > 2)
      return std::unexpected(
          refused(fmt::format("invalid length {}, expected fewer elements in array", v.size())));
    auto style = line_style(v[0]);
    if (!style) return std::unexpected(style.error());
    auto color = line_color(v[1]);
    if (!color) return std::unexpected(color.error());
    return LineEdit{*style, *color};
  }
  if (!v.is_object())
    return std::unexpected(
        refused(fmt::format("invalid type: {}, expected struct LineEdit", unexpected_name(v))));
  bool has_style = false;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it.key() == "style") {
      auto style = line_style(it.value());
      if (!style) return std::unexpected(style.error());
      out.style = *style;
      has_style = true;
    } else if (it.key() == "color") {
      auto color = line_color(it.value());
      if (!color) return std::unexpected(color.error());
      out.color = *color;
    } else {
      return std::unexpected(
          refused(fmt::format("unknown field `{}`, expected `style` or `color`", it.key())));
    }
  }
  if (!has_style) return std::unexpected(refused("missing field `style`"));
  return out;
}

}  // namespace

std::expected<Edges, EngineError> parse(const Json* value) {
  Edges out;
  if (!value) return out;
  if (!value->is_object()) return std::unexpected(refused("rangeBorders must be an object"));
  if (value->size() > std::size(kEdges))
    return std::unexpected(refused("unknown range border edge"));
  for (auto it = value->begin(); it != value->end(); ++it)
    if (std::find(std::begin(kEdges), std::end(kEdges), it.key()) == std::end(kEdges))
      return std::unexpected(refused("unknown range border edge"));
  Json edges = *value;
  for (auto it = edges.begin(); it != edges.end(); ++it)
    if (it.value().is_object() && it.value().contains("color")) {
      Json& color = it.value()["color"];
      auto read = strict_color(color, fmt::format("rangeBorders.{}.color", it.key()));
      if (!read) return std::unexpected(read.error());
      Json written;
      model::to_json(written, *read);
      color = std::move(written);
    }
  for (auto it = edges.begin(); it != edges.end(); ++it) {
    auto edit = line_edit(it.value());
    if (!edit) return std::unexpected(edit.error());
    out.emplace(it.key(), *edit);
  }
  return out;
}

std::expected<void, EngineError> validate(const Session& session, const Json& params) {
  auto ranges = target_ranges(session, params);
  if (!ranges) return std::unexpected(ranges.error());
  std::uint64_t total = 0;
  for (const core::RangeRef& r : *ranges) {
    const std::uint64_t count = r.cell_count().value_or(UINT64_MAX);
    total = count > UINT64_MAX - total ? UINT64_MAX : total + count;
  }
  if (total > kMaxPositions)
    return std::unexpected(refused("selection too large for range borders"));
  return {};
}

Result apply(Session& session, const Json& params, const Edges& edges) {
  if (edges.empty()) return Json(nullptr);
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  auto ranges = target_ranges(session, params);
  if (!ranges) return std::unexpected(ranges.error());
  std::map<std::string, model::EdgeSetting, std::less<>> settings;
  for (const auto& [name, edit] : edges)
    settings.emplace(name, model::EdgeSetting{edit.color, edit.style});
  const auto removes = [&](std::string_view edge) {
    auto it = edges.find(edge);
    return it != edges.end() && it->second.style == model::BorderStyle::None;
  };
  const bool clear_above = removes("top"), clear_below = removes("bottom");
  const bool clear_left = removes("left"), clear_right = removes("right");
  auto out = tx::edit(session, [&](Ctx& ctx) -> Result {
    auto target = ctx.sheet_mut(*sheet);
    if (!target) return std::unexpected(target.error());
    model::Sheet& sh = **target;
    std::unordered_map<std::uint64_t, std::uint32_t> memo;
    LineClearer clear(ctx.wb.styles, sh);
    for (const core::RangeRef& r : *ranges)
      for (std::uint32_t row = r.start.row; row <= r.end.row; ++row)
        for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) {
          const model::CellEdges at{row == r.start.row, row == r.end.row, col == r.start.col,
                                    col == r.end.col};
          const std::uint32_t old_id = sh.style_id(row, col);
          const std::uint64_t key = std::uint64_t{old_id} << 4 | at.first_row | at.last_row << 1 |
                                    at.first_col << 2 | at.last_col << 3;
          auto [it, fresh] = memo.try_emplace(key, 0);
          if (fresh)
            it->second = ctx.wb.styles.derive(
                old_id, [&](model::Style& s) { model::apply_range_borders(s, settings, at); });
          if (it->second != old_id) sh.set_style(row, col, it->second);
          if (at.first_row && clear_above && r.start.row > 0) clear(row - 1, col, Side::Bottom);
          if (at.last_row && clear_below && r.end.row < core::kLastRow)
            clear(row + 1, col, Side::Top);
          if (at.first_col && clear_left && r.start.col > 0) clear(row, col - 1, Side::Right);
          if (at.last_col && clear_right && r.end.col < core::kLastCol)
            clear(row, col + 1, Side::Left);
        }
    return Json(nullptr);
  });
  if (!out) return out;
  return Json(nullptr);
}

}  // namespace range_borders
}  // namespace tabrix::engine::cmd::format
