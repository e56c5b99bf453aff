// The dynamic-array functions: filtering, sorting and distinct lines, building and stacking
// arrays, flattening, wrapping and picking lines. Each reads its arguments in order (the
// first failure is the result) and returns an array or an error.

#include "tabrix/functions/dynamic_fns.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include "tabrix/functions/dynamic.hpp"

namespace tabrix::functions::dynamic {

using core::Array;
using core::Value;

namespace {

using Args = std::span<const Arg>;
using Outcome = util::Outcome;

// The array, transposed for column-wise work.
util::ArrayRef oriented(util::ArrayRef a, bool by_col) {
  if (!by_col) return a;
  return util::ArrayRef::own(Array::transpose(*a));
}

// An array built from row-major values, transposed back for column-wise work.
Outcome result(std::size_t rows, std::size_t cols, std::vector<Value> values, bool by_col) {
  auto out = util::array_val(rows, cols, std::move(values));
  if (!out || !by_col) return out;
  return Value::array(Array::transpose(out->as_array()));
}

// Lines picked from an array by index, in the order given.
Outcome pick(const Array& a, std::span<const std::uint32_t> lines, bool by_col) {
  const std::size_t c = a.cols();
  std::vector<Value> values;
  values.reserve(lines.size() * c);
  for (std::uint32_t i : lines) {
    const auto row = a.data().begin() + static_cast<std::ptrdiff_t>(i * c);
    values.insert(values.end(), row, row + static_cast<std::ptrdiff_t>(c));
  }
  return result(lines.size(), c, std::move(values), by_col);
}

std::expected<double, CellError> opt_number(Args args, std::size_t i, double dflt) {
  if (!util::given(args, i)) return dflt;
  return util::num(args, i);
}

std::expected<bool, CellError> flag(Args args, std::size_t i) {
  return util::opt_bool(args, i, false);
}

const Value& na() {
  static const Value v = Value::error(CellError::NA);
  return v;
}

// The first element of an array, or the value itself.
Value pad_arg(Args args, std::size_t i) {
  if (!util::given(args, i)) return na();
  return args[i].value.scalar();
}

}  // namespace

// ---- filtering, sorting, distinct lines ----------------------------------------------------

Outcome filter(Args args, Ctx&) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  if (args.size() < 2) return std::unexpected(CellError::Value);
  auto inc = subject(args[1]);
  if (!inc) return std::unexpected(inc.error());
  const std::size_t r = (*a)->rows(), c = (*a)->cols();
  bool by_col;
  if ((*inc)->cols() == 1 && (*inc)->rows() == r) {
    by_col = false;
  } else if ((*inc)->rows() == 1 && (*inc)->cols() == c) {
    by_col = true;
  } else {
    return std::unexpected(CellError::Value);
  }
  std::vector<std::uint32_t> kept;
  const auto& flags = (*inc)->data();
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const Value& f = flags[i];
    if (f.is_empty()) continue;
    if (f.is_text()) return std::unexpected(CellError::Value);
    auto b = f.to_bool();
    if (!b) return std::unexpected(b.error());
    if (*b) kept.push_back(static_cast<std::uint32_t>(i));
  }
  if (kept.empty()) {
    if (util::given(args, 2)) return args[2].value;
    return std::unexpected(CellError::Calc);
  }
  const util::ArrayRef lines = oriented(std::move(*a), by_col);
  return pick(*lines, kept, by_col);
}

