// LET, LAMBDA, ISOMITTED and the helpers that apply lambdas over arrays.
//
// Scoping is lexical: a lambda carries a copy of the bindings in scope where it was
// written, and its body sees those and its parameters only, never its caller's names. The
// copies are shallow (operands share their texts, arrays and lambdas).
//
// Every call goes through `Evaluator::call_lambda_values`, so the helpers share the
// evaluator's limits: 140 lambda calls nested and 16,000,000 calls per evaluation. Between
// calls they stop with #VALUE! once the thread's work is cancelled.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bound_fns.hpp"
#include "tabrix/calc/array.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::bound {

namespace {

// Drops the bindings a scope added, whatever way it is left.
struct LocalsCut {
  Evaluator& ev;
  std::size_t mark;
  ~LocalsCut() {
    if (ev.locals.size() > mark) ev.locals.resize(mark);
  }
};

// The lambda argument of a higher-order function that will pass `n` values: a lambda
// operand, or a bare function name wrapped in a lambda of `n` generated parameters.
std::optional<Ev::LambdaRef> lambda_arg(Evaluator& ev, const Expr& e, std::size_t n) {
  if (auto fn = function_by_name(ev, e)) {
    Lambda l;
    std::vector<Expr> call_args;
    for (std::size_t i = 0; i < n; ++i) {
      std::string param = "_xleta." + std::to_string(i);
      call_args.push_back(Expr::name(param));
      l.params.push_back(std::move(param));
    }
    l.body = Expr::call(std::move(*fn), std::move(call_args));
    return Ev::LambdaRef::make(std::move(l));
  }
  Ev op = ev.eval(e);
  if (const Ev::LambdaRef* ref = op.lambda_ref()) return *ref;
  return std::nullopt;
}

// One cell of a lambda helper's result: the call's value, refused when it is an array of
// two or more elements.
std::optional<Value> cell_result(Evaluator& ev, const Ev& result) {
  return array::single(ev.deref(result));
}

Ev made(std::size_t rows, std::size_t cols, std::vector<Value> cells) {
  auto arr = core::Array::make(rows, cols, std::move(cells));
  if (!arr) return Ev::error(CellError::Calc);
  return Value::array(std::move(*arr));
}

}  // namespace

std::optional<std::string> function_by_name(Evaluator& ev, const Expr& e) {
  const auto* n = e.get_if<Expr::Name>();
  if (!n) return std::nullopt;
  for (const Local& l : ev.locals)
    if (formula::same_name(l.first, n->name)) return std::nullopt;
  if (ev.host.workbook().name(n->name, ev.sheet)) return std::nullopt;
  std::string upper(n->name);
  for (char& c : upper) c = core::ascii_upper(c);
  if (!functions::lookup(upper)) return std::nullopt;
  return upper;
}

namespace {

Ev let(Evaluator& ev, Args a) {
  if (a.size() < 3 || a.size() % 2 == 0) return Ev::error(CellError::Value);
  LocalsCut cut{ev, ev.locals.size()};
  for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
    const auto* n = a[i].get_if<Expr::Name>();
    if (!n) return Ev::error(CellError::Value);
    Ev bound_value = ev.eval(a[i + 1]);
    ev.locals.emplace_back(n->name, std::move(bound_value));
  }
  return ev.eval(a.back());
}

// A parameter as written: a plain name, or [x] for an optional one (which reads as a
// structured reference to column x of no table), named x.
std::optional<std::string_view> param_name(const Expr& e) {
  if (const auto* n = e.get_if<Expr::Name>()) {
    std::string_view name = n->name;
    while (!name.empty() && name.front() == '[') name.remove_prefix(1);
    while (!name.empty() && name.back() == ']') name.remove_suffix(1);
    return name;
  }
  const auto* s = e.get_if<Expr::Struct>();
  if (!s || !s->ref->table.empty() || !s->ref->specifiers.empty() || !s->ref->col_start ||
      s->ref->col_end)
    return std::nullopt;
  return std::string_view(*s->ref->col_start);
}

