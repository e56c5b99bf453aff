// Paste special, and the plain paste of the engine's own clipboard. The plan (source range,
// anchor, tiles, hidden rows) is settled and checked before the transaction; the change then
// visits only positions that hold something, in the source or under the destination, so a
// whole-column paste costs what the columns hold.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "tabrix/core/parse.hpp"
#include "tabrix/engine/cmd/edit_cell.hpp"
#include "tabrix/engine/cmd/edit_clipboard.hpp"
#include "tabrix/engine/cmd/edit_paste.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit::paste_special {
namespace {

enum class What : std::uint8_t {
  All,
  Formulas,
  Values,
  Formats,
  Comments,
  Validation,
  AllExceptBorders,
  ColumnWidths,
  FormulasAndNumberFormats,
  ValuesAndNumberFormats
};

std::optional<What> what_of(std::string_view s) {
  static constexpr std::pair<std::string_view, What> kNames[] = {
      {"all", What::All},
      {"formulas", What::Formulas},
      {"values", What::Values},
      {"formats", What::Formats},
      {"comments", What::Comments},
      {"notes", What::Comments},
      {"validation", What::Validation},
      {"allExceptBorders", What::AllExceptBorders},
      {"columnWidths", What::ColumnWidths},
      {"formulasAndNumberFormats", What::FormulasAndNumberFormats},
      {"valuesAndNumberFormats", What::ValuesAndNumberFormats},
  };
  for (const auto& [name, w] : kNames)
    if (name == s) return w;
  return std::nullopt;
}

enum class Op : std::uint8_t { None, Add, Subtract, Multiply, Divide };

std::optional<Op> op_of(std::string_view s) {
  if (s == "none") return Op::None;
  if (s == "add") return Op::Add;
  if (s == "subtract") return Op::Subtract;
  if (s == "multiply") return Op::Multiply;
  if (s == "divide") return Op::Divide;
  return std::nullopt;
}

constexpr std::string_view kCutOptions =
    "Cut cells can only be pasted with Paste. To use Paste Special, copy them instead.";

using Offset = std::pair<std::uint32_t, std::uint32_t>;

struct Plan {
  Clipboard clip;
  What what = What::All;
  Op op = Op::None;
  bool skip_blanks = false;
  bool transpose = false;
  bool link = false;
  bool move = false;
  bool same_doc = false;
  core::RangeRef src;
  std::uint32_t h = 1, w = 1;
  core::CellRef anchor;
  std::uint32_t row_reps = 1, col_reps = 1;
  std::vector<std::uint32_t> hidden;
  std::size_t dst_sheet = 0;