namespace {

// Lines ordered stably by keys taken from `keys[k]`, line i's key k being
// keys[k][i * stride[k] + offset[k]].
struct SortKey {
  const Value* base;
  std::size_t stride;
  int order;
};

std::vector<std::uint32_t> sorted_lines(std::size_t n, std::span<const SortKey> keys) {
  // The first key travels with its line, so most comparisons read no other memory; later
  // keys are looked up only to break ties.
  struct Entry {
    Value first;
    std::uint32_t line;
  };
  std::vector<Entry> entries;
  entries.reserve(n);
  const SortKey& k0 = keys.front();
  for (std::size_t i = 0; i < n; ++i)
    entries.push_back({k0.base[i * k0.stride], static_cast<std::uint32_t>(i)});
  const auto rest = keys.subspan(1);
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& x, const Entry& y) {
    int c = sort_compare(x.first, y.first, k0.order);
    for (std::size_t k = 0; c == 0 && k < rest.size(); ++k)
      c = sort_compare(rest[k].base[x.line * rest[k].stride], rest[k].base[y.line * rest[k].stride],
                       rest[k].order);
    return c < 0;
  });
  std::vector<std::uint32_t> perm;
  perm.reserve(n);
  for (const Entry& e : entries) perm.push_back(e.line);
  return perm;
}

}  // namespace

Outcome sort(Args args, Ctx& ctx) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  auto by_col = flag(args, 3);
  if (!by_col) return std::unexpected(by_col.error());
  std::vector<std::int64_t> index{1}, order{1};
  if (util::given(args, 1)) {
    auto l = int_list(args[1], ctx.date_system());
    if (!l) return std::unexpected(l.error());
    index = std::move(*l);
  }
  if (util::given(args, 2)) {
    auto l = int_list(args[2], ctx.date_system());
    if (!l) return std::unexpected(l.error());
    order = std::move(*l);
  }
  const util::ArrayRef lines = oriented(std::move(*a), *by_col);
  const std::size_t width = lines->cols();
  if (index.empty() || (order.size() > 1 && order.size() != index.size()))
    return std::unexpected(CellError::Value);
  for (std::int64_t i : index)
    if (i < 1 || static_cast<std::size_t>(i) > width) return std::unexpected(CellError::Value);
  for (std::int64_t o : order)
    if (o != 1 && o != -1) return std::unexpected(CellError::Value);
  std::vector<SortKey> keys;
  for (std::size_t k = 0; k < index.size(); ++k) {
    const int o = static_cast<int>(order.size() == 1 ? order[0] : order[k]);
    keys.push_back({lines->data().data() + (index[k] - 1), width, o});
  }
  const auto perm = sorted_lines(lines->rows(), keys);
  return pick(*lines, perm, *by_col);
}

Outcome sortby(Args args, Ctx&) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  std::vector<util::ArrayRef> by;
  std::vector<int> orders;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    auto b = subject(args[i]);
    if (!b) return std::unexpected(b.error());
    by.push_back(std::move(*b));
    int o = 1;
    if (util::given(args, i + 1)) {
      auto x = util::num(args, i + 1);
      if (!x) return std::unexpected(x.error());
      const double t = std::trunc(*x);
      if (t != 1 && t != -1) return std::unexpected(CellError::Value);
      o = static_cast<int>(t);
    }
    orders.push_back(o);
  }
  if (by.empty()) return std::unexpected(CellError::Value);
  const std::size_t r = (*a)->rows(), c = (*a)->cols();
  const bool by_rows = by[0]->cols() == 1 && by[0]->rows() == r;
  for (const util::ArrayRef& b : by) {
    const bool fits =
        by_rows ? (b->cols() == 1 && b->rows() == r) : (b->rows() == 1 && b->cols() == c);
    if (!fits) return std::unexpected(CellError::Value);
  }
  const util::ArrayRef lines = oriented(std::move(*a), !by_rows);
  std::vector<SortKey> keys;
  for (std::size_t k = 0; k < by.size(); ++k) keys.push_back({by[k]->data().data(), 1, orders[k]});
  const auto perm = sorted_lines(lines->rows(), keys);
  return pick(*lines, perm, !by_rows);
}