Ev lambda(Evaluator& ev, Args a) {
  if (a.empty()) return Ev::error(CellError::Value);
  Lambda l;
  for (std::size_t i = 0; i + 1 < a.size(); ++i) {
    auto name = param_name(a[i]);
    if (!name) return Ev::error(CellError::Value);
    l.params.emplace_back(*name);
  }
  l.captured = ev.locals;
  l.body = a.back();
  return Ev::lambda(Ev::LambdaRef::make(std::move(l)));
}

Ev isomitted(Evaluator& ev, Args a) {
  if (a.empty()) return Value::boolean(false);
  const auto* n = a[0].get_if<Expr::Name>();
  if (!n) return Value::boolean(false);
  for (auto it = ev.locals.rbegin(); it != ev.locals.rend(); ++it) {
    if (!formula::same_name(it->first, n->name)) continue;
    const Value* v = it->second.as_value();
    return Value::boolean(v && v->is_empty());
  }
  return Value::boolean(false);
}

Ev map(Evaluator& ev, Args a) {
  if (a.size() < 2) return Ev::error(CellError::Value);
  std::size_t n = a.size() - 1;
  auto fn = lambda_arg(ev, a.back(), n);
  if (!fn) return Ev::error(CellError::Value);
  std::vector<Value> arrays;
  arrays.reserve(n);
  std::size_t rows = 1, cols = 1;
  for (std::size_t i = 0; i < n; ++i) {
    arrays.push_back(as_array(ev.value(a[i])));
    rows = std::max(rows, arrays.back().as_array().rows());
    cols = std::max(cols, arrays.back().as_array().cols());
  }
  std::size_t cells = 0;
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > kMaxArrayCells)
    return Ev::error(CellError::Num);
  if ((*fn)->params.size() != n) return Ev::error(CellError::Value);

  std::vector<Value> out;
  out.reserve(cells);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (core::cancelled()) return Ev::error(CellError::Value);
      std::vector<Ev> values;
      values.reserve(n);
      for (const Value& v : arrays) {
        const core::Array& arr = v.as_array();
        std::size_t ri = arr.rows() == 1 ? 0 : r;
        std::size_t ci = arr.cols() == 1 ? 0 : c;
        values.emplace_back(ri < arr.rows() && ci < arr.cols() ? arr.at(ri, ci)
                                                               : Value::error(CellError::NA));
      }
      auto one = cell_result(ev, ev.call_lambda_values(*fn, std::move(values)));
      if (!one) return Ev::error(CellError::Calc);
      out.push_back(std::move(*one));
    }
  }
  return made(rows, cols, std::move(out));
}

Ev reduce(Evaluator& ev, Args a, bool scan) {
  if (a.size() != 3) return Ev::error(CellError::Value);
  Value acc = ev.value(a[0]);
  Value input = as_array(ev.value(a[1]));
  auto fn = lambda_arg(ev, a[2], 2);
  if (!fn || (*fn)->params.size() != 2) return Ev::error(CellError::Value);
  const core::Array& arr = input.as_array();
  std::vector<Value> out;
  if (scan) out.reserve(arr.data().size());
  for (const Value& x : arr.data()) {
    if (core::cancelled()) return Ev::error(CellError::Value);
    std::vector<Ev> values;
    values.emplace_back(std::move(acc));
    values.emplace_back(x);
    acc = ev.deref(ev.call_lambda_values(*fn, std::move(values)));
    if (scan) {
      auto one = array::single(acc);
      if (!one) return Ev::error(CellError::Calc);
      out.push_back(std::move(*one));
    }
  }
  if (!scan) return acc;
  return made(arr.rows(), arr.cols(), std::move(out));
}

