// Row heights, column widths, hiding and AutoFit: changes of line records, never of styles.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "format_internal.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::format::sizes {
namespace {

// A line list or a selection never gives more lines than the grid has.
constexpr std::uint32_t kMaxSpan = model::kSheetRows - 1;

std::string protected_lines(bool rows) {
  return fmt::format("{} isn't allowed on this protected sheet (Review \u203a Unprotect Sheet).",
                     rows ? "Formatting rows" : "Formatting columns");
}

// A non-empty object: what every size command needs before it looks at its values.
bool filled_object(const Json& params) {
  return params.is_object() && !params.empty();
}

template <class Line>
void for_each_line(const std::vector<Span>& spans, std::uint32_t cap, Line&& line) {
  for (const auto& [first, last] : spans) {
    if (last < first) continue;
    const std::uint32_t end = first + std::min(last - first, cap);
    for (std::uint32_t i = first;; ++i) {
      line(i);
      if (i == end) break;
    }
  }
}

// A size command's transaction: the target sheet's line map changed line by line.
Result change_lines(Session& session, const LineTargets& targets, bool rows, bool structural,
                    const std::function<void(model::LineMap&)>& change) {
  auto out = tx::edit(session, [&](Ctx& ctx) -> Result {
    auto sheet = ctx.sheet_mut(targets.sheet);
    if (!sheet) return std::unexpected(sheet.error());
    change(rows ? (*sheet)->rows : (*sheet)->cols);
    ctx.structural = structural;
    return Json(nullptr);
  });
  if (!out) return out;
  return Json(nullptr);
}

}  // namespace

std::expected<LineTargets, EngineError> line_targets(const Session& session, const Json& params,
                                                     bool rows) {
  const std::string_view key = rows ? "rows" : "cols";
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  LineTargets out{*sheet, {}};
  const DocState* doc = session.active_doc();
  if (!doc) return std::unexpected(EngineError::no_workbook());
  const model::Workbook& wb = *doc->workbook;
  if (auto text = str_param(params, key)) {
    std::string_view list = *text;
    if (const std::size_t bang = list.rfind('!'); bang != std::string_view::npos) {
      const std::string name = core::unquote_sheet(list.substr(0, bang));
      std::optional<std::size_t> found;
      for (std::size_t i = 0; i < wb.sheets.size() && !found; ++i)
        if (core::ascii_iequals(wb.sheets[i]->name, name)) found = i;
      if (!found) return std::unexpected(bad(key, fmt::format("no sheet named `{}`", name)));
      const Json* given = member(params, "sheet");
      if (given && !given->is_null() && *found != *sheet)
        return std::unexpected(
            bad(key, fmt::format("`{}` names a sheet other than `sheet`", *text)));
      out.sheet = *found;
      list.remove_prefix(bang + 1);
    }
    while (true) {
      const std::size_t comma = list.find(',');
      const std::string_view piece = list.substr(0, comma);
      const auto range = parse_lines(piece);
      if (!range) return std::unexpected(bad(key, fmt::format("not a range: {}", piece)));
      out.spans.push_back(rows ? Span{range->start.row, range->end.row}
                               : Span{range->start.col, range->end.col});
      if (comma == std::string_view::npos) break;
      list.remove_prefix(comma + 1);
    }
  } else {
    if (out.sheet != wb.active_sheet)
      return std::unexpected(
          bad(key, fmt::format("missing `{}`: the selection is on the active sheet", key)));
    for (const core::RangeRef& r : doc->selection.ranges)
      out.spans.push_back(rows ? Span{r.start.row, r.end.row} : Span{r.start.col, r.end.col});
  }
  const model::Sheet* target = wb.sheet(out.sheet);
  if (target && target->protection &&
      !(rows ? target->protection->format_rows : target->protection->format_columns))
    return std::unexpected(EngineError::message(protected_lines(rows)));
  return out;
}

float chars_to_pixels(double chars) noexcept {
  if (chars == 0) return 0.0F;
  return static_cast<float>(chars < 1 ? std::round(chars * 12) : std::round(chars * 7 + 5));
}