Outcome unique(Args args, Ctx&) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  auto by_col = flag(args, 1);
  if (!by_col) return std::unexpected(by_col.error());
  auto once = flag(args, 2);
  if (!once) return std::unexpected(once.error());
  const util::ArrayRef lines = oriented(std::move(*a), *by_col);
  const std::size_t n = lines->rows(), w = lines->cols();
  KeyGroups groups(n);
  std::vector<std::uint32_t> kept;
  if (!*once) {
    // A line is kept where its key first appears.
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t before = groups.size();
      groups.id(std::span(lines->data()).subspan(i * w, w));
      if (groups.size() > before) kept.push_back(static_cast<std::uint32_t>(i));
    }
  } else {
    std::vector<std::uint32_t> ids(n), count;
    for (std::size_t i = 0; i < n; ++i) {
      ids[i] = groups.id(std::span(lines->data()).subspan(i * w, w));
      if (ids[i] == count.size()) count.push_back(0);
      ++count[ids[i]];
    }
    for (std::size_t i = 0; i < n; ++i)
      if (count[ids[i]] == 1) kept.push_back(static_cast<std::uint32_t>(i));
  }
  if (kept.empty()) return std::unexpected(CellError::Calc);
  return pick(*lines, kept, *by_col);
}

// ---- building and stacking -----------------------------------------------------------------

Outcome sequence(Args args, Ctx&) {
  auto size = dims(args);
  if (!size) return std::unexpected(size.error());
  auto start = opt_number(args, 2, 1);
  if (!start) return std::unexpected(start.error());
  auto step = opt_number(args, 3, 1);
  if (!step) return std::unexpected(step.error());
  const std::size_t n = size->first * size->second;
  std::vector<Value> values;
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) * *step + *start;
    values.push_back(std::isfinite(x) ? Value::number(x + 0.0) : Value::error(CellError::Num));
  }
  return util::array_val(size->first, size->second, std::move(values));
}

Outcome randarray(Args args, Ctx& ctx) {
  auto size = dims(args);
  if (!size) return std::unexpected(size.error());
  auto lo = opt_number(args, 2, 0);
  if (!lo) return std::unexpected(lo.error());
  auto hi = opt_number(args, 3, 1);
  if (!hi) return std::unexpected(hi.error());
  auto whole = flag(args, 4);
  if (!whole) return std::unexpected(whole.error());
  if (*lo > *hi) return std::unexpected(CellError::Value);
  const double wlo = std::ceil(*lo), whi = std::floor(*hi);
  if (*whole && whi < wlo) return std::unexpected(CellError::Value);
  const std::size_t n = size->first * size->second;
  std::vector<Value> values;
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = ctx.random();
    double x;
    if (*whole) {
      x = std::floor(r * (whi - wlo + 1)) + wlo;
      if (!(x <= whi)) x = whi;
    } else {
      x = r * (*hi - *lo) + *lo;
    }
    values.push_back(std::isfinite(x) ? Value::number(x + 0.0) : Value::error(CellError::Num));
  }
  return util::array_val(size->first, size->second, std::move(values));
}

namespace {

// Every argument as an array, the running count of values checked after each.
std::expected<std::vector<util::ArrayRef>, CellError> stacked(Args args) {
  std::vector<util::ArrayRef> out;
  std::size_t total = 0;
  for (const Arg& a : args) {
    auto x = subject(a);
    if (!x) return std::unexpected(x.error());
    total += (*x)->data().size();
    if (total > kMaxValues) return std::unexpected(CellError::Num);
    out.push_back(std::move(*x));
  }
  return out;
}

}  // namespace

Outcome vstack(Args args, Ctx&) {
  auto arrays = stacked(args);
  if (!arrays) return std::unexpected(arrays.error());
  std::size_t height = 0, width = 0;
  for (const auto& a : *arrays) {
    height += a->rows();
    width = std::max(width, a->cols());
  }
  auto total = util::checked_mul(height, width);
  if (!total || *total > kMaxValues) return std::unexpected(CellError::Num);
  std::vector<Value> values;
  values.reserve(*total);
  for (const auto& a : *arrays) {
    for (std::size_t r = 0; r < a->rows(); ++r) {
      const auto row = a->data().begin() + static_cast<std::ptrdiff_t>(r * a->cols());
      values.insert(values.end(), row, row + static_cast<std::ptrdiff_t>(a->cols()));
      values.insert(values.end(), width - a->cols(), na());
    }
  }
  return util::array_val(height, width, std::move(values));
}

