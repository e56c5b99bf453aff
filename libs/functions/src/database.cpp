#include "tabrix/functions/database.hpp"

#include <cmath>
#include <utility>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/functions/criteria.hpp"
#include "tabrix/functions/descriptive.hpp"

namespace tabrix::functions::database {

using core::CellError;
using core::Value;
using criteria::Criterion;

namespace {

using Number = std::expected<double, CellError>;

// The array rule of the criterion language: an array stands for its first element, again
// while that is an array.
const Value& innermost(const Value& v) noexcept {
  const Value* x = &v;
  while (x->is_array()) x = &x->as_array().data().front();
  return *x;
}

// A text in a criteria cell. Texts that read as something other than plain text are
// criteria as written; a plain text selects the texts beginning with it, so it gets a
// trailing "*".
Criterion criteria_cell_text(std::string_view t) {
  const bool as_written =
      (!t.empty() && (t[0] == '<' || t[0] == '=' || t[0] == '>')) ||
      core::parse_numeric(core::trim_white_space(t), core::DateSystem::D1900).has_value() ||
      core::ascii_iequals(t, "TRUE") || core::ascii_iequals(t, "FALSE") ||
      core::parse_error(t).has_value() || (!t.empty() && t.back() == '*');
  if (as_written) return Criterion::parse_text(t);
  std::string pattern(t);
  pattern += '*';
  return Criterion::parse_text(pattern);
}

// The column a criteria name cell names: a text by its text, a number by its display text;
// other names name nothing.
std::optional<std::size_t> named_column(const core::Array& db, const Value& name) {
  if (name.is_text()) return find_column(db, name.as_text());
  if (name.is_number()) return find_column(db, core::number_to_text(name.as_number()));
  return std::nullopt;
}

struct Condition {
  std::size_t crit_col = 0;
  // Nothing: the column's name is no field, and the host decides.
  std::optional<std::size_t> db_col;
  Criterion criterion;
};

struct CriteriaRow {
  std::size_t crit_row = 0;
  std::vector<Condition> conditions;
};

// Every criteria row of the criteria range, each cell read once and each name looked up
// once.
std::vector<CriteriaRow> read_criteria(const core::Array& crit, const core::Array& db) {
  std::vector<CriteriaRow> out;
  if (crit.rows() < 2) return out;
  std::vector<std::optional<std::optional<std::size_t>>> columns(crit.cols());
  out.reserve(crit.rows() - 1);
  for (std::size_t r = 1; r < crit.rows(); ++r) {
    CriteriaRow row{r, {}};
    for (std::size_t c = 0; c < crit.cols(); ++c) {
      const Value& cell = innermost(crit.at(r, c));
      if (cell.is_empty()) continue;
      if (!columns[c]) columns[c] = named_column(db, innermost(crit.at(0, c)));
      Condition cond{c, *columns[c], {}};
      if (cell.is_text()) {
        cond.criterion = criteria_cell_text(cell.as_text());
      } else {
        // Numbers, logicals and errors compare as themselves; their reading cannot fail.
        cond.criterion = std::move(*Criterion::parse_arg(cell));
      }
      row.conditions.push_back(std::move(cond));
    }
    out.push_back(std::move(row));
  }
  return out;
}

// The field argument: its column, nothing for an empty field, or the error.
std::expected<std::optional<std::size_t>, CellError> read_field(const Value& arg,
                                                                const core::Array& db) {
  const Value* f = &arg;
  if (f->is_array()) {
    f = &f->as_array().data().front();
    if (f->is_array()) return std::nullopt;
  }
  switch (f->kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Array:
      return std::nullopt;
    case Value::Kind::Text:
      if (auto c = find_column(db, f->as_text())) return c;
      return std::unexpected(CellError::Value);
    case Value::Kind::Number: {
      // A position counted from 1, truncated; compared as a double so that NaN and huge
      // numbers are refused before any conversion.
      const double x = std::trunc(f->as_number());
      if (!(x >= 1 && x <= static_cast<double>(db.cols())))
        return std::unexpected(CellError::Value);
      return static_cast<std::size_t>(x) - 1;
    }
    case Value::Kind::Bool:
      return std::unexpected(CellError::Value);
    case Value::Kind::Error:
      return std::unexpected(f->as_error());
  }
  return std::nullopt;
}

Number sum(const std::vector<double>& xs) noexcept {
  double s = 0;
  for (double x : xs) s += x;
  return s;
}

// The variances are the statistics list's own two-pass ones.
Number variance(const std::vector<double>& xs, bool sample) noexcept {
  return stat::descriptive::variance(xs, sample);
}

Number deviation(Number var) noexcept {
  if (!var) return var;
  return std::sqrt(*var);
}

// Runs an aggregate over the field's numbers and finishes its result.
template <class F>
Value over_numbers(std::span<const Arg> args, Ctx& ctx, F&& f) {
  auto xs = field_numbers(args, ctx);
  if (!xs) return util::finish(xs.error());
  return util::finish(Number(f(*xs)));
}

Value count_fields(std::span<const Arg> args, Ctx& ctx, bool (*counts)(const Value&)) {
  auto sel = select(args, ctx);
  if (!sel) return util::finish(sel.error());
  if (!sel->field) return util::finish(Number(static_cast<double>(sel->records.size())));
  std::size_t n = 0;
  for (std::size_t k : sel->records)
    if (counts(sel->database->at(k, *sel->field))) ++n;
  return util::finish(Number(static_cast<double>(n)));
}

}  // namespace

std::optional<std::size_t> find_column(const core::Array& db, std::string_view name) {
  const std::string_view want = core::trim_white_space(name);
  for (std::size_t c = 0; c < db.cols(); ++c) {
    const Value& cell = db.at(0, c);
    if (cell.is_text()) {
      if (core::compare_text(core::trim_white_space(cell.as_text()), want) == core::Ordering::Equal)
        return c;
    } else if (cell.is_number()) {
      if (core::number_to_text(cell.as_number()) == want) return c;
    }
  }
  return std::nullopt;
}

std::expected<Selection, CellError> select(std::span<const Arg> args, Ctx& ctx) {
  if (args.size() < 3) return std::unexpected(CellError::Value);
  if (args[0].value.is_error()) return std::unexpected(args[0].value.as_error());
  if (args[2].value.is_error()) return std::unexpected(args[2].value.as_error());
  Selection sel{std::nullopt, {}, util::as_array(args[0])};
  const core::Array& db = *sel.database;
  const util::ArrayRef crit = util::as_array(args[2]);

  auto field = read_field(args[1].value, db);
  if (!field) return std::unexpected(field.error());
  sel.field = *field;

  const std::vector<CriteriaRow> rows = read_criteria(*crit, db);
  for (std::size_t k = 1; k < db.rows(); ++k) {
    if (core::cancelled()) return std::unexpected(CellError::Value);
    bool selected = rows.empty();
    for (const CriteriaRow& row : rows) {
      bool all = true;
      for (const Condition& c : row.conditions) {
        if (c.db_col) {
          all = c.criterion.matches(db.at(k, *c.db_col));
        } else {
          // False and no answer both reject.
          all = ctx.computed_criterion(row.crit_row, c.crit_col, db, k).value_or(false);
        }
        if (!all) break;
      }
      if (all) {
        selected = true;
        break;
      }
    }
    if (selected) sel.records.push_back(k);
  }
  return sel;
}

std::expected<std::vector<double>, CellError> field_numbers(std::span<const Arg> args, Ctx& ctx) {
  auto sel = select(args, ctx);
  if (!sel) return std::unexpected(sel.error());
  if (!sel->field) return std::unexpected(CellError::Value);
  std::vector<double> out;
  for (std::size_t k : sel->records) {
    const Value& v = sel->database->at(k, *sel->field);
    if (v.is_number()) out.push_back(v.as_number());
  }
  return out;
}

Value dsum(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx, [](const std::vector<double>& xs) { return sum(xs); });
}