Ev by_line(Evaluator& ev, Args a, bool columns) {
  if (a.size() != 2) return Ev::error(CellError::Value);
  Value input = as_array(ev.value(a[0]));
  auto fn = lambda_arg(ev, a[1], 1);
  if (!fn || (*fn)->params.size() != 1) return Ev::error(CellError::Value);
  const core::Array& arr = input.as_array();
  std::size_t lines = columns ? arr.cols() : arr.rows();
  std::size_t across = columns ? arr.rows() : arr.cols();
  std::vector<Value> out;
  out.reserve(lines);
  for (std::size_t i = 0; i < lines; ++i) {
    if (core::cancelled()) return Ev::error(CellError::Value);
    std::vector<Value> slice;
    slice.reserve(across);
    for (std::size_t j = 0; j < across; ++j) slice.push_back(columns ? arr.at(j, i) : arr.at(i, j));
    Value line = Value::array(columns ? core::Array::column(std::move(slice))
                                      : core::Array::row(std::move(slice)));
    std::vector<Ev> values;
    values.emplace_back(std::move(line));
    auto one = cell_result(ev, ev.call_lambda_values(*fn, std::move(values)));
    if (!one) return Ev::error(CellError::Calc);
    out.push_back(std::move(*one));
  }
  return Value::array(columns ? core::Array::row(std::move(out))
                              : core::Array::column(std::move(out)));
}

Ev makearray(Evaluator& ev, Args a) {
  if (a.size() != 3) return Ev::error(CellError::Value);
  auto rows_n = ev.arg_num(a, 0, 0);
  if (!rows_n) return Ev::error(rows_n.error());
  auto cols_n = ev.arg_num(a, 1, 0);
  if (!cols_n) return Ev::error(cols_n.error());
  double rows = std::trunc(*rows_n), cols = std::trunc(*cols_n);
  // Written so that a NaN fails too.
  if (!(rows >= 1) || !(cols >= 1) || rows * cols > static_cast<double>(kMaxArrayCells))
    return Ev::error(CellError::Value);
  auto fn = lambda_arg(ev, a[2], 2);
  if (!fn || (*fn)->params.size() != 2) return Ev::error(CellError::Value);
  auto nr = static_cast<std::size_t>(rows), nc = static_cast<std::size_t>(cols);
  std::vector<Value> out;
  out.reserve(nr * nc);
  for (std::size_t r = 0; r < nr; ++r) {
    for (std::size_t c = 0; c < nc; ++c) {
      if (core::cancelled()) return Ev::error(CellError::Value);
      std::vector<Ev> values;
      values.emplace_back(Value::number(static_cast<double>(r + 1)));
      values.emplace_back(Value::number(static_cast<double>(c + 1)));
      auto one = cell_result(ev, ev.call_lambda_values(*fn, std::move(values)));
      if (!one) return Ev::error(CellError::Calc);
      out.push_back(std::move(*one));
    }
  }
  return made(nr, nc, std::move(out));
}

constexpr Entry kEntries[] = {
    {"LET", [](Evaluator& ev, std::string_view, Args a) { return let(ev, a); }},
    {"LAMBDA", [](Evaluator& ev, std::string_view, Args a) { return lambda(ev, a); }},
    {"ISOMITTED", [](Evaluator& ev, std::string_view, Args a) { return isomitted(ev, a); }},
    {"MAP", [](Evaluator& ev, std::string_view, Args a) { return map(ev, a); }},
    {"REDUCE", [](Evaluator& ev, std::string_view, Args a) { return reduce(ev, a, false); }},
    {"SCAN", [](Evaluator& ev, std::string_view, Args a) { return reduce(ev, a, true); }},
    {"BYROW", [](Evaluator& ev, std::string_view, Args a) { return by_line(ev, a, false); }},
    {"BYCOL", [](Evaluator& ev, std::string_view, Args a) { return by_line(ev, a, true); }},
    {"MAKEARRAY", [](Evaluator& ev, std::string_view, Args a) { return makearray(ev, a); }},
};

}  // namespace

std::span<const Entry> lambda_entries() {
  return kEntries;
}

}  // namespace tabrix::calc::bound
