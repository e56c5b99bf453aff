// Function calls: the evaluator-bound dispatcher, then the function registry.

#include <algorithm>
#include <array>
#include <cmath>

#include "bound.hpp"
#include "outside.hpp"
#include "scoped.hpp"
#include "tabrix/calc/array.hpp"
#include "tabrix/calc/fn_ctx.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/util.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

using functions::Arg;
using functions::FunctionSpec;

namespace {

// Functions that work on whole arrays: inside them a legacy formula's references are not
// reduced to one cell.
constexpr std::array<std::string_view, 30> kArrayContext = {
    "MAP",      "SORT",      "TAKE",      "DROP",       "SCAN",       "MMULT",
    "TREND",    "TOCOL",     "TOROW",     "BYROW",      "BYCOL",      "LINEST",
    "LOGEST",   "GROWTH",    "FILTER",    "SORTBY",     "UNIQUE",     "HSTACK",
    "VSTACK",   "EXPAND",    "REDUCE",    "MDETERM",    "MINVERSE",   "WRAPROWS",
    "WRAPCOLS", "TRANSPOSE", "FREQUENCY", "SUMPRODUCT", "CHOOSECOLS", "CHOOSEROWS",
};
// Functions whose result a legacy formula reduces to one value.
constexpr std::array<std::string_view, 4> kScalarResult = {"ROW", "COLUMN", "IFNA", "IFERROR"};
// Information functions that see a picture made by a formula as a picture, not as #VALUE!.
constexpr std::array<std::string_view, 8> kPictureAware = {
    "ISNA", "TYPE", "ISTEXT", "ISERROR", "ISBLANK", "ISNUMBER", "ISLOGICAL", "ERROR.TYPE"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) noexcept {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

struct Shape {
  std::uint64_t rows;
  std::uint64_t cols;
};

// The size the criteria range of SUMIF and AVERAGEIF gives its sum range.
std::optional<Shape> criteria_shape(const Ev& ev) {
  if (const Value* v = ev.as_value()) {
    if (!v->is_array()) return Shape{1, 1};
    const auto cap = [](std::size_t n) { return std::min<std::uint64_t>(n, 4'294'967'295ULL); };
    return Shape{cap(v->as_array().rows()), cap(v->as_array().cols())};
  }
  if (const Ev::Areas* areas = ev.as_areas()) {
    if (areas->size() != 1) return std::nullopt;
    return Shape{areas->front().range.row_count(), areas->front().range.col_count()};
  }
  if (ev.as_picture()) return Shape{1, 1};
  return std::nullopt;
}

}  // namespace

Ev Evaluator::call(std::string_view fn, std::span<const Expr> args) {
  const bool flag = implicit_intersection;
  Ev result;
  {
    const detail::Restore<bool> keep(implicit_intersection,
                                     among(kArrayContext, fn) ? false : implicit_intersection);
    result = call_inner(fn, args);
  }
  if (flag && among(kScalarResult, fn)) {
    if (const Value* v = result.as_value()) return v->scalar();
    return intersect(std::move(result));
  }
  return result;
}

Ev Evaluator::call_inner(std::string_view fn, std::span<const Expr> args) {
  if (const bound::Fn bound_fn = bound::find(fn)) return bound_fn(*this, fn, args);
  return builtin(fn, args);
}

Ev Evaluator::builtin(std::string_view fn, std::span<const Expr> args) {
  const FunctionSpec* entry = functions::lookup(fn);
  if (!entry) {
    // Not a worksheet function: perhaps a name holding a lambda.
    const Ev named = name(fn);
    if (const auto* l = named.lambda_ref()) return apply_lambda(*l, args);
    if (auto e = named.error_value()) return Ev::error(*e);
    return Ev::error(CellError::Name);
  }
  if (args.size() < entry->min_args || args.size() > entry->max_args)
    return Ev::error(CellError::Value);

  const std::string_view canonical = entry->name;
  if (external::is_external(canonical)) return external::evaluate(*this, canonical, args);
  if (entry->category == functions::Category::Cube) return cube::evaluate(host, canonical, args);
  if (canonical == "SUM") return aggregate(0, args);
  if (canonical == "COUNT") return aggregate(1, args);
  if (canonical == "AVERAGE") return aggregate(2, args);

  FnCtx ctx(*this);
  const bool sumif = args.size() == 3 && (canonical == "SUMIF" || canonical == "AVERAGEIF");
  const std::size_t lambda_at = canonical == "GROUPBY" ? 2 : canonical == "PIVOTBY" ? 3 : SIZE_MAX;
  const bool picture_aware = among(kPictureAware, canonical);
  std::optional<Shape> shape;

  std::vector<Arg> evaluated;
  evaluated.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool flag = implicit_intersection;
    Ev ev = eval(args[i]);
    if (flag && entry->kind(i) == functions::kScalar && ev.as_areas())
      ev = intersect(std::move(ev));
    if (i == lambda_at && ev.lambda_ref()) {
      ctx.lambda = *ev.lambda_ref();
      ev = Ev();
    }
    const Ev::Areas* areas = ev.as_areas();
    if (entry->category == functions::Category::Database && i == 2 && areas && areas->size() == 1)
      ctx.criteria = areas->front();
    if (sumif && i == 0) shape = criteria_shape(ev);
    if (sumif && i == 2 && areas && areas->size() == 1 && shape) {
      // The sum range always takes the criteria range's size, from its own first cell.
      Area a = areas->front();
      a.range.end.row = static_cast<std::uint32_t>(std::min<std::uint64_t>(
          std::uint64_t{a.range.start.row} + shape->rows - 1, core::kLastRow));
      a.range.end.col = static_cast<std::uint32_t>(std::min<std::uint64_t>(
          std::uint64_t{a.range.start.col} + shape->cols - 1, core::kLastCol));
      ev = Ev::area(a);
      areas = ev.as_areas();
    }
    if (picture_aware && i == 0) {
      bool picture = false;
      if (const Picture* p = ev.as_picture()) {
        picture = p->options.has_value();
      } else if (areas && areas->size() == 1 && areas->front().range.is_single_cell()) {
        const Area& a = areas->front();
        const Value v = host.cell_value(a.sheet, a.range.start.row, a.range.start.col);
        if (v.is_error() && v.as_error() == CellError::Value) {
          const auto pic = host.picture(a.sheet, a.range.start.row, a.range.start.col);
          picture = pic && pic->options;
        }
      }
      if (picture) {
        if (canonical == "TYPE") return Value::number(128);
        if (canonical == "ERROR.TYPE") return Ev::error(CellError::NA);
        return Value::boolean(false);
      }
    }
    const bool from_reference = areas != nullptr;
    Value v = areas && areas->size() >= 2 ? areas_row(*areas) : deref(ev);
    evaluated.push_back(Arg{std::move(v), from_reference});
  }
  if (evaluated.size() > functions::kMaxCallArgs) return Ev::error(CellError::Value);
  return functions::lift::call_lifted(*entry, evaluated, ctx);
}

// --- the worksheet-function context ---------------------------------------------------------

core::DateSystem FnCtx::date_system() {
  return evaluator.host.workbook().date_system;
}

double FnCtx::now_serial() {
  return evaluator.host.now_serial();
}

double FnCtx::random() {
  return evaluator.host.random();
}

std::optional<bool> FnCtx::computed_criterion(std::size_t crit_row, std::size_t crit_col,
                                              const core::Array& database, std::size_t record_row) {
  if (!criteria) return std::nullopt;
  const core::RangeRef& area = criteria->range;
  const std::uint64_t r = std::uint64_t{area.start.row} + crit_row;
  const std::uint64_t c = std::uint64_t{area.start.col} + crit_col;
  if (r > core::kLastRow || c > core::kLastCol || r > area.end.row || c > area.end.col)
    return std::nullopt;
  Host& host = evaluator.host;
  const model::Sheet* s = host.workbook().sheet(criteria->sheet);
  if (!s) return std::nullopt;
  const model::Cell* cell =
      s->cells.get(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
  if (!cell || !cell->has_formula() || !cell->formula()->held_expr()) return std::nullopt;

  // The criterion is written for the first record and re-aimed at each one.
  const Expr expr = formula::shift_relative(*cell->formula()->held_expr(),
                                            static_cast<std::int64_t>(record_row) - 1, 0);
  std::vector<Local> fields;
  for (std::size_t j = 0; j < database.cols(); ++j) {
    const Value& header = database.at(0, j);
    if (!header.is_text()) continue;
    const std::string_view field = core::trim_white_space(header.as_text());
    if (field.empty()) continue;
    Value v = record_row < database.rows() ? database.at(record_row, j) : Value();
    fields.emplace_back(std::string(field), Ev(std::move(v)));
  }

  Evaluator child(host, criteria->sheet, static_cast<std::uint32_t>(r),
                  static_cast<std::uint32_t>(c));
  child.locals = std::move(fields);
  child.implicit_intersection = evaluator.implicit_intersection;
  child.depth = evaluator.depth;
  child.lambda_depth = evaluator.lambda_depth;
  child.lambda_budget = evaluator.lambda_budget;
  child.stack_base = evaluator.stack_base;
  child.stack_limit = evaluator.stack_limit;
  const Value v = child.value(expr).scalar();
  evaluator.lambda_budget = child.lambda_budget;
  const auto truth = v.to_bool();
  return truth ? *truth : false;
}

std::optional<Value> FnCtx::call_lambda(const Value& v) {
  if (!lambda) return std::nullopt;
  if (lambda->params.size() != 1) return Value::error(CellError::Value);
  const Value out = evaluator.deref(evaluator.call_lambda_values(lambda, {Ev(v)}));
  if (!out.is_array()) return out;
  if (out.as_array().data().size() == 1) return out.as_array().data().front();
  return Value::error(CellError::Calc);
}

// --- direct SUM, COUNT and AVERAGE ------------------------------------------------------------

namespace {
constexpr int kSum = 0;
constexpr int kCount = 1;
constexpr int kAverage = 2;

void add_number(RunningTotal& t, double x) noexcept {
  if (t.kept) t.sum += t.kept_number;
  t.kept_number = x;
  t.kept = true;
}
}  // namespace

Ev Evaluator::aggregate(int kind, std::span<const Expr> args) {
  RunningTotal total;
  std::optional<CellError> first;
  for (const Expr& arg : args) {
    // A refused or failed evaluation is an error even for COUNT, which counts no error value.
    bool failed = false;
    const Ev ev = guarded([&] { return eval_inner(arg); }, &failed);
    std::optional<CellError> err;
    if (failed) {
      err = CellError::Num;
    } else if (const Ev::Areas* areas = ev.as_areas()) {
      for (const Area& a : *areas)
        if (auto e = aggregate_area(kind, a, total); e && !err) err = e;
    } else {
      err = aggregate_value(kind, deref(ev), false, total);
    }
    if (err && !first) first = err;
  }
  if (first) return Ev::error(*first);

  const double sum = total.kept ? array::snapped_add(total.sum, total.kept_number) : total.sum;
  auto finish = [](double x) {
    if (!std::isfinite(x)) return Value::error(CellError::Num);
    return Value::number(x == 0 ? 0.0 : x);
  };
  if (kind == kSum) return finish(sum);
  if (kind == kCount) return Value::number(static_cast<double>(total.count));
  if (total.count == 0) return Ev::error(CellError::Div0);
  return finish(sum / static_cast<double>(total.count));
}

std::optional<CellError> Evaluator::aggregate_area(int kind, const Area& area,
                                                   RunningTotal& total) {
  if (area.range.is_single_cell()) return aggregate_value(kind, area_value(area), true, total);
  if (kind != kCount && !total.kept) {
    if (auto parts = host.range_sum_parts(area.sheet, area.range)) {
      total = *parts;
      return std::nullopt;
    }
  }
  if (kind == kCount) {
    if (auto s = host.range_sum(area.sheet, area.range)) {
      total.count = saturating_add(total.count, s->count);
      return std::nullopt;
    }
  }
  std::optional<CellError> seen;
  auto visit = [&](const Value& v) {
    if (v.is_number()) {
      add_number(total, v.as_number());
      total.count = saturating_add(total.count, 1);
    } else if (v.is_error() && kind != kCount) {
      seen = v.as_error();
      return false;
    }
    return true;
  };
  if (host.visit_range(area.sheet, area.range, visit)) return seen;
  return aggregate_value(kind, area_value(area), true, total);
}

std::optional<CellError> Evaluator::aggregate_value(int kind, const Value& v, bool from_reference,
                                                    RunningTotal& total) {
  const FunctionSpec* count = functions::lookup("COUNT");
  if (!count) return CellError::Name;
  const Arg arg{v, from_reference};
  const std::span<const Arg> one(&arg, 1);
  if (kind != kCount) {
    if (auto e = functions::util::for_each_number(one, [&](double x) { add_number(total, x); }))
      return e;
    if (kind == kSum) return std::nullopt;
  }
  if (count->min_args >= 2 || count->max_args < 1) return CellError::Value;
  FnCtx ctx(*this);
  const Value n = functions::lift::call_lifted(*count, one, ctx);
  if (n.is_number()) {
    total.count = saturating_add(total.count, static_cast<std::uint64_t>(n.as_number()));
    return std::nullopt;
  }
  return n.is_error() ? n.as_error() : CellError::Value;
}

}  // namespace tabrix::calc