Outcome hstack(Args args, Ctx&) {
  auto arrays = stacked(args);
  if (!arrays) return std::unexpected(arrays.error());
  std::size_t height = 0, width = 0;
  for (const auto& a : *arrays) {
    height = std::max(height, a->rows());
    if (__builtin_add_overflow(width, a->cols(), &width)) return std::unexpected(CellError::Num);
  }
  auto total = util::checked_mul(height, width);
  if (!total || *total > kMaxValues) return std::unexpected(CellError::Num);
  std::vector<Value> values;
  values.reserve(*total);
  for (std::size_t r = 0; r < height; ++r) {
    for (const auto& a : *arrays) {
      if (r < a->rows()) {
        const auto row = a->data().begin() + static_cast<std::ptrdiff_t>(r * a->cols());
        values.insert(values.end(), row, row + static_cast<std::ptrdiff_t>(a->cols()));
      } else {
        values.insert(values.end(), a->cols(), na());
      }
    }
  }
  return util::array_val(height, width, std::move(values));
}

Outcome expand(Args args, Ctx&) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  const std::size_t r = (*a)->rows(), c = (*a)->cols();
  auto rows = opt_count(args, 1);
  if (!rows) return std::unexpected(rows.error());
  auto cols = opt_count(args, 2);
  if (!cols) return std::unexpected(cols.error());
  const std::int64_t nr = rows->value_or(static_cast<std::int64_t>(r));
  const std::int64_t nc = cols->value_or(static_cast<std::int64_t>(c));
  if (nc < static_cast<std::int64_t>(c) || nr < static_cast<std::int64_t>(r))
    return std::unexpected(CellError::Value);
  if (nr > static_cast<std::int64_t>(kMaxRows) || nc > static_cast<std::int64_t>(kMaxCols) ||
      nr * nc > static_cast<std::int64_t>(kMaxValues))
    return std::unexpected(CellError::Num);
  const Value pad = pad_arg(args, 3);
  std::vector<Value> values;
  values.reserve(static_cast<std::size_t>(nr * nc));
  for (std::int64_t i = 0; i < nr; ++i)
    for (std::int64_t j = 0; j < nc; ++j)
      values.push_back(static_cast<std::size_t>(i) < r && static_cast<std::size_t>(j) < c
                           ? (*a)->at(static_cast<std::size_t>(i), static_cast<std::size_t>(j))
                           : pad);
  return util::array_val(static_cast<std::size_t>(nr), static_cast<std::size_t>(nc),
                         std::move(values));
}

// ---- flattening, wrapping, cutting and picking ---------------------------------------------

Outcome flat_filtered(Args args, bool as_row) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  std::int64_t ignore = 0;
  if (util::given(args, 1)) {
    auto x = util::num(args, 1);
    if (!x) return std::unexpected(x.error());
    const double t = std::isnan(*x) ? 0 : std::trunc(*x);
    if (t != 0 && t != 1 && t != 2 && t != 3) return std::unexpected(CellError::Value);
    ignore = static_cast<std::int64_t>(t);
  }
  auto by_col = flag(args, 2);
  if (!by_col) return std::unexpected(by_col.error());
  const util::ArrayRef lines = oriented(std::move(*a), *by_col);
  const bool skip_blank = ignore == 1 || ignore == 3;
  const bool skip_error = ignore == 2 || ignore == 3;
  std::vector<Value> kept;
  kept.reserve(lines->data().size());
  for (const Value& v : lines->data()) {
    if ((skip_blank && v.is_empty()) || (skip_error && v.is_error())) continue;
    kept.push_back(v);
  }
  if (kept.empty()) return std::unexpected(CellError::Calc);
  const std::size_t n = kept.size();
  return as_row ? util::array_val(1, n, std::move(kept)) : util::array_val(n, 1, std::move(kept));
}

