#include "tabrix/calc/special.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "tabrix/core/ascii.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::special {

using formula::BinOp;

namespace {

constexpr std::array<std::string_view, 34> kSpecial = {
    "IF",        "IFS",       "ROW",       "LET",       "MAP",         "IFNA",         "ROWS",
    "CELL",      "TEXT",      "SCAN",      "AREAS",     "ISREF",       "SHEET",        "INDEX",
    "BYROW",     "BYCOL",     "CHOOSE",    "SWITCH",    "COLUMN",      "SHEETS",       "OFFSET",
    "LAMBDA",    "REDUCE",    "IFERROR",   "COLUMNS",   "INDIRECT",    "SUBTOTAL",     "ISFORMULA",
    "TRIMRANGE", "AGGREGATE", "ISOMITTED", "MAKEARRAY", "FORMULATEXT", "GETPIVOTDATA",
};

// Functions whose result can change while no cell they name changes.
constexpr std::array<std::string_view, 10> kVolatile = {
    "NOW",  "TODAY", "RAND",   "RANDBETWEEN", "RANDARRAY",
    "CELL", "INFO",  "OFFSET", "INDIRECT",    "GETPIVOTDATA",
};

// The sheets a reference's selection names; none when a named sheet is missing.
void each_sheet(const formula::SheetSel& sel, const model::Workbook& wb, std::size_t current,
                auto&& f) {
  if (sel.is_current()) return f(current);
  if (const auto* named = sel.as_named()) {
    if (const auto s = wb.sheet_index(named->name)) f(*s);
    return;
  }
  const auto* span = sel.as_span();
  const auto a = wb.sheet_index(span->first);
  const auto b = wb.sheet_index(span->last);
  if (!a || !b) return;
  for (std::size_t s = std::min(*a, *b); s <= std::max(*a, *b); ++s) f(s);
}

bool is_sumif(const Expr::Call& c) {
  return c.args.size() == 3 && (c.name == "SUMIF" || c.name == "AVERAGEIF");
}

bool literal(const Expr& e) {
  switch (e.kind()) {
    case Expr::Kind::Number:
    case Expr::Kind::Text:
    case Expr::Kind::Bool:
    case Expr::Kind::Error:
    case Expr::Kind::Array:
    case Expr::Kind::Missing:
      return true;
    default:
      return false;
  }
}

class Scan {
 public:
  Scan(const model::Workbook& wb, std::size_t sheet, Precedents& out)
      : wb_(wb), sheet_(sheet), out_(out) {}

  void run(const Expr& root) {
    root.walk([&](const Expr& e) {
      direct_areas(e, out_.areas);
      switch (e.kind()) {
        case Expr::Kind::Name:
        case Expr::Kind::Struct:
          out_.is_volatile = true;
          break;
        case Expr::Kind::Binary: {
          const auto& b = e.as<Expr::Binary>();
          if (b.op == BinOp::Range && !(b.left->is<Expr::Ref>() && b.right->is<Expr::Ref>()))
            merged_areas(e);
          break;
        }
        case Expr::Kind::Call:
          if (volatile_call(e.as<Expr::Call>())) out_.is_volatile = true;
          break;
        default:
          break;
      }
    });
  }

 private:
  // The areas one node reads by itself: a reference's, and the sum range a SUMIF takes.
  void direct_areas(const Expr& e, std::vector<Area>& out) const {
    if (const auto* r = e.get_if<Expr::Ref>()) {
      each_sheet(r->ref.sheet, wb_, sheet_, [&](std::size_t s) {
        out.push_back({s, r->ref.range()});
      });
      return;
    }
    const auto* c = e.get_if<Expr::Call>();
    if (!c || !is_sumif(*c)) return;
    const auto* criteria = c->args[0].get_if<Expr::Ref>();
    const auto* sum = c->args[2].get_if<Expr::Ref>();
    if (!criteria || !sum) return;
    const core::RangeRef shape = criteria->ref.range();
    core::RangeRef r = sum->ref.range();
    r.end.row = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::uint64_t{r.start.row} + shape.row_count() - 1, core::kLastRow));
    r.end.col = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::uint64_t{r.start.col} + shape.col_count() - 1, core::kLastCol));
    each_sheet(sum->ref.sheet, wb_, sheet_, [&](std::size_t s) { out.push_back({s, r}); });
  }

  // A range operator over something other than two plain references (A1:INDEX(B1:B5,2))
  // may reach any cell between everything its operands read: one rectangle per sheet.
  // Rectangles merged inside it lie within what its references span, so the references and
  // sum ranges below it decide the result.
  void merged_areas(const Expr& range) {
    std::vector<Area> found;
    range.walk([&](const Expr& e) { direct_areas(e, found); });
    std::vector<Area> merged;
    for (const Area& a : found) {
      auto it = std::find_if(merged.begin(), merged.end(),
                             [&](const Area& m) { return m.sheet == a.sheet; });
      if (it == merged.end()) {
        merged.push_back(a);
        continue;
      }
      it->range.start.row = std::min(it->range.start.row, a.range.start.row);
      it->range.start.col = std::min(it->range.start.col, a.range.start.col);
      it->range.end.row = std::max(it->range.end.row, a.range.end.row);
      it->range.end.col = std::max(it->range.end.col, a.range.end.col);
    }
    out_.areas.insert(out_.areas.end(), merged.begin(), merged.end());
  }

  static bool volatile_call(const Expr::Call& c) {
    if (is_sumif(c)) {
      // The sum range takes the criteria range's size, which only two plain references
      // tell ahead of evaluation; a computed one can be anywhere.
      if (c.args[0].is<Expr::Ref>() && c.args[2].is<Expr::Ref>()) return false;
      return !literal(c.args[2]);
    }
    if (std::find(kVolatile.begin(), kVolatile.end(), c.name) != kVolatile.end()) return true;
    const functions::FunctionSpec* entry = functions::lookup(c.name);
    if (entry) return entry->category == functions::Category::Cube;
    return !is_special(c.name);
  }

  const model::Workbook& wb_;
  std::size_t sheet_;
  Precedents& out_;
};

}  // namespace

bool is_special(std::string_view name) noexcept {
  return std::find(kSpecial.begin(), kSpecial.end(), name) != kSpecial.end();
}

bool is_known_function(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = core::ascii_upper(c);
  return is_special(upper) || functions::lookup(name) != nullptr;
}

Precedents precedents(const Expr& expr, const model::Workbook& wb, std::size_t sheet) {
  Precedents out;
  Scan(wb, sheet, out).run(expr);
  return out;
}

std::optional<Precedents> precedents(const model::Formula& formula, const model::Workbook& wb,
                                     std::size_t sheet) {
  return formula.visit_expr([&](const Expr& e) { return precedents(e, wb, sheet); });
}

}  // namespace tabrix::calc::special
