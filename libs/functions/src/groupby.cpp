// GROUPBY and PIVOTBY: rows grouped by the row keys of their key fields (the equality of
// distinct lines), each group aggregated per value column, with headers and totals.

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "tabrix/core/arith.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/functions/dynamic.hpp"
#include "tabrix/functions/dynamic_fns.hpp"

namespace tabrix::functions::dynamic {

using core::Array;
using core::Value;

namespace {

using Args = std::span<const Arg>;
using Outcome = util::Outcome;

std::expected<std::optional<util::ArrayRef>, CellError> opt_arr(Args args, std::size_t i) {
  if (!util::given(args, i)) return std::nullopt;
  if (args[i].value.is_error()) return std::unexpected(args[i].value.as_error());
  return util::as_array(args[i]);
}

std::expected<util::ArrayRef, CellError> required(Args args, std::size_t i) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  return subject(args[i]);
}

// The function argument, or the lambda the evaluator took from it.
std::expected<Agg, CellError> function_arg(Args args, std::size_t i, Ctx& ctx) {
  if (ctx.has_lambda()) return Agg::Lambda;
  if (i >= args.size()) return std::unexpected(CellError::Value);
  return parse_agg(args[i].value);
}

// One key column: a column of a key array.
struct KeyColumn {
  const Array* array;
  std::size_t col;
  const Value& at(std::size_t row) const { return array->at(row, col); }
};

std::vector<KeyColumn> key_columns(std::span<const util::ArrayRef> arrays) {
  std::vector<KeyColumn> out;
  for (const util::ArrayRef& a : arrays)
    for (std::size_t c = 0; c < a->cols(); ++c) out.push_back({&a.get(), c});
  return out;
}

// Rows grouped by key, groups in order of first occurrence among the included rows; the
// rows of group g are rows[offsets[g] .. offsets[g + 1]), ascending.
struct Groups {
  std::vector<std::uint32_t> first;    // per group, its first row
  std::vector<std::uint32_t> offsets;  // per group and one more
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> ids;  // per included row, its group

  std::size_t size() const noexcept { return first.size(); }
  std::span<const std::uint32_t> of(std::size_t g) const {
    return std::span(rows).subspan(offsets[g], offsets[g + 1] - offsets[g]);
  }
};

Groups group(const Array& keys, std::span<const std::uint32_t> included) {
  Groups g;
  KeyGroups index(included.size());
  const std::size_t w = keys.cols();
  g.ids.resize(included.size());
  for (std::size_t i = 0; i < included.size(); ++i) {
    const std::uint32_t r = included[i];
    g.ids[i] = index.id(std::span(keys.data()).subspan(r * w, w));
    if (g.ids[i] == g.first.size()) g.first.push_back(r);
  }
  // A counting sort by group keeps each group's rows in data-row order.
  g.offsets.assign(g.first.size() + 1, 0);
  for (std::uint32_t id : g.ids) ++g.offsets[id + 1];
  for (std::size_t k = 1; k < g.offsets.size(); ++k) g.offsets[k] += g.offsets[k - 1];
  g.rows.resize(included.size());
  std::vector<std::uint32_t> next(g.offsets.begin(), g.offsets.end() - 1);
  for (std::size_t i = 0; i < included.size(); ++i) g.rows[next[g.ids[i]]++] = included[i];
  return g;
}

// The groups in output order: by key column |sort| (descending when negative) with ties
// by all key columns, or by all key columns ascending.
std::vector<std::size_t> key_order(const Groups& g, std::span<const KeyColumn> cols,
                                   std::int64_t sort) {
  std::vector<std::size_t> order(g.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto k = static_cast<std::size_t>(std::llabs(sort));
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const std::uint32_t rx = g.first[x], ry = g.first[y];
    if (sort != 0 && k <= cols.size()) {
      const int c = sort_compare(cols[k - 1].at(rx), cols[k - 1].at(ry), sort < 0 ? -1 : 1);
      if (c != 0) return c < 0;
    }
    for (const KeyColumn& col : cols) {
      const int c = sort_compare(col.at(rx), col.at(ry), 1);
      if (c != 0) return c < 0;
    }
    return false;
  });
  return order;
}