Outcome wrap(Args args, bool by_rows) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  if ((*a)->rows() != 1 && (*a)->cols() != 1) return std::unexpected(CellError::Value);
  auto x = util::num(args, 1);
  if (!x) return std::unexpected(x.error());
  const double count = std::trunc(*x);
  if (!(count >= 1)) return std::unexpected(CellError::Num);
  const Value pad = pad_arg(args, 2);
  const auto& data = (*a)->data();
  const std::size_t n = data.size();
  const std::size_t len = count < static_cast<double>(n) ? static_cast<std::size_t>(count) : n;
  const std::size_t lines = (n + len - 1) / len;
  std::vector<Value> values(data.begin(), data.end());
  values.resize(lines * len, pad);
  return result(lines, len, std::move(values), !by_rows);
}

namespace {

// The first and one-past-last line kept of n by a TAKE or DROP count.
std::expected<std::pair<std::size_t, std::size_t>, CellError> cut(std::size_t n,
                                                                  std::optional<std::int64_t> k,
                                                                  bool take) {
  if (!k) return std::pair<std::size_t, std::size_t>{0, n};
  const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(std::llabs(*k)), n);
  std::pair<std::size_t, std::size_t> range;
  if (take) {
    if (*k == 0) return std::unexpected(CellError::Calc);
    range = *k > 0 ? std::pair{std::size_t{0}, m} : std::pair{n - m, n};
  } else {
    range = *k >= 0 ? std::pair{m, n} : std::pair{std::size_t{0}, n - m};
  }
  if (range.first >= range.second) return std::unexpected(CellError::Calc);
  return range;
}

}  // namespace

Outcome take_drop(Args args, bool take) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  auto rows = opt_count(args, 1);
  if (!rows) return std::unexpected(rows.error());
  auto rr = cut((*a)->rows(), *rows, take);
  if (!rr) return std::unexpected(rr.error());
  auto cols = opt_count(args, 2);
  if (!cols) return std::unexpected(cols.error());
  auto cr = cut((*a)->cols(), *cols, take);
  if (!cr) return std::unexpected(cr.error());
  std::vector<Value> values;
  values.reserve((rr->second - rr->first) * (cr->second - cr->first));
  for (std::size_t i = rr->first; i < rr->second; ++i)
    for (std::size_t j = cr->first; j < cr->second; ++j) values.push_back((*a)->at(i, j));
  return util::array_val(rr->second - rr->first, cr->second - cr->first, std::move(values));
}

Outcome choose_lines(Args args, Ctx& ctx, bool by_col) {
  auto a = subject(args[0]);
  if (!a) return std::unexpected(a.error());
  const util::ArrayRef lines = oriented(std::move(*a), by_col);
  const auto n = static_cast<std::int64_t>(lines->rows());
  const std::size_t width = lines->cols();
  std::vector<std::uint32_t> chosen;
  for (std::size_t i = 1; i < args.size(); ++i) {
    auto list = int_list(args[i], ctx.date_system());
    if (!list) return std::unexpected(list.error());
    for (std::int64_t p : *list) {
      std::int64_t line;
      if (p >= 1 && p <= n) {
        line = p - 1;
      } else if (p <= -1 && p >= -n) {
        line = n + p;
      } else {
        return std::unexpected(CellError::Value);
      }
      chosen.push_back(static_cast<std::uint32_t>(line));
      if (chosen.size() * width > kMaxValues) return std::unexpected(CellError::Num);
    }
  }
  if (chosen.empty()) return std::unexpected(CellError::Value);
  return pick(*lines, chosen, by_col);
}

}  // namespace tabrix::functions::dynamic