Value daverage(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx, [](const std::vector<double>& xs) -> Number {
    if (xs.empty()) return std::unexpected(CellError::Div0);
    return *sum(xs) / static_cast<double>(xs.size());
  });
}

Value dmax(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx, [](const std::vector<double>& xs) -> Number {
    if (xs.empty()) return 0.0;
    double m = xs.front();
    for (double x : xs)
      if (x > m) m = x;
    return m;
  });
}

Value dmin(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx, [](const std::vector<double>& xs) -> Number {
    if (xs.empty()) return 0.0;
    double m = xs.front();
    for (double x : xs)
      if (x < m) m = x;
    return m;
  });
}

Value dproduct(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx, [](const std::vector<double>& xs) -> Number {
    // No numbers is 0, not the empty product.
    if (xs.empty()) return 0.0;
    double p = 1;
    for (double x : xs) p *= x;
    return p;
  });
}

Value dvar(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx, [](const std::vector<double>& xs) { return variance(xs, true); });
}

Value dvarp(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx, [](const std::vector<double>& xs) { return variance(xs, false); });
}

Value dstdev(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx,
                      [](const std::vector<double>& xs) { return deviation(variance(xs, true)); });
}

Value dstdevp(std::span<const Arg> args, Ctx& ctx) {
  return over_numbers(args, ctx,
                      [](const std::vector<double>& xs) { return deviation(variance(xs, false)); });
}

Value dcount(std::span<const Arg> args, Ctx& ctx) {
  return count_fields(args, ctx, [](const Value& v) { return v.is_number(); });
}

Value dcounta(std::span<const Arg> args, Ctx& ctx) {
  // A zero-length text counts; only the empty cell does not.
  return count_fields(args, ctx, [](const Value& v) { return !v.is_empty(); });
}

Value dget(std::span<const Arg> args, Ctx& ctx) {
  auto sel = select(args, ctx);
  if (!sel) return util::finish(sel.error());
  if (!sel->field) return util::finish(CellError::Value);
  const Value* found = nullptr;
  for (std::size_t k : sel->records) {
    const Value& v = sel->database->at(k, *sel->field);
    if (v.is_empty() || (v.is_text() && v.as_text().empty())) continue;
    if (found) return util::finish(CellError::Num);
    found = &v;
  }
  if (!found) return util::finish(CellError::Value);
  return util::finish(util::Outcome(*found));
}

}  // namespace tabrix::functions::database