// The sort order that applies to the keys: 0 when it names a column beyond them.
std::int64_t key_sort(std::int64_t sort, std::size_t key_count) {
  return static_cast<std::uint64_t>(std::llabs(sort)) <= key_count ? sort : 0;
}

Value text_of(std::string s) {
  return Value::text(std::move(s));
}

}  // namespace

std::expected<Agg, CellError> parse_agg(const Value& v) {
  const Value s = v.scalar();
  switch (s.kind()) {
    case Value::Kind::Error:
      return std::unexpected(s.as_error());
    case Value::Kind::Number: {
      const double t = std::trunc(s.as_number());
      static constexpr Agg kByNumber[] = {Agg::Average, Agg::Count,   Agg::CountA, Agg::Max,
                                          Agg::Min,     Agg::Product, Agg::StdevS, Agg::StdevP,
                                          Agg::Sum,     Agg::VarS,    Agg::VarP};
      if (t == 12) return Agg::Median;
      if (t >= 1 && t <= 11) return kByNumber[static_cast<int>(t) - 1];
      if (t >= 101 && t <= 111) return kByNumber[static_cast<int>(t) - 101];
      return std::unexpected(CellError::Value);
    }
    case Value::Kind::Text: {
      std::string name(core::trim_white_space(s.as_text()));
      for (char& c : name) c = core::ascii_upper(c);
      if (name.starts_with("_XLFN.")) name.erase(0, 6);
      struct Named {
        std::string_view name;
        Agg agg;
      };
      static constexpr Named kNames[] = {
          {"SUM", Agg::Sum},         {"AVERAGE", Agg::Average}, {"COUNT", Agg::Count},
          {"COUNTA", Agg::CountA},   {"MAX", Agg::Max},         {"MIN", Agg::Min},
          {"PRODUCT", Agg::Product}, {"MEDIAN", Agg::Median},   {"STDEV", Agg::StdevS},
          {"STDEV.S", Agg::StdevS},  {"STDEVP", Agg::StdevP},   {"STDEV.P", Agg::StdevP},
          {"VAR", Agg::VarS},        {"VAR.S", Agg::VarS},      {"VARP", Agg::VarP},
          {"VAR.P", Agg::VarP},
      };
      for (const Named& n : kNames)
        if (n.name == name) return n.agg;
      return std::unexpected(CellError::Value);
    }
    default:
      return std::unexpected(CellError::Value);
  }
}

namespace {

// The aggregates of the numbers of a group (in data-row order; sorted here for the median).
Value from_numbers(Agg kind, std::vector<double>& xs) {
  const auto n = static_cast<double>(xs.size());
  auto finished = [](double x) {
    return std::isfinite(x) ? Value::number(x + 0.0) : Value::error(CellError::Num);
  };
  double s = 0;
  for (double x : xs) s += x;
  auto squares = [&] {
    const double mean = s / n;
    double q = 0;
    for (double x : xs) q += (x - mean) * (x - mean);
    return q;
  };
  switch (kind) {
    case Agg::Sum:
      return finished(s);
    case Agg::Average:
      if (xs.empty()) return Value::error(CellError::Div0);
      return finished(core::sum_snapped(xs) / n);
    case Agg::Count:
      return Value::number(n);
    case Agg::Max:
      return finished(xs.empty() ? 0 : *std::max_element(xs.begin(), xs.end()));
    case Agg::Min:
      return finished(xs.empty() ? 0 : *std::min_element(xs.begin(), xs.end()));
    case Agg::Product: {
      if (xs.empty()) return Value::number(0);
      double p = 1;
      for (double x : xs) p *= x;
      return finished(p);
    }
    case Agg::Median: {
      if (xs.empty()) return Value::error(CellError::Num);
      std::sort(xs.begin(), xs.end());
      const std::size_t m = xs.size() / 2;
      return finished(xs.size() % 2 == 1 ? xs[m] : (xs[m - 1] + xs[m]) / 2);
    }
    case Agg::StdevS:
    case Agg::VarS: {
      if (xs.size() < 2) return Value::error(CellError::Div0);
      const double var = squares() / (n - 1);
      return finished(kind == Agg::VarS ? var : std::sqrt(var));
    }
    case Agg::StdevP:
    case Agg::VarP: {
      if (xs.empty()) return Value::error(CellError::Div0);
      const double var = squares() / n;
      return finished(kind == Agg::VarP ? var : std::sqrt(var));
    }
    default:
      return Value::error(CellError::Value);
  }
}

// One aggregate over cells given by an accessor, i from 0 to n: numbers collected, the
// first error ending every kind but count.
template <class Cell>
Value aggregate_cells(Agg kind, std::size_t n, Cell cell, Ctx& ctx) {
  if (kind == Agg::Lambda) {
    std::vector<Value> column;
    column.reserve(n);
    for (std::size_t i = 0; i < n; ++i) column.push_back(cell(i));
    auto r = ctx.call_lambda(Value::array(Array::column(std::move(column))));
    return r ? *r : Value::error(CellError::Calc);
  }
  if (kind == Agg::CountA) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) count += !cell(i).is_empty();
    return Value::number(static_cast<double>(count));
  }
  if (kind == Agg::Sum || kind == Agg::Count) {
    // Running, without a list: the sum adds in data-row order, as the list would.
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Value& v = cell(i);
      if (v.is_number()) {
        sum += v.as_number();
        ++count;
      } else if (v.is_error() && kind != Agg::Count) {
        return v;
      }
    }
    if (kind == Agg::Count) return Value::number(static_cast<double>(count));
    return std::isfinite(sum) ? Value::number(sum + 0.0) : Value::error(CellError::Num);
  }
  std::vector<double> xs;
  xs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Value& v = cell(i);
    if (v.is_number()) {
      xs.push_back(v.as_number());
    } else if (v.is_error() && kind != Agg::Count) {
      return v;
    }
  }
  return from_numbers(kind, xs);
}

}  // namespace