Result row_height(Session& session, const Json& params) {
  const auto height = f64_param(params, "height");
  const auto points = f64_param(params, "points");
  if (!filled_object(params) || (!height && !points))
    return std::unexpected(bad("home.rowHeight", "missing `height` (pixels) or `points`"));
  double h;
  if (height) {
    if (!(*height >= 0 && *height <= 546))
      return std::unexpected(
          EngineError::message("Row height must be between 0 and 546 pixels (409.5 points)."));
    h = *height;
  } else {
    if (!(*points >= 0 && *points <= 409.5))
      return std::unexpected(
          EngineError::message("Row height must be between 0 and 409.5 points."));
    h = *points * 4 / 3;
  }
  auto targets = line_targets(session, params, true);
  if (!targets) return std::unexpected(targets.error());
  const auto size = static_cast<float>(h);
  return change_lines(session, *targets, true, true, [&](model::LineMap& rows) {
    for_each_line(targets->spans, kMaxSpan, [&](std::uint32_t row) {
      model::LineInfo& rec = rows[row];
      rec.size = size;
      rec.hidden = size == 0;
      rec.custom = true;
    });
  });
}

Result col_width(Session& session, const Json& params) {
  const auto width = f64_param(params, "width");
  const auto chars = f64_param(params, "chars");
  if (!filled_object(params) || (!width && !chars))
    return std::unexpected(bad("home.columnWidth", "missing `width` (pixels) or `chars`"));
  float w;
  if (width) {
    if (!(*width >= 0 && *width <= 1800))
      return std::unexpected(
          EngineError::message("Column width must be between 0 and 1800 pixels."));
    w = static_cast<float>(*width);
  } else {
    if (!(*chars >= 0 && *chars <= 255))
      return std::unexpected(
          EngineError::message("Column width must be between 0 and 255 characters."));
    w = chars_to_pixels(*chars);
  }
  auto targets = line_targets(session, params, false);
  if (!targets) return std::unexpected(targets.error());
  return change_lines(session, *targets, false, false, [&](model::LineMap& cols) {
    for_each_line(targets->spans, kMaxSpan, [&](std::uint32_t col) {
      model::LineInfo& rec = cols[col];
      rec.size = w;
      rec.hidden = w == 0;
    });
  });
}

Result default_width(Session& session, const Json& params) {
  const auto width = f64_param(params, "width");
  if (!filled_object(params) || !width)
    return std::unexpected(bad("home.defaultWidth", "missing `width`"));
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  // The default width sizes every column without a width of its own: formatting columns.
  const model::Sheet* target = session.active_doc()->workbook->sheet(*sheet);
  if (target && target->protection && !target->protection->format_columns)
    return std::unexpected(EngineError::message(protected_lines(false)));
  const auto w = static_cast<float>(std::clamp(*width, 0.0, 1800.0));
  auto out = tx::edit(session, [&](Ctx& ctx) -> Result {
    auto s = ctx.sheet_mut(*sheet);
    if (!s) return std::unexpected(s.error());
    (*s)->default_col_width = w;
    return Json(nullptr);
  });
  if (!out) return out;
  return Json(nullptr);
}

Result hide_lines(Session& session, const Json& params, bool rows, bool hide) {
  auto targets = line_targets(session, params, rows);
  if (!targets) return std::unexpected(targets.error());
  const bool exact = bool_param(params, "exact").value_or(false);
  const std::uint32_t grid_end = rows ? model::kSheetRows - 1 : model::kSheetCols - 1;
  return change_lines(session, *targets, rows, true, [&](model::LineMap& lines) {
    const auto show = [&](std::uint32_t line) {
      auto it = lines.find(line);
      if (it == lines.end()) return;  // already shown
      it->second.hidden = false;
      if (it->second.size && *it->second.size == 0) it->second.size.reset();
    };
    for (const Span& span : targets->spans) {
      const auto [first, last] = span;
      if (last < first) continue;
      if (!hide && first == last) {
        // One line: its hidden neighbours come back too, unless only that line is meant.
        if (!exact && first > 0) show(first - 1);
        show(first);
        if (!exact && first < grid_end) show(first + 1);
        continue;
      }
      for_each_line({span}, kMaxSpan, [&](std::uint32_t line) {
        if (hide)
          lines[line].hidden = true;
        else
          show(line);
      });
    }
  });
}

