#include "tabrix/core/addr_text.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "parse_detail.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::core {

namespace {

template <typename Fn>
void for_each_comma_piece(std::string_view text, Fn&& fn) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    const std::size_t to = comma == std::string_view::npos ? text.size() : comma;
    fn(text.substr(from, to - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
}

std::string_view after_last_bang(std::string_view s) noexcept {
  const std::size_t bang = s.rfind('!');
  return bang == std::string_view::npos ? s : s.substr(bang + 1);
}

void append_absolute_cell(std::string& out, CellRef c) {
  out.push_back('$');
  append_col_letters(out, c.col);
  out.push_back('$');
  char digits[20];
  const auto res = std::to_chars(digits, digits + sizeof digits, std::uint64_t{c.row} + 1);
  out.append(digits, res.ptr);
}

void append_absolute(std::string& out, std::string_view quoted_sheet, const RangeRef& r) {
  out.append(quoted_sheet);
  out.push_back('!');
  append_absolute_cell(out, r.start);
  if (r.start == r.end) return;
  out.push_back(':');
  append_absolute_cell(out, r.end);
}

}  // namespace

// --- Writing ------------------------------------------------------------------------------

std::string qualified_text(std::string_view sheet, CellRef cell) {
  std::string out = quote_sheet(sheet);
  out.push_back('!');
  cell.append_a1(out);
  return out;
}

std::string qualified_text(std::string_view sheet, const RangeRef& range) {
  std::string out = quote_sheet(sheet);
  out.push_back('!');
  range.append_a1(out);
  return out;
}

std::string absolute_text(std::string_view sheet, const RangeRef& range) {
  std::string out;
  append_absolute(out, quote_sheet(sheet), range);
  return out;
}

std::string corner_text(CellRef first, CellRef last) {
  std::string out;
  first.append_a1(out);
  out.push_back(':');
  last.append_a1(out);
  return out;
}

std::string comma_list(std::span<const std::string> items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(items[i]);
  }
  return out;
}

std::string cell_list_text(std::span<const CellRef> cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out.push_back(',');
    cells[i].append_a1(out);
  }
  return out;
}

std::string range_list_text(std::span<const RangeRef> ranges) {
  std::string out;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) out.push_back(',');
    ranges[i].append_a1(out);
  }
  return out;
}

std::string qualified_range_list(std::string_view sheet, std::span<const RangeRef> ranges) {
  const std::string quoted = quote_sheet(sheet);
  std::string out;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append(quoted);
    out.push_back('!');
    ranges[i].append_a1(out);
  }
  return out;
}

std::string absolute_ref_list(std::string_view sheet, std::string_view refs) {
  const std::string quoted = quote_sheet(sheet);
  std::string out;
  for_each_comma_piece(refs, [&](std::string_view piece) {
    piece = trim_white_space(piece);
    if (piece.empty()) return;
    // The model lives on one sheet; a sheet named in the piece is not kept.
    const auto range = RangeRef::parse(after_last_bang(piece));
    if (!range) return;
    if (!out.empty()) out.push_back(',');
    append_absolute(out, quoted, *range);
  });
  return out;
}

std::string bare_ref_list(std::string_view stored) {
  std::string out;
  bool first = true;
  for_each_comma_piece(stored, [&](std::string_view piece) {
    if (!first) out.push_back(',');
    first = false;
    for (char c : after_last_bang(trim_white_space(piece)))
      if (c != '$') out.push_back(c);
  });
  return out;
}

std::vector<std::string> category_level_texts(std::optional<std::string_view> sheet,
                                              const RangeRef& block, LevelAxis axis) {
  std::vector<std::string> out;
  if (!block.is_valid()) return out;
  std::string prefix;
  if (sheet) {
    prefix = quote_sheet(*sheet);
    prefix.push_back('!');
  }
  const bool down = axis == LevelAxis::DownColumns;
  const std::uint32_t from = down ? block.start.col : block.start.row;
  const std::uint32_t to = down ? block.end.col : block.end.row;
  out.reserve(to - from + 1);
  for (std::uint32_t i = from; i <= to; ++i) {
    const CellRef first = down ? CellRef{block.start.row, i} : CellRef{i, block.start.col};
    const CellRef last = down ? CellRef{block.end.row, i} : CellRef{i, block.end.col};
    std::string& text = out.emplace_back(prefix);
    first.append_a1(text);
    text.push_back(':');
    last.append_a1(text);
  }
  return out;
}