Value aggregate_with(Agg kind, std::span<const Value> values, Ctx& ctx) {
  return aggregate_cells(
      kind, values.size(), [&](std::size_t i) -> const Value& { return values[i]; }, ctx);
}

std::expected<Prepared, CellError> prepare(std::span<const util::ArrayRef> keys,
                                           const Array& values, bool headers_given,
                                           std::int64_t headers,
                                           const std::optional<util::ArrayRef>& filter) {
  const std::size_t r = values.rows(), v = values.cols();
  for (const util::ArrayRef& k : keys)
    if (k->rows() != r) return std::unexpected(CellError::Value);
  std::int64_t mode = 0;
  if (headers_given) {
    if (headers < 0 || headers > 3) return std::unexpected(CellError::Value);
    mode = headers;
  } else if (r >= 2) {
    bool first_text = true, second_other = false;
    for (std::size_t c = 0; c < v; ++c) {
      first_text = first_text && values.at(0, c).is_text();
      second_other = second_other || !values.at(1, c).is_text();
    }
    mode = first_text && second_other ? 3 : 0;
  }
  const bool has_headers = mode == 1 || mode == 3;
  Prepared p;
  p.show_headers = mode == 2 || mode == 3;
  std::size_t field = 0;
  for (const util::ArrayRef& k : keys)
    for (std::size_t c = 0; c < k->cols(); ++c)
      p.key_headers.push_back(has_headers ? k->at(0, c)
                                          : text_of("Field " + std::to_string(++field)));
  for (std::size_t c = 0; c < v; ++c)
    p.value_headers.push_back(has_headers ? values.at(0, c)
                                          : text_of("Value " + std::to_string(c + 1)));
  const std::size_t first = has_headers ? 1 : 0;
  for (std::size_t row = first; row < r; ++row) {
    if (filter) {
      const auto& f = (*filter)->data();
      if (row >= f.size() || f[row].is_empty()) continue;
      if (f[row].is_text()) return std::unexpected(CellError::Value);
      auto b = f[row].to_bool();
      if (!b) return std::unexpected(b.error());
      if (!*b) continue;
    }
    p.included.push_back(static_cast<std::uint32_t>(row));
  }
  return p;
}

namespace {

Value aggregate_rows(Agg kind, const Array& values, std::size_t col,
                     std::span<const std::uint32_t> rows, Ctx& ctx) {
  return aggregate_cells(
      kind, rows.size(), [&](std::size_t i) -> const Value& { return values.at(rows[i], col); },
      ctx);
}

std::vector<Value> total_label(std::size_t width) {
  std::vector<Value> row(width);
  if (width > 0) row[0] = Value::text("Total");
  return row;
}

}  // namespace

