#include "tabrix/engine/cmd/params.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "tabrix/core/ascii.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd {
namespace {

const Json* lookup(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

const model::Workbook* active_workbook(const Session& s) {
  const DocState* d = s.active_doc();
  return d ? d->workbook.get() : nullptr;
}

// Sheet names compare without regard to ASCII case; the first match in sheet order wins.
std::optional<std::size_t> find_sheet(const model::Workbook& wb, std::string_view name) {
  for (std::size_t i = 0; i < wb.sheets.size(); ++i)
    if (core::ascii_iequals(wb.sheets[i]->name, name)) return i;
  return std::nullopt;
}

// The first of "range" and "cell" that holds a string.
std::optional<std::string_view> range_or_cell_text(const Json& params) {
  if (auto r = str_param(params, "range")) return r;
  return str_param(params, "cell");
}

}  // namespace

EngineError bad(std::string_view subject, std::string message) {
  return EngineError::invalid_params(subject, std::move(message));
}

std::optional<bool> bool_param(const Json& params, std::string_view key) {
  const Json* v = lookup(params, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<double> f64_param(const Json& params, std::string_view key) {
  const Json* v = lookup(params, key);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string_view> str_param(const Json& params, std::string_view key) {
  const Json* v = lookup(params, key);
  if (!v || !v->is_string()) return std::nullopt;
  return std::string_view(v->get_ref<const std::string&>());
}

std::optional<std::uint32_t> u32_param(const Json& params, std::string_view key) {
  const Json* v = lookup(params, key);
  if (!v) return std::nullopt;
  // Built values hold small integers as signed ones; parsed text holds them unsigned.
  if (v->is_number_unsigned())
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), UINT32_MAX));
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(std::min<std::int64_t>(v->get<std::int64_t>(), UINT32_MAX));
  return std::nullopt;
}

std::expected<std::optional<core::CellRef>, EngineError> cell_param_on(const Session& session,
                                                                       const Json& params,
                                                                       std::string_view key,
                                                                       std::size_t sheet) {
  const Json* v = lookup(params, key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string())
    return std::unexpected(
        bad("cell", fmt::format("invalid cell reference `{}` for `{}`", v->dump(), key)));
  const std::string& text = v->get_ref<const std::string&>();
  const std::size_t bang = text.rfind('!');
  std::string_view ref = text;
  std::optional<std::string> sheet_name;
  if (bang != std::string::npos) {
    sheet_name = core::unquote_sheet(std::string_view(text).substr(0, bang));
    ref = std::string_view(text).substr(bang + 1);
  }
  const auto prefix = core::parse_a1_prefix(ref);
  if (!prefix || !prefix->rest.empty())
    return std::unexpected(
        bad("cell", fmt::format("invalid cell reference `{}` for `{}`", text, key)));
  if (sheet_name) {
    const model::Workbook* wb = active_workbook(session);
    if (!wb) return std::unexpected(EngineError::no_workbook());
    const auto found = find_sheet(*wb, *sheet_name);
    if (!found || *found != sheet)
      return std::unexpected(
          bad("cell",
              fmt::format("`{}` for `{}` names a sheet other than the one this command works on",
                          text, key)));
  }
  return core::CellRef{prefix->row, prefix->col};
}

std::expected<std::optional<core::CellRef>, EngineError> cell_param(const Session& session,
                                                                    const Json& params,
                                                                    std::string_view key) {
  const model::Workbook* wb = active_workbook(session);
  if (!wb) return std::unexpected(EngineError::no_workbook());
  return cell_param_on(session, params, key, wb->active_sheet);
}

std::expected<std::size_t, EngineError> target_sheet(const Session& session, const Json& params) {
  const model::Workbook* wb = active_workbook(session);
  if (!wb) return std::unexpected(EngineError::no_workbook());
  if (const Json* v = lookup(params, "sheet")) {
    if (v->is_string()) {
      const std::string& name = v->get_ref<const std::string&>();
      if (auto i = find_sheet(*wb, name)) return *i;
      return std::unexpected(bad("sheet", fmt::format("no sheet named `{}`", name)));
    }
    if (v->is_number_integer() && (v->is_number_unsigned() || v->get<std::int64_t>() >= 0)) {
      const auto index = v->get<std::uint64_t>();
      if (index < wb->sheets.size()) return static_cast<std::size_t>(index);
      return std::unexpected(bad("sheet", "no such sheet"));
    }
  }
  if (auto text = range_or_cell_text(params)) {
    const std::size_t bang = text->rfind('!');
    if (bang != std::string_view::npos) {
      const std::string name = core::unquote_sheet(text->substr(0, bang));
      if (auto i = find_sheet(*wb, name)) return *i;
      return std::unexpected(bad("range", fmt::format("no sheet named `{}`", name)));
    }
  }
  return wb->active_sheet;
}

std::expected<std::vector<core::RangeRef>, EngineError> target_ranges(const Session& session,
                                                                      const Json& params) {
  if (auto text = range_or_cell_text(params)) {
    std::string_view rest = *text;
    if (const std::size_t bang = rest.rfind('!'); bang != std::string_view::npos)
      rest.remove_prefix(bang + 1);
    std::vector<core::RangeRef> out;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = rest.substr(0, comma);
      const auto range = core::RangeRef::parse(piece);
      if (!range) return std::unexpected(bad("range", fmt::format("not a range: `{}`", piece)));
      out.push_back(*range);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return out;
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  return d->selection.ranges;
}

std::optional<core::RangeRef> parse_lines(std::string_view text) {
  if (auto r = core::RangeRef::parse(text)) return r;
  if (text.find(':') != std::string_view::npos) return std::nullopt;
  std::string doubled(text);
  doubled += ':';
  doubled += text;
  return core::RangeRef::parse(doubled);
}

std::optional<AnchorMode> anchor_mode_param(const Json& params) {
  auto text = str_param(params, "mode");
  if (!text) text = str_param(params, "anchorMode");
  if (!text) return std::nullopt;
  std::string norm;
  for (char c : *text)
    if (c != ' ' && c != '\'' && c != '-' && c != '_') norm += core::ascii_lower(c);
  if (norm == "twocell" || norm == "moveandsize" || norm == "moveandsizeandcells")
    return AnchorMode::MoveAndSize;
  if (norm == "onecell" || norm == "moveonly" || norm == "movebutdontsize" ||
      norm == "movebutdontsizewithcells")
    return AnchorMode::MoveOnly;
  if (norm == "none" || norm == "absolute" || norm == "dontmoveorsize" ||
      norm == "dontmoveorsizewithcells")
    return AnchorMode::Absolute;
  return std::nullopt;
}

}  // namespace tabrix::engine::cmd