std::vector<std::pair<std::string, std::optional<double>>> cell_value_members(
    std::span<const CellRef> cells, std::span<const double> numbers) {
  std::map<std::string, std::optional<double>, std::less<>> members;
  const std::size_t n = std::min(cells.size(), numbers.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double x = numbers[i];
    members.insert_or_assign(cells[i].a1(),
                             std::isfinite(x) ? std::optional<double>(x) : std::nullopt);
  }
  return {std::make_move_iterator(members.begin()), std::make_move_iterator(members.end())};
}

// --- Reading ------------------------------------------------------------------------------

std::optional<std::vector<RangeRef>> parse_space_list(std::string_view text) {
  std::vector<RangeRef> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t sp = parse_detail::white_space_length(text.substr(i))) {
      i += sp;
      continue;
    }
    const std::size_t from = i;
    while (i < text.size() && parse_detail::white_space_length(text.substr(i)) == 0) ++i;
    const auto range = RangeRef::parse(text.substr(from, i - from));
    if (!range) return std::nullopt;
    out.push_back(*range);
  }
  return out;
}

bool sheet_names_match(std::string_view a, std::string_view b) noexcept {
  return ascii_iequals(a, b);
}

WatchAddress read_watch_address(std::string_view text) {
  SheetSplit split = split_sheet(text);
  return {std::move(split.sheet), CellRef::parse(split.rest).value_or(CellRef{0, 0})};
}

std::string_view pane_name(Pane pane) noexcept {
  switch (pane) {
    case Pane::TopLeft:
      return "topLeft";
    case Pane::TopRight:
      return "topRight";
    case Pane::BottomLeft:
      return "bottomLeft";
    case Pane::BottomRight:
      return "bottomRight";
  }
  return "topLeft";
}

std::optional<Pane> pane_from_name(std::string_view name) noexcept {
  for (Pane p : {Pane::TopLeft, Pane::TopRight, Pane::BottomLeft, Pane::BottomRight})
    if (pane_name(p) == name) return p;
  return std::nullopt;
}

std::optional<SelectionRead> read_selection(std::optional<std::string_view> pane,
                                            std::optional<std::string_view> active_cell,
                                            std::optional<std::string_view> sqref) noexcept {
  if (!active_cell) return std::nullopt;
  const auto cell = CellRef::parse(*active_cell);
  if (!cell) return std::nullopt;
  const auto which = pane ? pane_from_name(*pane) : std::optional<Pane>(Pane::TopLeft);
  if (!which) return std::nullopt;
  SelectionRead out;
  out.pane = *which;
  out.active_cell = *cell;
  if (sqref && sqref->size() <= kMaxSelectionRefBytes) out.sqref = *sqref;
  return out;
}

std::vector<PageArea> read_page_areas(const nlohmann::json& preview_result) {
  std::vector<PageArea> out;
  if (!preview_result.is_object()) return out;
  const auto list = preview_result.find("pageList");
  if (list == preview_result.end() || !list->is_array()) return out;
  for (const nlohmann::json& e : *list) {
    if (!e.is_object()) continue;
    const auto range_at = e.find("range");
    const auto page_at = e.find("page");
    if (range_at == e.end() || page_at == e.end() || !range_at->is_string()) continue;
    // A page number beyond 32 bits is skipped rather than cut down to a small page.
    std::uint64_t page = 0;
    if (page_at->is_number_unsigned()) {
      page = page_at->get<std::uint64_t>();
    } else if (page_at->is_number_integer() && page_at->get<std::int64_t>() >= 0) {
      page = static_cast<std::uint64_t>(page_at->get<std::int64_t>());
    } else {
      continue;
    }
    if (page > UINT32_MAX) continue;
    const auto range = RangeRef::parse(range_at->get_ref<const std::string&>());
    if (!range) continue;
    out.push_back({*range, static_cast<std::uint32_t>(page)});
  }
  return out;
}

std::vector<CellRef> read_invalid_cells(const nlohmann::json& check_result) {
  std::vector<CellRef> out;
  if (!check_result.is_object()) return out;
  const auto list = check_result.find("invalid");
  if (list == check_result.end() || !list->is_array()) return out;
  const std::size_t n = std::min(list->size(), kMaxInvalidEntries);
  for (std::size_t i = 0; i < n; ++i) {
    const nlohmann::json& e = (*list)[i];
    if (!e.is_string()) continue;
    if (const auto cell = CellRef::parse(e.get_ref<const std::string&>())) out.push_back(*cell);
  }
  return out;
}

}  // namespace tabrix::core