// --- AutoFit --------------------------------------------------------------------------------

Result autofit_rows(Session& session, const Json& params) {
  auto targets = line_targets(session, params, true);
  if (!targets) return std::unexpected(targets.error());
  auto out = tx::edit(session, [&](Ctx& ctx) -> Result {
    auto sheet = ctx.sheet_mut(targets->sheet);
    if (!sheet) return std::unexpected(sheet.error());
    model::LineMap& rows = (*sheet)->rows;
    for_each_line(targets->spans, kMaxFitRows, [&](std::uint32_t row) {
      if (auto it = rows.find(row); it != rows.end()) {
        it->second.hidden = false;
        it->second.custom = false;
      }
      ctx.fit_rows.emplace_back(targets->sheet, row);
    });
    ctx.structural = true;
    return Json(nullptr);
  });
  if (!out) return out;
  return Json(nullptr);
}

namespace {

// The rows of multi-cell merges crossing one column, as disjoint sorted intervals, so that a
// walk down the column in row order tests each cell in constant time.
std::vector<Span> merged_rows(const std::vector<core::RangeRef>& merges, std::uint32_t col) {
  std::vector<Span> spans;
  for (const core::RangeRef& m : merges)
    if (m.start.col <= col && col <= m.end.col) spans.emplace_back(m.start.row, m.end.row);
  std::sort(spans.begin(), spans.end());
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.first <= out.back().second)
      out.back().second = std::max(out.back().second, s.second);
    else
      out.push_back(s);
  }
  return out;
}

// Lines of a cell text: split at line feeds (a carriage return before one belongs to the
// break), no empty line after a final line feed, none at all for an empty text.
template <class F>
void for_each_text_line(std::string_view text, F&& f) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

// Measured widths of one style by line text: open addressing over a flat table whose slots
// keep the hash, with the texts in one arena, so a lookup is about one cache miss. AutoFit
// looks up every line of every cell here.
class WidthCache {
 public:
  float* find(std::string_view text, std::uint64_t hash) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.hash == hash && s.len == text.size() &&
          std::string_view(arena_).substr(s.offset, s.len) == text)
        return &s.width;
    }
  }
  void insert(std::string_view text, std::uint64_t hash, float width) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    std::size_t i = hash & (slots_.size() - 1);
    while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {hash, arena_.size(), text.size(), width, true};
    arena_.append(text);
    ++count_;
  }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t offset = 0;
    std::size_t len = 0;
    float width = 0;
    bool used = false;
  };
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    for (const Slot& s : old)
      if (s.used) {
        std::size_t i = s.hash & (slots_.size() - 1);
        while (slots_[i].used) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = s;
      }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::string arena_;
};

class ColumnMeasure {
 public:
  ColumnMeasure(const model::Workbook& wb, std::size_t sheet_index,
                std::shared_ptr<const TextMeasurer> measurer)
      : wb_(wb),
        sheet_index_(sheet_index),
        sheet_(*wb.sheet(sheet_index)),
        measurer_(std::move(measurer)) {
    const float zoom = std::clamp(static_cast<float>(sheet_.zoom) / 100.0F, 0.1F, 1.0F);
    button_ = (50.0F / 3.0F) / zoom;
    for (const core::RangeRef& m : sheet_.merges)
      if (!m.is_single_cell()) merges_.push_back(m);
  }

  // The width column `col` needs over the cells given (row order), or 0 without text.
  float needed(std::uint32_t col,
               const std::vector<std::pair<std::uint32_t, const model::Cell*>>& cells) {
    const std::vector<Span> merged = merged_rows(merges_, col);
    std::size_t m = 0;
    float best = 0;
    for (const auto& [row, cell] : cells) {
      while (m < merged.size() && merged[m].second < row) ++m;
      if (m < merged.size() && merged[m].first <= row) continue;  // inside a merged area
      const model::Style& style = wb_.styles.get(cell->style);
      std::string text;
      if (sheet_.show_formulas && cell->has_formula() &&
          !display::formula_hidden(wb_, sheet_index_, row, col))
        text = "=" + cell->formula()->text();
      else
        text = display::value_text(wb_, sheet_index_, row, col);
      const float size = cell->max_font_size(style);
      const float extra = 6.0F + 9.0F * static_cast<float>(style.align.indent) +
                          (sheet_.has_filter_button(row, col) ? button_ : 0.0F);
      for_each_text_line(text, [&](std::string_view line) {
        best = std::max(best, width(line, cell->style, style, size) + extra);
      });
    }
    return best;
  }