Outcome groupby(Args args, Ctx& ctx) {
  auto keys_arg = required(args, 0);
  if (!keys_arg) return std::unexpected(keys_arg.error());
  auto values = required(args, 1);
  if (!values) return std::unexpected(values.error());
  auto kind = function_arg(args, 2, ctx);
  if (!kind) return std::unexpected(kind.error());
  auto headers = opt_count(args, 3);
  if (!headers) return std::unexpected(headers.error());
  auto depth = opt_count(args, 4);
  if (!depth) return std::unexpected(depth.error());
  auto sort = opt_count(args, 5);
  if (!sort) return std::unexpected(sort.error());
  auto filter = opt_arr(args, 6);
  if (!filter) return std::unexpected(filter.error());
  const std::int64_t total_depth = depth->value_or(1);
  const std::int64_t sort_order = sort->value_or(1);

  const util::ArrayRef key_arrays[] = {std::move(*keys_arg)};
  auto p = prepare(key_arrays, **values, headers->has_value(), headers->value_or(0), *filter);
  if (!p) return std::unexpected(p.error());
  const std::vector<KeyColumn> cols = key_columns(key_arrays);
  const std::size_t kr = cols.size(), v = (*values)->cols();
  const Groups g = group(*key_arrays[0], p->included);

  std::vector<std::vector<Value>> group_rows;
  group_rows.reserve(g.size());
  for (std::size_t gi : key_order(g, cols, key_sort(sort_order, kr))) {
    if (core::cancelled()) return std::unexpected(CellError::Value);
    std::vector<Value> row;
    row.reserve(kr + v);
    for (const KeyColumn& k : cols) row.push_back(k.at(g.first[gi]));
    for (std::size_t c = 0; c < v; ++c)
      row.push_back(aggregate_rows(*kind, **values, c, g.of(gi), ctx));
    group_rows.push_back(std::move(row));
  }
  const auto k = static_cast<std::size_t>(std::llabs(sort_order));
  if (k > kr) {
    // Sorting by an aggregated column; a column beyond the row reads as empty.
    static const Value empty;
    std::stable_sort(group_rows.begin(), group_rows.end(), [&](const auto& x, const auto& y) {
      const Value& a = k <= x.size() ? x[k - 1] : empty;
      const Value& b = k <= y.size() ? y[k - 1] : empty;
      return sort_compare(a, b, sort_order < 0 ? -1 : 1) < 0;
    });
  }

  std::vector<std::vector<Value>> out;
  if (p->show_headers) {
    std::vector<Value> header = p->key_headers;
    header.insert(header.end(), p->value_headers.begin(), p->value_headers.end());
    out.push_back(std::move(header));
  }
  std::vector<Value> total = total_label(kr);
  for (std::size_t c = 0; c < v; ++c)
    total.push_back(aggregate_rows(*kind, **values, c, p->included, ctx));
  if (total_depth < 0) out.push_back(total);
  for (auto& row : group_rows) out.push_back(std::move(row));
  if (total_depth > 0) out.push_back(std::move(total));
  return from_rows(out, Value());
}