  core::RangeRef area() const {
    const std::uint64_t last_r = std::uint64_t(anchor.row) + std::uint64_t(h) * row_reps - 1;
    const std::uint64_t last_c = std::uint64_t(anchor.col) + std::uint64_t(w) * col_reps - 1;
    return {anchor,
            {std::uint32_t(std::min<std::uint64_t>(last_r, core::kLastRow)),
             std::uint32_t(std::min<std::uint64_t>(last_c, core::kLastCol))}};
  }
};

bool inside(core::RangeRef r, core::CellRef c) {
  return c.row >= r.start.row && c.row <= r.end.row && c.col >= r.start.col && c.col <= r.end.col;
}
bool meets(core::RangeRef a, core::RangeRef b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

template <class T>
void offsets_of(const core::CellMap<T>& map, core::RangeRef r, std::vector<Offset>& out) {
  for (auto it = map.lower_bound(core::CellRef{r.start.row, 0}); it != map.end(); ++it) {
    if (it->first.row > r.end.row) break;
    if (inside(r, it->first))
      out.emplace_back(it->first.row - r.start.row, it->first.col - r.start.col);
  }
}

void sort_unique(std::vector<Offset>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

// What a move took out of its source.
struct Taken {
  core::CellMap<model::Cell> cells;
  core::CellMap<core::Shared<model::CellPicture>> pictures;
  // What the source held at the paste, so nothing added after the cut is lost.
  core::CellMap<model::Comment> comments;
  core::CellMap<model::Hyperlink> links;
  std::vector<core::RangeRef> merges;
};

std::optional<double> numeric(const core::Value& v) {
  if (v.is_empty()) return 0.0;
  if (v.is_number()) return v.as_number();
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (v.is_text()) return core::parse_number_text(v.as_text());
  if (v.is_array()) {
    const auto& a = v.as_array();
    return a.data().empty() ? std::optional<double>(0.0) : numeric(a.data().front());
  }
  return std::nullopt;
}

char op_char(Op op) {
  switch (op) {
    case Op::Add:
      return '+';
    case Op::Subtract:
      return '-';
    case Op::Multiply:
      return '*';
    default:
      return '/';
  }
}

// Combines the new value `b` with the destination's previous cell; a pasted formula never
// gets here.
void apply_operation(model::Cell& cell, const model::Cell& prev, Op op, bool picture_involved) {
  core::Value b = cell.value;
  if (picture_involved) b = core::Value::error(core::CellError::Value);
  const core::Value& a = prev.value;
  const auto na = numeric(a), nb = numeric(b);
  const bool b_plain = b.is_empty() || b.is_number();
  if (na && nb && (a.is_empty() || a.is_number() || a.is_text()) && b_plain) {
    {
      double r = 0;
      bool div0 = false;
      switch (op) {
        case Op::Add:
          r = *na + *nb;
          break;
        case Op::Subtract:
          r = *na - *nb;
          break;
        case Op::Multiply:
          r = *na * *nb;
          break;
        default:
          div0 = *nb == 0;
          if (!div0) r = *na / *nb;
      }
      if (div0)
        cell.value = core::Value::error(core::CellError::Div0);
      else if (!std::isfinite(r))
        cell.value = core::Value::error(core::CellError::Num);
      else
        cell.value = core::Value::number(r == 0 ? 0.0 : r);
    }
  } else if ((a.is_text() || a.is_error()) && b_plain) {
    cell.value = a;
    cell.set_rich_text(prev.held_rich_text());
  } else {
    cell.value = b;
  }
  if (prev.has_formula() && b_plain) {
    const std::string number = core::number_to_text(b.is_number() ? b.as_number() : 0.0);
    const std::string text = fmt::format("=({}){}{}", prev.formula()->text(), op_char(op), number);
    cell.set_formula(core::Shared<model::Formula>::make(model::Formula::make(text)));
    cell.value = core::Value();
  }
}

std::optional<formula::Expr> tree_of(const model::Formula& f) {
  auto e = f.expr();
  if (!e) return std::nullopt;
  return std::move(*e);
}

core::Shared<model::Formula> remade(const model::Formula& old, formula::Expr tree,
                                    std::optional<core::RangeRef> array) {
  model::Formula f = model::Formula::from_expr(std::move(tree));
  f.implicit_intersection = old.implicit_intersection;
  f.dynamic = old.dynamic;
  f.array = array;
  return core::Shared<model::Formula>::make(std::move(f));
}

// References without a sheet name get `sheet`, so moved formulas keep their targets.
formula::Expr qualified(formula::Expr tree, const std::string& sheet) {
  return std::move(tree).map([&](formula::Expr&& e) {
    if (auto* r = e.get_if<formula::Expr::Ref>(); r && r->ref.sheet.is_current())
      r->ref.sheet = formula::SheetSel::named(sheet);
    return std::move(e);
  });
}

class Paster {
 public:
  Paster(const Plan& plan, Ctx& ctx) : p_(plan), ctx_(ctx) {}

  Result run();

 private:
  std::uint32_t mapped_style(std::uint32_t id) {
    if (p_.same_doc) return id;
    if (auto it = styles_.find(id); it != styles_.end()) return it->second;
    const std::uint32_t to = ctx_.wb.styles.intern(p_.clip.workbook->styles.get(id));
    styles_.emplace(id, to);
    return to;
  }
  std::uint32_t with_number_format(std::uint32_t dst_style, std::uint32_t src_style) {
    const model::Style& s = p_.clip.workbook->styles.get(src_style);
    const std::string code(s.num_fmt.text());
    std::optional<std::uint32_t> builtin;
    if (s.num_fmt_builtin && ((*s.num_fmt_builtin == 14 && code == "m/d/yyyy") ||
                              (*s.num_fmt_builtin == 22 && code == "m/d/yyyy h:mm")))
      builtin = s.num_fmt_builtin;
    return ctx_.wb.styles.derive(dst_style, [&](model::Style& st) {
      st.num_fmt = s.num_fmt;
      st.num_fmt_builtin = builtin;
    });
  }
  std::optional<core::Shared<model::Formula>> adjusted(const model::Formula& f, core::CellRef from,
                                                       core::CellRef to) {
    auto tree = tree_of(f);
    if (!tree) return std::nullopt;
    if (p_.move) {
      std::optional<core::RangeRef> array;
      if (f.array) {
        const std::int64_t dr = std::int64_t(to.row) - from.row,
                           dc = std::int64_t(to.col) - from.col;
        const std::int64_t r0 = f.array->start.row + dr, c0 = f.array->start.col + dc;
        const std::int64_t r1 = f.array->end.row + dr, c1 = f.array->end.col + dc;
        if (r0 >= 0 && c0 >= 0 && r1 <= core::kLastRow && c1 <= core::kLastCol)
          array = core::RangeRef{{std::uint32_t(r0), std::uint32_t(c0)},
                                 {std::uint32_t(r1), std::uint32_t(c1)}};
      }
      if (p_.dst_sheet != p_.clip.sheet) *tree = qualified(std::move(*tree), src_name_);
      return remade(f, std::move(*tree), array);
    }
    formula::Expr out =
        p_.transpose ? formula::transpose_relative(std::move(*tree), from, to)
                     : formula::shift_relative(std::move(*tree), std::int64_t(to.row) - from.row,
                                               std::int64_t(to.col) - from.col);
    return remade(f, std::move(out), std::nullopt);
  }
  void paste_position(model::Sheet& dst, Offset off, std::uint32_t ri, std::uint32_t ci);
  Result take_source();

  const Plan& p_;
  Ctx& ctx_;
  const model::Sheet* src_ = nullptr;
  std::string src_name_;
  Taken taken_;
  std::unordered_map<std::uint32_t, std::uint32_t> styles_;
};

Result Paster::take_source() {
  auto s = ctx_.sheet_mut(p_.clip.sheet);
  if (!s) return std::unexpected(s.error());
  model::Sheet& sheet = **s;
  const core::RangeRef r = p_.src;
  for (auto it = sheet.cell_pictures.lower_bound(r.start); it != sheet.cell_pictures.end(); ++it) {
    if (it->first.row > r.end.row) break;
    if (inside(r, it->first)) taken_.pictures.insert(*it);
  }
  for (model::TakenCell& t : sheet.take_cells(r)) {
    ctx_.changed.push_back({p_.clip.sheet, t.first.row, t.first.col});
    taken_.cells.emplace(t.first, std::move(t.second));
  }
  std::erase_if(sheet.comments, [&](const auto& kv) {
    if (!inside(r, kv.first)) return false;
    taken_.comments.insert(kv);
    return true;
  });
  std::erase_if(sheet.hyperlinks, [&](const auto& kv) {
    if (!inside(r, kv.first)) return false;
    taken_.links.insert(kv);
    return true;
  });
  std::erase_if(sheet.merges, [&](core::RangeRef m) {
    if (!inside(r, m.start) || !inside(r, m.end)) return false;
    taken_.merges.push_back(m);
    return true;
  });
  return Json();
}

void Paster::paste_position(model::Sheet& dst, Offset off, std::uint32_t ri, std::uint32_t ci) {
  const core::CellRef from{p_.src.start.row + off.first, p_.src.start.col + off.second};
  const Offset doff = p_.transpose ? Offset{off.second, off.first} : off;
  const std::uint64_t row = std::uint64_t(p_.anchor.row) + std::uint64_t(ri) * p_.h + doff.first;
  const std::uint64_t col = std::uint64_t(p_.anchor.col) + std::uint64_t(ci) * p_.w + doff.second;
  if (row > core::kLastRow || col > core::kLastCol) return;
  if (std::binary_search(p_.hidden.begin(), p_.hidden.end(), std::uint32_t(row))) return;
  const core::CellRef to{std::uint32_t(row), std::uint32_t(col)};

  // The source: the taken cell for a move, else the clipboard's snapshot.
  const model::Cell* sc = nullptr;
  core::Shared<model::CellPicture> spic;
  core::Value shown;
  if (p_.move) {
    if (auto it = taken_.cells.find(from); it != taken_.cells.end()) sc = &it->second;
    if (auto it = taken_.pictures.find(from); it != taken_.pictures.end()) spic = it->second;
    if (sc) shown = sc->value;
  } else {
    sc = src_->cells.get(from);
    if (auto it = src_->cell_pictures.find(from); it != src_->cell_pictures.end())
      spic = it->second;
    shown = src_->value(from.row, from.col);
  }
  if (p_.skip_blanks && !spic && shown.is_empty() && !(sc && sc->has_formula())) return;
  static const model::Cell kEmpty;
  const model::Cell& source = sc ? *sc : kEmpty;

  const model::Cell* dc = dst.cells.get(to);
  const model::Cell prev = dc ? *dc : model::Cell();
  core::Shared<model::CellPicture> dpic;
  if (auto it = dst.cell_pictures.find(to); it != dst.cell_pictures.end()) dpic = it->second;
  model::Cell cell = prev;
  core::Shared<model::CellPicture> pic = dpic;
  bool write = true;
  bool notes = p_.what == What::All || p_.what == What::Comments;

  if (p_.link) {
    const bool same_sheet = p_.same_doc && p_.dst_sheet == p_.clip.sheet;
    const std::string text =
        fmt::format("={}{}{}", same_sheet ? "" : core::quote_sheet(src_name_) + "!",
                    core::col_to_letters(from.col), from.row + 1);
    cell.set_formula(core::Shared<model::Formula>::make(model::Formula::make(text)));
    cell.value = core::Value();
    cell.set_rich_text({});
    pic = {};
    write = p_.what != What::Comments;
  } else {
    switch (p_.what) {
      case What::All:
      case What::AllExceptBorders: {
        cell = model::Cell();
        cell.set_rich_text(source.held_rich_text());
        pic = spic;
        std::optional<core::Shared<model::Formula>> f;
        if (source.has_formula()) f = adjusted(*source.formula(), from, to);
        if (f) {
          cell.set_formula(std::move(*f));
        } else {
          cell.value = source.value;
          cell.set_rich_error(source.held_rich_error());
        }
        cell.style = mapped_style(source.style);
        if (p_.what == What::AllExceptBorders)
          cell.style = ctx_.wb.styles.derive(cell.style, [&](model::Style& st) {
            st.borders = ctx_.wb.styles.get(prev.style).borders;
          });
        break;
      }
      case What::Formulas:
      case What::FormulasAndNumberFormats: {
        cell.set_rich_text({});
        cell.set_formula({});
        pic = spic;
        std::optional<core::Shared<model::Formula>> f;
        if (source.has_formula()) f = adjusted(*source.formula(), from, to);
        if (f) {
          cell.set_formula(std::move(*f));
          cell.value = core::Value();
        } else {
          cell.value = source.value;
        }
        if (p_.what == What::FormulasAndNumberFormats)
          cell.style = with_number_format(prev.style, source.style);
        break;
      }
      case What::Values:
      case What::ValuesAndNumberFormats:
        cell.set_rich_text({});
        cell.set_formula({});
        pic = spic;
        cell.value = shown;
        if (p_.what == What::ValuesAndNumberFormats)
          cell.style = with_number_format(prev.style, source.style);
        break;
      case What::Formats:
        cell.style = mapped_style(source.style);
        break;
      default:
        write = false;
        break;
    }
    const bool combines = p_.what == What::All || p_.what == What::Formulas ||
                          p_.what == What::Values || p_.what == What::ValuesAndNumberFormats;
    if (p_.op != Op::None && combines && !cell.has_formula()) {
      const bool picture = spic || dpic;
      apply_operation(cell, prev, p_.op, picture);
      if (picture) pic = {};
    }
  }
  if (write) {
    dst.cell_pictures.erase(to);
    dst.cells.set(to, std::move(cell));
    if (pic) dst.cell_pictures[to] = pic;
  }
  if (notes) {
    const auto& comments = p_.move ? taken_.comments : src_->comments;
    const auto& links = p_.move ? taken_.links : src_->hyperlinks;
    if (auto it = comments.find(from); it != comments.end()) dst.comments[to] = it->second;
    if (p_.what == What::All)
      if (auto it = links.find(from); it != links.end()) dst.hyperlinks[to] = it->second;
  }
  ctx_.changed.push_back({p_.dst_sheet, to.row, to.col});
}

}  // namespace

namespace {

Result Paster::run() {
  src_name_ = p_.clip.workbook->sheet(p_.clip.sheet)->name;
  if (p_.move)
    if (Result t = take_source(); !t) return t;
  src_ = p_.clip.workbook->sheet(p_.clip.sheet);
  if (!ctx_.wb.sheet(p_.dst_sheet)) return std::unexpected(EngineError::message("no such sheet"));
  const core::RangeRef area = p_.area();

  if (p_.what != What::Validation && p_.what != What::ColumnWidths) {
    std::vector<Offset> base;
    if (p_.link) {
      for (std::uint32_t r = 0; r <= p_.src.end.row - p_.src.start.row; ++r)
        for (std::uint32_t c = 0; c <= p_.src.end.col - p_.src.start.col; ++c)
          base.emplace_back(r, c);
    } else if (p_.move) {
      offsets_of(taken_.cells, p_.src, base);
      offsets_of(taken_.pictures, p_.src, base);
      offsets_of(taken_.comments, p_.src, base);
      offsets_of(taken_.links, p_.src, base);
    } else {
      for (const model::CellEntryView v : src_->cells.iter_range(p_.src))
        base.emplace_back(v.at.row - p_.src.start.row, v.at.col - p_.src.start.col);
      offsets_of(src_->cell_pictures, p_.src, base);
      offsets_of(src_->spill_values, p_.src, base);
      offsets_of(src_->comments, p_.src, base);
      offsets_of(src_->hyperlinks, p_.src, base);
    }
    sort_unique(base);
    for (std::uint32_t ri = 0; ri < p_.row_reps; ++ri)
      for (std::uint32_t ci = 0; ci < p_.col_reps; ++ci) {
        std::vector<Offset> tile = base;
        if (!p_.link) {
          const std::uint64_t r0 = std::uint64_t(p_.anchor.row) + std::uint64_t(ri) * p_.h;
          const std::uint64_t c0 = std::uint64_t(p_.anchor.col) + std::uint64_t(ci) * p_.w;
          if (r0 <= core::kLastRow && c0 <= core::kLastCol) {
            const core::RangeRef t{
                {std::uint32_t(r0), std::uint32_t(c0)},
                {std::uint32_t(std::min<std::uint64_t>(r0 + p_.h - 1, core::kLastRow)),
                 std::uint32_t(std::min<std::uint64_t>(c0 + p_.w - 1, core::kLastCol))}};
            std::vector<Offset> under;
            const model::Sheet& dst = *ctx_.wb.sheet(p_.dst_sheet);
            for (const model::CellEntryView v : dst.cells.iter_range(t))
              under.emplace_back(v.at.row - t.start.row, v.at.col - t.start.col);
            offsets_of(dst.cell_pictures, t, under);
            for (const Offset& o : under)
              tile.push_back(p_.transpose ? Offset{o.second, o.first} : o);
            sort_unique(tile);
          }
        }
        auto dst = ctx_.sheet_mut(p_.dst_sheet);
        if (!dst) return std::unexpected(dst.error());
        for (const Offset& o : tile) paste_position(**dst, o, ri, ci);
      }
  }

  if (!p_.link &&
      (p_.what == What::All || p_.what == What::Validation || p_.what == What::AllExceptBorders)) {
    ValidationPaste v{src_, p_.src, p_.dst_sheet, area, &p_.hidden, p_.transpose, p_.skip_blanks};
    if (auto done = paste_validations(ctx_.wb, v); !done) return std::unexpected(done.error());
  }

  if (p_.what == What::ColumnWidths) {
    auto dst = ctx_.sheet_mut(p_.dst_sheet);
    if (!dst) return std::unexpected(dst.error());
    if (p_.transpose) {
      auto last = src_->cols.upper_bound(p_.src.end.col);
      if (last != src_->cols.begin() && std::prev(last)->first >= p_.src.start.col)
        for (std::uint32_t c = area.start.col; c <= area.end.col; ++c)
          (*dst)->cols[c] = std::prev(last)->second;
    } else {
      for (std::uint32_t c = area.start.col; c <= area.end.col; ++c) {
        const std::uint32_t from = p_.src.start.col + (c - area.start.col) % p_.w;
        if (auto it = src_->cols.find(from); it != src_->cols.end()) (*dst)->cols[c] = it->second;
      }
    }
  }

  if ((p_.what == What::All || p_.what == What::Formats) && !p_.transpose) {
    auto dst = ctx_.sheet_mut(p_.dst_sheet);
    if (!dst) return std::unexpected(dst.error());
    model::Sheet& d = **dst;
    const std::vector<core::RangeRef>& merges = p_.move ? taken_.merges : src_->merges;
    for (const core::RangeRef m : merges) {
      if (!inside(p_.src, m.start) || !inside(p_.src, m.end)) continue;
      const std::uint64_t r0 = std::uint64_t(m.start.row) - p_.src.start.row + p_.anchor.row;
      const std::uint64_t c0 = std::uint64_t(m.start.col) - p_.src.start.col + p_.anchor.col;
      const std::uint64_t r1 = r0 + (m.end.row - m.start.row), c1 = c0 + (m.end.col - m.start.col);
      if (r1 > core::kLastRow || c1 > core::kLastCol) continue;
      const core::RangeRef placed{{std::uint32_t(r0), std::uint32_t(c0)},
                                  {std::uint32_t(r1), std::uint32_t(c1)}};
      if (std::any_of(d.tables.begin(), d.tables.end(),
                      [&](const model::Table& t) { return meets(t.range, placed); }))
        continue;
      std::erase_if(d.merges, [&](core::RangeRef old) { return meets(old, placed); });
      d.merges.push_back(placed);
    }
  }

  if (p_.move) {
    formula::Edit edit = formula::Edit::Move{p_.src, p_.anchor};
    if (p_.dst_sheet != p_.clip.sheet)
      edit = formula::Edit::MoveToSheet{ctx_.wb.sheet(p_.dst_sheet)->name, p_.src, p_.anchor};
    rewrite_all_formulas(ctx_.wb, src_name_, edit);
    ctx_.structural = true;
  }
  ctx_.sel = Selection{p_.anchor, p_.anchor, {area}};
  return Json();
}

}  // namespace

// Kept drawing and pivot graphs are written back only while untouched; a move has to mark
// them as edited. The preserved graphs are still opaque here, so nothing is marked yet.
void invalidate_preserved_drawings(model::Workbook&) {}

}  // namespace tabrix::engine::cmd::edit::paste_special

namespace tabrix::engine::cmd::edit::paste_special {
namespace {

constexpr std::string_view kTooManyAreas = "Too many separate validation areas to paste at once.";

std::uint64_t add_sat64(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Adjacent non-blank destination cells joined into rectangles: runs along rows, then grown
// downwards while the next row has the same run.
std::vector<core::RangeRef> rectangles(std::vector<core::CellRef> cells) {
  std::sort(cells.begin(), cells.end(), [](core::CellRef a, core::CellRef b) {
    return std::pair(a.row, a.col) < std::pair(b.row, b.col);
  });
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  std::vector<core::RangeRef> runs;
  for (const core::CellRef c : cells) {
    if (!runs.empty() && runs.back().end.row == c.row && runs.back().end.col + 1 == c.col)
      runs.back().end.col = c.col;
    else
      runs.push_back(core::RangeRef::cell(c));
  }
  std::vector<core::RangeRef> out;
  std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, std::size_t>
      open;  // row, c0, c1
  for (const core::RangeRef r : runs) {
    const auto key = std::tuple(r.start.row - 1, r.start.col, r.end.col);
    if (r.start.row > 0)
      if (auto it = open.find(key); it != open.end()) {
        out[it->second].end.row = r.start.row;
        const std::size_t at = it->second;
        open.erase(it);
        open[{r.start.row, r.start.col, r.end.col}] = at;
        continue;
      }
    open[{r.start.row, r.start.col, r.end.col}] = out.size();
    out.push_back(r);
  }
  return out;
}

}  // namespace

std::expected<std::vector<core::RangeRef>, EngineError> without_rows(
    core::RangeRef range, const std::vector<std::uint32_t>& rows) {
  std::vector<core::RangeRef> out;
  std::uint64_t next = range.start.row;
  const auto emit = [&](std::uint64_t first, std::uint64_t last) -> bool {
    if (out.size() >= kMaxValidationAreas) return false;
    out.push_back({{std::uint32_t(first), range.start.col}, {std::uint32_t(last), range.end.col}});
    return true;
  };
  for (auto it = std::lower_bound(rows.begin(), rows.end(), range.start.row);
       it != rows.end() && *it <= range.end.row; ++it) {
    if (*it > next && !emit(next, *it - 1))
      return std::unexpected(EngineError::message(std::string(kTooManyAreas)));
    next = std::max<std::uint64_t>(next, std::uint64_t(*it) + 1);
  }
  if (next <= range.end.row && !emit(next, range.end.row))
    return std::unexpected(EngineError::message(std::string(kTooManyAreas)));
  return out;
}

std::expected<void, EngineError> paste_validations(model::Workbook& wb, const ValidationPaste& v) {
  const model::Sheet& src = *v.source;
  const model::Sheet* dst_view = wb.sheet(v.dst_sheet);
  if (!dst_view) return std::unexpected(EngineError::message("no such sheet"));
  const std::vector<std::uint32_t> none;
  const std::vector<std::uint32_t>& hidden = v.hidden ? *v.hidden : none;
  const core::RangeRef sr = v.source_range;
  std::uint32_t h = sr.end.row - sr.start.row + 1, w = sr.end.col - sr.start.col + 1;
  if (v.transpose) std::swap(h, w);
  const std::uint32_t tiles_r =
      std::max<std::uint32_t>(1, (v.dst_area.end.row - v.dst_area.start.row + 1) / h);
  const std::uint32_t tiles_c =
      std::max<std::uint32_t>(1, (v.dst_area.end.col - v.dst_area.start.col + 1) / w);
  const auto tile_origin = [&](std::uint32_t ri, std::uint32_t ci) -> std::optional<core::CellRef> {
    const std::uint64_t r = std::uint64_t(v.dst_area.start.row) + std::uint64_t(ri) * h;
    const std::uint64_t c = std::uint64_t(v.dst_area.start.col) + std::uint64_t(ci) * w;
    if (r > core::kLastRow || c > core::kLastCol) return std::nullopt;
    return core::CellRef{std::uint32_t(r), std::uint32_t(c)};
  };
  const auto place = [&](core::CellRef origin, std::uint32_t dr,
                         std::uint32_t dc) -> std::optional<core::CellRef> {
    if (v.transpose) std::swap(dr, dc);
    const std::uint64_t r = std::uint64_t(origin.row) + dr, c = std::uint64_t(origin.col) + dc;
    if (r > core::kLastRow || c > core::kLastCol) return std::nullopt;
    return core::CellRef{std::uint32_t(r), std::uint32_t(c)};
  };

  std::vector<core::RangeRef> to_clear;
  if (v.skip_blanks && std::any_of(dst_view->validations.begin(), dst_view->validations.end(),
                                   [&](const model::Validation& rule) {
                                     return std::any_of(
                                         rule.ranges.begin(), rule.ranges.end(),
                                         [&](core::RangeRef r) { return meets(r, v.dst_area); });
                                   })) {
    std::vector<core::CellRef> filled;
    for (const model::CellEntryView c : src.cells.iter_range(sr)) {
      if (!c.cell.has_formula() && src.value(c.at.row, c.at.col).is_empty()) continue;
      for (std::uint32_t ri = 0; ri < tiles_r; ++ri)
        for (std::uint32_t ci = 0; ci < tiles_c; ++ci)
          if (const auto o = tile_origin(ri, ci))
            if (const auto at = place(*o, c.at.row - sr.start.row, c.at.col - sr.start.col);
                at && !std::binary_search(hidden.begin(), hidden.end(), at->row))
              filled.push_back(*at);
    }
    to_clear = rectangles(std::move(filled));
  }

  std::vector<model::Validation> rules;
  std::uint64_t areas = 0, bands = 0;
  for (const model::Validation& rule : src.validations) {
    std::vector<core::RangeRef> parts;
    for (const core::RangeRef r : rule.ranges)
      if (meets(r, sr))
        parts.push_back({{std::max(r.start.row, sr.start.row), std::max(r.start.col, sr.start.col)},
                         {std::min(r.end.row, sr.end.row), std::min(r.end.col, sr.end.col)}});
    if (parts.empty()) continue;
    std::vector<core::RangeRef> fresh;
    if (std::find(parts.begin(), parts.end(), sr) != parts.end()) {
      fresh.push_back(v.dst_area);
      areas = add_sat64(areas, 1);
    } else {
      areas = add_sat64(areas, std::uint64_t(parts.size()) * tiles_r * tiles_c);
      if (areas > kMaxValidationAreas)
        return std::unexpected(EngineError::message(std::string(kTooManyAreas)));
      for (std::uint32_t ri = 0; ri < tiles_r; ++ri)
        for (std::uint32_t ci = 0; ci < tiles_c; ++ci) {
          const auto o = tile_origin(ri, ci);
          if (!o) continue;
          for (const core::RangeRef part : parts) {
            const auto s = place(*o, part.start.row - sr.start.row, part.start.col - sr.start.col);
            if (!s) continue;
            std::uint32_t ph = part.end.row - part.start.row, pw = part.end.col - part.start.col;
            if (v.transpose) std::swap(ph, pw);
            fresh.push_back({*s,
                             {std::uint32_t(std::min<std::uint64_t>(std::uint64_t(s->row) + ph,
                                                                    core::kLastRow)),
                              std::uint32_t(std::min<std::uint64_t>(std::uint64_t(s->col) + pw,
                                                                    core::kLastCol))}});
          }
        }
    }
    if (areas > kMaxValidationAreas)
      return std::unexpected(EngineError::message(std::string(kTooManyAreas)));
    std::vector<core::RangeRef> cut;
    for (const core::RangeRef r : fresh) {
      auto b = without_rows(r, hidden);
      if (!b) return std::unexpected(b.error());
      bands = add_sat64(bands, b->size());
      if (bands > kMaxValidationAreas)
        return std::unexpected(EngineError::message(std::string(kTooManyAreas)));
      cut.insert(cut.end(), b->begin(), b->end());
    }
    if (cut.empty()) continue;
    model::Validation copy = rule;
    copy.ranges = std::move(cut);
    const core::CellRef from = rule.ranges.front().start, to = fresh.front().start;
    copy.f1 = data::validation::move_rule_formula(rule.f1, from, to);
    if (rule.f2) copy.f2 = data::validation::move_rule_formula(*rule.f2, from, to);
    rules.push_back(std::move(copy));
  }
  if (add_sat64(bands, to_clear.size()) > kMaxValidationAreas)
    return std::unexpected(EngineError::message(std::string(kTooManyAreas)));

  model::Sheet& dst = *wb.sheet_mut(v.dst_sheet);
  if (v.skip_blanks) {
    for (const core::RangeRef r : to_clear) data::validation::remove_validation_cells(dst, r);
    for (const model::Validation& rule : rules)
      for (const core::RangeRef r : rule.ranges) data::validation::remove_validation_cells(dst, r);
  } else {
    auto b = without_rows(v.dst_area, hidden);
    if (!b) return std::unexpected(b.error());
    for (const core::RangeRef r : *b) data::validation::remove_validation_cells(dst, r);
  }
  for (model::Validation& rule : rules) dst.validations.push_back(std::move(rule));
  return {};
}

Result paste_special(Session& session, const Json& params) {
  if (!session.clipboard) return std::unexpected(EngineError::message("Nothing to paste."));
  Plan p;
  p.clip = *session.clipboard;
  if (const auto w = str_param(params, "what")) {
    const auto what = what_of(*w);
    if (!what)
      return std::unexpected(bad("edit.pasteSpecial", fmt::format("unknown `what`: {}", *w)));
    p.what = *what;
  }
  if (const auto o = str_param(params, "operation")) {
    const auto op = op_of(*o);
    if (!op)
      return std::unexpected(bad("edit.pasteSpecial", fmt::format("unknown `operation`: {}", *o)));
    p.op = *op;
  }
  const auto flag = [&](const char* key) {
    return params.is_object() && params.contains(key) && params[key] == true;
  };
  p.skip_blanks = flag("skipBlanks");
  p.transpose = flag("transpose");
  p.link = flag("link");
  if (p.link && !p.clip.blocks.empty())
    return std::unexpected(EngineError::message("This action won't work on multiple selections."));
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  p.dst_sheet = *sheet;
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  DocState& d = **doc;
  const core::RangeRef selected = d.selection.ranges.empty()
                                      ? core::RangeRef::cell(d.selection.active)
                                      : d.selection.ranges.back();
  auto at = cell_param_on(session, params, "at", *sheet);
  if (!at) return std::unexpected(at.error());
  p.anchor = at->value_or(selected.start);
  p.same_doc = p.clip.window == d.doc_id;
  if (p.link && !p.same_doc)
    return std::unexpected(EngineError::message(
        "Links can only be pasted into the workbook the cells were copied from."));
  const model::Sheet* clip_sheet = p.clip.workbook->sheet(p.clip.sheet);

  // A whole-line copy pastes whole lines, so cells without a counterpart are cleared too.
  p.src = p.clip.range;
  const core::RangeRef area{{p.clip.mark[0], p.clip.mark[1]}, {p.clip.mark[2], p.clip.mark[3]}};
  if (clip_sheet && p.clip.blocks.empty() && (area.is_whole_columns() || area.is_whole_rows()) &&
      inside(area, p.src.start) && inside(area, p.src.end)) {
    bool filtered = false;
    if (!p.clip.cut)
      for (auto it = clip_sheet->rows.lower_bound(area.start.row);
           it != clip_sheet->rows.end() && it->first <= area.end.row && !filtered; ++it)
        filtered = clip_sheet->is_row_filtered(it->first);
    if (!filtered) p.src = area;
  }
  p.h = p.src.end.row - p.src.start.row + 1;
  p.w = p.src.end.col - p.src.start.col + 1;
  if (p.transpose) std::swap(p.h, p.w);

  const std::uint64_t sel_rows = std::uint64_t(selected.end.row) - selected.start.row + 1;
  const std::uint64_t sel_cols = std::uint64_t(selected.end.col) - selected.start.col + 1;
  if (sel_rows % p.h == 0 && sel_cols % p.w == 0 && !selected.is_single_cell() && !*at &&
      !selected.is_whole_columns() && !selected.is_whole_rows() &&
      sel_rows * sel_cols <= 4'000'000) {
    p.row_reps = std::uint32_t(sel_rows / p.h);
    p.col_reps = std::uint32_t(sel_cols / p.w);
  }
  if ((p.row_reps > 1 || p.col_reps > 1) && p.h == 1)
    if (const model::Sheet* s = d.workbook->sheet(*sheet)) p.hidden = filtered_rows(*s, selected);
  if (std::uint64_t(p.anchor.row) + std::uint64_t(p.h) * p.row_reps - 1 > core::kLastRow ||
      std::uint64_t(p.anchor.col) + std::uint64_t(p.w) * p.col_reps - 1 > core::kLastCol)
    return std::unexpected(
        EngineError::message("The copied cells don't fit here: paste them where the whole copied "
                             "area fits on the sheet."));
  if (p.link) {
    const std::uint64_t cells = std::uint64_t(p.h) * p.w;
    const std::uint64_t reps = std::uint64_t(p.row_reps) * p.col_reps;
    if (cells > 1'048'576 || reps > 1'048'576 || cells * reps > 1'048'576)
      return std::unexpected(EngineError::message("Too many cells to paste as links at once."));
  }
  p.move = p.clip.cut && p.same_doc;
  if (p.move) {
    if (p.what != What::All || p.link || p.skip_blanks || p.transpose || p.op != Op::None)
      return std::unexpected(EngineError::message(std::string(kCutOptions)));
    if (!*at && !selected.is_single_cell() && (sel_rows != p.h || sel_cols != p.w))
      return std::unexpected(EngineError::message(
          "The cut cells and the paste area aren't the same size and shape: select one cell, or an "
          "area the size of the cut cells."));
    p.row_reps = p.col_reps = 1;
    p.hidden.clear();
    if (const model::Sheet* s = d.workbook->sheet(*sheet))
      if (!filtered_rows(*s, p.area()).empty())
        return std::unexpected(
            EngineError::message("The cut area can't be pasted into rows the filter hides."));
    // A block cutting through an array formula would leave half of it behind.
    if (const model::Sheet* s = d.workbook->sheet(p.clip.sheet))
      for (const model::CellEntryView v :
           s->cells.iter_range(core::RangeRef{{0, 0}, {core::kLastRow, core::kLastCol}}))
        if (v.cell.has_formula() && v.cell.formula()->array) {
          const core::RangeRef a = *v.cell.formula()->array;
          if (meets(a, p.src) && !(inside(p.src, a.start) && inside(p.src, a.end)))
            return std::unexpected(EngineError::message(std::string(kPartOfArray)));
        }
  }
  if (!clip_sheet)
    return std::unexpected(EngineError::message("The copied sheet no longer exists."));

  Result done = tx::edit(session, [&](Ctx& ctx) { return Paster(p, ctx).run(); });
  if (!done) return done;
  auto after = session.doc_mut();
  if (!after) return std::unexpected(after.error());
  if (!p.same_doc && p.what != What::Comments && p.what != What::ColumnWidths &&
      (p.link || (p.what != What::Values && p.what != What::Formats &&
                  p.what != What::ValuesAndNumberFormats)) &&
      p.clip.from_file)
    (*after)->from_file = true;
  if (p.move) session.clipboard.reset();
  return Json{{"pasted", (*after)->selection.a1()}};
}

}  // namespace tabrix::engine::cmd::edit::paste_special