 private:
  float width(std::string_view line, std::uint32_t style_id, const model::Style& style,
              float size) {
    float w;
    if (!measurer_) {
      w = approx_text_width(line, style.font.bold, size);
    } else if (size == style.font.size) {
      WidthCache& per_style = cache_[style_id];
      const std::uint64_t hash = std::hash<std::string_view>{}(line);
      if (const float* known = per_style.find(line, hash)) return *known;
      w = sane(line, style, size, (*measurer_)(line, style.font, misses_ < kCarefulMeasures));
      ++misses_;
      per_style.insert(line, hash, w);
      return w;
    } else {
      model::Font font = style.font;
      font.size = size;
      w = (*measurer_)(line, font, misses_ < kCarefulMeasures);
    }
    return sane(line, style, size, w);
  }

  // A measurer that gives no usable width is replaced by the estimate for that line.
  static float sane(std::string_view line, const model::Style& style, float size, float w) {
    if (std::isfinite(w) && w >= 0) return w;
    return approx_text_width(line, style.font.bold, size);
  }

  const model::Workbook& wb_;
  std::size_t sheet_index_;
  const model::Sheet& sheet_;
  std::shared_ptr<const TextMeasurer> measurer_;
  float button_ = 0;
  std::vector<core::RangeRef> merges_;
  std::unordered_map<std::uint32_t, WidthCache> cache_;
  std::uint32_t misses_ = 0;
};

}  // namespace

Result autofit_cols(Session& session, const Json& params) {
  auto targets = line_targets(session, params, false);
  if (!targets) return std::unexpected(targets.error());
  const std::shared_ptr<const TextMeasurer> measurer = session.text_measurer;
  auto out = tx::edit(session, [&](Ctx& ctx) -> Result {
    const model::Sheet* sheet = ctx.wb.sheet(targets->sheet);
    if (!sheet) return std::unexpected(EngineError::message("no such sheet"));
    const auto used = sheet->used_range();
    if (!used) return Json(nullptr);
    // Every target column's stored cells, gathered in one pass over the store.
    std::vector<std::uint32_t> columns;
    for_each_line(targets->spans, kMaxFitColumns - 1,
                  [&](std::uint32_t col) { columns.push_back(col); });
    std::vector<std::uint32_t> sorted = columns;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::vector<std::pair<std::uint32_t, const model::Cell*>>> by_col(sorted.size());
    if (!sorted.empty() && sorted.front() <= used->end.col) {
      const core::RangeRef area{{used->start.row, std::max(sorted.front(), used->start.col)},
                                {used->end.row, std::min(sorted.back(), used->end.col)}};
      if (area.start.col <= area.end.col)
        for (const auto entry : sheet->cells.iter_range(area)) {
          auto it = std::lower_bound(sorted.begin(), sorted.end(), entry.at.col);
          if (it != sorted.end() && *it == entry.at.col)
            by_col[it - sorted.begin()].emplace_back(entry.at.row, &entry.cell);
        }
    }
    ColumnMeasure measure(ctx.wb, targets->sheet, measurer);
    std::vector<std::pair<std::uint32_t, float>> fits;
    for (const std::uint32_t col : columns) {
      const auto at = std::lower_bound(sorted.begin(), sorted.end(), col) - sorted.begin();
      const float best = measure.needed(col, by_col[at]);
      if (best > 0) fits.emplace_back(col, std::clamp(best, 8.0F, 1785.0F));
    }
    if (fits.empty()) return Json(nullptr);
    auto target = ctx.sheet_mut(targets->sheet);
    if (!target) return std::unexpected(target.error());
    for (const auto& [col, width] : fits) {
      model::LineInfo& rec = (*target)->cols[col];
      rec.size = std::ceil(width);
      rec.hidden = false;
    }
    return Json(nullptr);
  });
  if (!out) return out;
  return Json(nullptr);
}

}  // namespace tabrix::engine::cmd::format::sizes
