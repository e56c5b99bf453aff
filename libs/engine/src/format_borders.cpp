// Border presets. Unlike the common road, a cell's new borders depend on where it lies in
// its range, so every position is visited and written, and the memo of derived ids is keyed
// by the old id together with the cell's edge flags.
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "format_internal.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::format {
namespace {

model::BorderStyle border_style_of(std::optional<std::string_view> text) {
  using B = model::BorderStyle;
  struct Name {
    std::string_view text;
    B style;
  };
  // MediumDashDotDot has no name here: it cannot be chosen through this command.
  static constexpr Name kNames[] = {
      {"none", B::None},
      {"thin", B::Thin},
      {"medium", B::Medium},
      {"thick", B::Thick},
      {"dashed", B::Dashed},
      {"dotted", B::Dotted},
      {"double", B::Double},
      {"hair", B::Hair},
      {"mediumDashed", B::MediumDashed},
      {"dashDot", B::DashDot},
      {"mediumDashDot", B::MediumDashDot},
      {"dashDotDot", B::DashDotDot},
      {"slantDashDot", B::SlantDashDot},
  };
  if (text)
    for (const Name& n : kNames)
      if (n.text == *text) return n.style;
  return B::Thin;
}

// The style in effect at a position, with the column styles of the range looked up once.
struct LineStyles {
  const model::Sheet& sheet;
  std::uint32_t first_col;
  std::vector<std::uint32_t> cols;

  LineStyles(const model::Sheet& s, std::uint32_t c0, std::uint32_t c1) : sheet(s), first_col(c0) {
    cols.assign(c1 - c0 + 1, 0);
    for (auto it = s.cols.lower_bound(c0); it != s.cols.end() && it->first <= c1; ++it)
      if (it->second.style) cols[it->first - c0] = *it->second.style;
  }
};

class BorderRun {
 public:
  BorderRun(model::Workbook& wb, model::Sheet& sheet, std::string_view preset, model::Color color,
            model::BorderStyle style)
      : wb_(wb),
        sheet_(sheet),
        preset_(preset),
        color_(color),
        style_(style),
        clear_(wb.styles, sheet) {}

  void range(core::RangeRef r) {
    const LineStyles lines(sheet_, r.start.col, r.end.col);
    const bool none = preset_ == "none";
    for (std::uint32_t row = r.start.row; row <= r.end.row; ++row) {
      std::optional<std::uint32_t> row_style;
      if (auto rec = sheet_.rows.find(row); rec != sheet_.rows.end()) row_style = rec->second.style;
      for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) {
        const model::Cell* stored = sheet_.cells.get(row, col);
        const std::uint32_t old_id = stored      ? stored->style
                                     : row_style ? *row_style
                                                 : lines.cols[col - r.start.col];
        const model::CellEdges at{row == r.start.row, row == r.end.row, col == r.start.col,
                                  col == r.end.col};
        sheet_.set_style(row, col, derive(old_id, at));
        if (!none) continue;
        if (at.first_row && r.start.row > 0) clear_(row - 1, col, Side::Bottom);
        if (at.last_row && r.end.row < core::kLastRow) clear_(row + 1, col, Side::Top);
        if (at.first_col && r.start.col > 0) clear_(row, col - 1, Side::Right);
        if (at.last_col && r.end.col < core::kLastCol) clear_(row, col + 1, Side::Left);
      }
    }
  }

 private:
  std::uint32_t derive(std::uint32_t old_id, model::CellEdges at) {
    const std::uint64_t key = std::uint64_t{old_id} << 4 | at.first_row | at.last_row << 1 |
                              at.first_col << 2 | at.last_col << 3;
    auto [it, fresh] = memo_.try_emplace(key, 0);
    if (fresh)
      it->second = wb_.styles.derive(old_id, [&](model::Style& s) {
        model::apply_border_preset(s, preset_, color_, style_, at);
      });
    return it->second;
  }

  model::Workbook& wb_;
  model::Sheet& sheet_;
  std::string_view preset_;
  model::Color color_;
  model::BorderStyle style_;
  std::unordered_map<std::uint64_t, std::uint32_t> memo_;
  LineClearer clear_;
};

}  // namespace

void LineClearer::operator()(std::uint32_t row, std::uint32_t col, Side side) {
  const std::uint32_t old_id = sheet_.style_id(row, col);
  const std::uint64_t key = std::uint64_t{old_id} << 2 | static_cast<std::uint8_t>(side);
  auto [it, fresh] = memo_.try_emplace(key, 0);
  if (fresh)
    it->second = styles_.derive(old_id, [&](model::Style& s) {
      model::Borders& b = s.borders;
      (side == Side::Top      ? b.top
       : side == Side::Bottom ? b.bottom
       : side == Side::Left   ? b.left
                              : b.right) = model::BorderLine{};
    });
  if (it->second != old_id) sheet_.set_style(row, col, it->second);
}

Result borders(Session& session, const Json& params) {
  const std::string preset(str_param(params, "preset").value_or("bottom"));
  const model::BorderStyle style = border_style_of(str_param(params, "style"));
  const model::Color color = color_param(member(params, "color")).value_or(model::Color{});
  std::vector<core::RangeRef> ranges;
  auto sheet = writable_target(session, params, &ranges, nullptr);
  if (!sheet) return std::unexpected(sheet.error());
  auto out = tx::edit(session, [&](Ctx& ctx) -> Result {
    std::uint64_t total = 0;
    for (const core::RangeRef& r : ranges) {
      const std::uint64_t count = r.row_count() * r.col_count();
      total += count;
      if (count > kMaxBorderCells || total > kMaxBorderCellsPerCommand)
        return std::unexpected(bad("home.borders", "selection too large"));
    }
    auto target = ctx.sheet_mut(*sheet);
    if (!target) return std::unexpected(target.error());
    BorderRun run(ctx.wb, **target, preset, color, style);
    for (const core::RangeRef& r : ranges) run.range(r);
    return Json(nullptr);
  });
  if (!out) return out;
  return Json(nullptr);
}

}  // namespace tabrix::engine::cmd::format