Outcome pivotby(Args args, Ctx& ctx) {
  auto row_arg = required(args, 0);
  if (!row_arg) return std::unexpected(row_arg.error());
  auto col_arg = required(args, 1);
  if (!col_arg) return std::unexpected(col_arg.error());
  auto values = required(args, 2);
  if (!values) return std::unexpected(values.error());
  auto kind = function_arg(args, 3, ctx);
  if (!kind) return std::unexpected(kind.error());
  std::optional<std::int64_t> counts[5];  // headers, row depth, row sort, col depth, col sort
  for (std::size_t i = 0; i < 5; ++i) {
    auto c = opt_count(args, 4 + i);
    if (!c) return std::unexpected(c.error());
    counts[i] = *c;
  }
  auto filter = opt_arr(args, 9);
  if (!filter) return std::unexpected(filter.error());
  const std::int64_t row_depth = counts[1].value_or(1), row_sort = counts[2].value_or(1);
  const std::int64_t col_depth = counts[3].value_or(1), col_sort = counts[4].value_or(1);

  const util::ArrayRef key_arrays[] = {std::move(*row_arg), std::move(*col_arg)};
  auto p = prepare(key_arrays, **values, counts[0].has_value(), counts[0].value_or(0), *filter);
  if (!p) return std::unexpected(p.error());
  const std::vector<KeyColumn> rcols = key_columns(std::span(key_arrays, 1));
  const std::vector<KeyColumn> ccols = key_columns(std::span(key_arrays + 1, 1));
  const std::size_t kr = rcols.size(), kc = ccols.size(), v = (*values)->cols();
  const Groups rg = group(*key_arrays[0], p->included);
  const Groups cg = group(*key_arrays[1], p->included);
  const std::vector<std::size_t> rorder = key_order(rg, rcols, key_sort(row_sort, kr));
  const std::vector<std::size_t> corder = key_order(cg, ccols, key_sort(col_sort, kc));

  // Slots: the column groups in order, the total (-1) first or last.
  std::vector<std::ptrdiff_t> slots;
  if (col_depth < 0) slots.push_back(-1);
  for (std::size_t c : corder) slots.push_back(static_cast<std::ptrdiff_t>(c));
  if (col_depth > 0) slots.push_back(-1);
  const bool value_header = v >= 2 || p->show_headers;
  auto slot_values = util::checked_mul(slots.size(), v);
  const std::size_t width = slot_values ? kr + *slot_values : 0;
  const std::size_t height = kc + (value_header ? 1 : 0) + rorder.size() + (row_depth != 0 ? 1 : 0);
  auto cells = util::checked_mul(width, height);
  if (!slot_values || !cells || *cells > kMaxValues) return std::unexpected(CellError::Num);

  // The rows of each (row group, column group) cell, in data-row order.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> cross;
  for (std::size_t i = 0; i < p->included.size(); ++i)
    cross[(static_cast<std::uint64_t>(rg.ids[i]) << 32) | cg.ids[i]].push_back(p->included[i]);

  auto cell = [&](std::span<const std::uint32_t> rows, std::size_t c) {
    return rows.empty() ? Value() : aggregate_rows(*kind, **values, c, rows, ctx);
  };
  std::vector<std::vector<Value>> out;
  for (std::size_t level = 0; level < kc; ++level) {
    std::vector<Value> row(kr);
    for (std::ptrdiff_t s : slots) {
      Value label;
      if (s < 0) {
        if (level == 0) label = Value::text("Total");
      } else {
        label = ccols[level].at(cg.first[static_cast<std::size_t>(s)]);
      }
      row.insert(row.end(), v, label);
    }
    out.push_back(std::move(row));
  }
  if (value_header) {
    std::vector<Value> row =
        p->show_headers ? std::vector<Value>(p->key_headers.begin(), p->key_headers.begin() + kr)
                        : std::vector<Value>(kr);
    for (std::size_t s = 0; s < slots.size(); ++s)
      row.insert(row.end(), p->value_headers.begin(), p->value_headers.end());
    out.push_back(std::move(row));
  }
  std::vector<Value> total = total_label(kr);
  for (std::ptrdiff_t s : slots) {
    const std::span<const std::uint32_t> rows =
        s < 0 ? std::span<const std::uint32_t>(p->included) : cg.of(static_cast<std::size_t>(s));
    for (std::size_t c = 0; c < v; ++c) total.push_back(cell(rows, c));
  }
  if (row_depth < 0) out.push_back(total);
  for (std::size_t gi : rorder) {
    if (core::cancelled()) return std::unexpected(CellError::Value);
    std::vector<Value> row;
    row.reserve(width);
    for (const KeyColumn& k : rcols) row.push_back(k.at(rg.first[gi]));
    for (std::ptrdiff_t s : slots) {
      std::span<const std::uint32_t> rows = rg.of(gi);
      if (s >= 0) {
        auto it =
            cross.find((static_cast<std::uint64_t>(gi) << 32) | static_cast<std::uint64_t>(s));
        rows = it == cross.end() ? std::span<const std::uint32_t>() : std::span(it->second);
      }
      for (std::size_t c = 0; c < v; ++c) row.push_back(cell(rows, c));
    }
    out.push_back(std::move(row));
  }
  if (row_depth > 0) out.push_back(std::move(total));
  return from_rows(out, Value());
}

}  // namespace tabrix::functions::dynamic
