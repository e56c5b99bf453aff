// IF, IFS, SWITCH, CHOOSE, IFERROR, IFNA, TEXT and the preparation of GROUPBY and PIVOTBY.
//
// The conditional functions evaluate only the branch they pick, and return it as an
// operand, so that SUM(IF(A1>0,B1:B3,C1:C3)) sums a range. An array condition, subject or
// index makes every branch matter; those calls go to the registry's element-wise forms.

#include <cmath>
#include <vector>

#include "bound_fns.hpp"
#include "tabrix/calc/array.hpp"
#include "tabrix/calc/fn_ctx.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/numfmt/format.hpp"

namespace tabrix::calc::bound {

std::int64_t trunc_i64(double x) noexcept {
  if (std::isnan(x)) return 0;
  double t = std::trunc(x);
  if (t >= 9223372036854775807.0) return INT64_MAX;
  if (t <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(t);
}

std::expected<std::int64_t, CellError> index_int(const Value& v) {
  auto x = v.to_number();
  if (!x) return std::unexpected(x.error());
  return trunc_i64(*x);
}

Value as_array(Value v) {
  if (v.is_array()) return v;
  return Value::array(core::Array::scalar(std::move(v)));
}

namespace {

Ev wrong_count() {
  return Ev::error(CellError::Value);
}

Ev if_fn(Evaluator& ev, Args a) {
  if (a.empty() || a.size() > 3) return wrong_count();
  Value cond = ev.value(a[0]);
  if (cond.is_array()) {
    Value then = a.size() >= 2 ? ev.value(a[1]) : Value::boolean(true);
    Value other = a.size() >= 3 ? ev.value(a[2]) : Value::boolean(false);
    return array::zip3(cond, then, other);
  }
  auto truth = cond.to_bool();
  if (!truth) return Ev::error(truth.error());
  std::size_t pick = *truth ? 1 : 2;
  if (a.size() <= pick) return Value::boolean(*truth);
  if (a[pick].is<Expr::Missing>()) return Value::number(0);
  return ev.eval(a[pick]);
}

Ev ifs(Evaluator& ev, Args a) {
  if (a.empty() || a.size() % 2 != 0) return wrong_count();
  for (std::size_t i = 0; i < a.size(); i += 2) {
    Value cond = ev.value(a[i]);
    if (cond.is_array()) return ev.builtin("IFS", a);
    auto truth = cond.to_bool();
    if (!truth) return Ev::error(truth.error());
    if (*truth) return ev.eval(a[i + 1]);
  }
  return Ev::error(CellError::NA);
}

Ev switch_fn(Evaluator& ev, Args a) {
  if (a.size() < 3) return wrong_count();
  Value subject = ev.value(a[0]);
  if (subject.is_error()) return subject;
  if (subject.is_array()) return ev.builtin("SWITCH", a);
  std::size_t i = 1;
  for (; i + 1 < a.size(); i += 2) {
    Value c = ev.value(a[i]);
    if (c.is_error()) continue;  // an error case never matches
    if (c.is_array()) return ev.builtin("SWITCH", a);
    // compare() lets an empty value stand for 0, "" or FALSE; otherwise kinds must agree,
    // so that 1 does not match TRUE.
    bool same_kind = c.is_empty() || subject.is_empty() || c.kind() == subject.kind();
    if (same_kind && core::compare(subject, c) == core::Ordering::Equal) return ev.eval(a[i + 1]);
  }
  if (i < a.size()) return ev.eval(a[i]);  // the default after the last complete pair
  return Ev::error(CellError::NA);
}

Ev choose(Evaluator& ev, Args a) {
  if (a.size() < 2) return wrong_count();
  Value index = ev.value(a[0]);
  if (!index.is_array()) {
    auto n = index.to_number();
    if (!n) return Ev::error(n.error());
    std::int64_t k = trunc_i64(*n);
    if (k < 1 || static_cast<std::uint64_t>(k) >= a.size()) return Ev::error(CellError::Value);
    return ev.eval(a[static_cast<std::size_t>(k)]);
  }
  const functions::FunctionSpec* entry = functions::lookup("CHOOSE");
  if (!entry) return Ev::error(CellError::Name);
  std::vector<functions::Arg> args;
  args.reserve(a.size());
  args.push_back({std::move(index), false});
  for (std::size_t i = 1; i < a.size(); ++i) args.push_back({ev.value(a[i]), false});
  FnCtx ctx(ev);
  return functions::call(*entry, args, ctx);
}

Ev iferror(Evaluator& ev, Args a, bool na_only) {
  if (a.size() != 2) return wrong_count();
  Ev op = ev.eval(a[0]);
  if (ev.implicit_intersection && op.as_areas()) op = ev.intersect(std::move(op));
  if (op.as_picture() || op.as_lambda()) return op;
  Value v = op.as_value() ? *op.as_value() : ev.deref(op);

  if (const Ev::Areas* areas = op.as_areas(); areas && areas->size() == 1 &&
                                              areas->front().range.is_single_cell() &&
                                              v.is_error() && v.as_error() == CellError::Value) {
    const Area& cell = areas->front();
    auto pic = ev.host.picture(cell.sheet, cell.range.start.row, cell.range.start.col);
    if (pic && pic->options) return Ev::picture(std::move(*pic));
  }

  auto qualifies = [na_only](const Value& x) {
    return x.is_error() && (!na_only || x.as_error() == CellError::NA);
  };
  if (v.is_error()) return qualifies(v) ? ev.eval(a[1]) : op;
  if (!v.is_array()) return op;
  bool any = false;
  for (const Value& x : v.as_array().data()) {
    if (qualifies(x)) {
      any = true;
      break;
    }
  }
  if (!any) return op;
  Value fallback = ev.value(a[1]);
  const functions::FunctionSpec* entry = functions::lookup(na_only ? "IFNA" : "IFERROR");
  if (!entry) return Ev::error(CellError::Name);
  if (!(entry->min_args < 3 && entry->max_args >= 2)) return Ev::error(CellError::Value);
  functions::Arg args[] = {{std::move(v), false}, {std::move(fallback), false}};
  FnCtx ctx(ev);
  return functions::lift::call_lifted(*entry, args, ctx);
}

Ev text(Evaluator& ev, Args a) {
  if (a.size() != 2) return wrong_count();
  Value v = ev.value(a[0]);
  Value code = ev.value(a[1]);
  core::DateSystem system = ev.host.workbook().date_system;
  return array::zip2(v, code, [system](const Value& x, const Value& f) -> Value {
    if (x.is_error()) return x;
    auto code_text = f.to_text();
    if (!code_text) return Value::error(code_text.error());
    auto shown = numfmt::text_function(x, *code_text, system);
    if (!shown) return Value::error(shown.error());
    return Value::text(std::move(*shown));
  });
}

Ev group_call(Evaluator& ev, std::string_view name, Args a, std::size_t fn_index) {
  if (fn_index < a.size()) {
    if (auto fn = function_by_name(ev, a[fn_index])) {
      std::vector<Expr> copy(a.begin(), a.end());
      copy[fn_index] = Expr::text(std::move(*fn));
      return ev.builtin(name, copy);
    }
  }
  return ev.builtin(name, a);
}

constexpr Entry kEntries[] = {
    {"IF", [](Evaluator& ev, std::string_view, Args a) { return if_fn(ev, a); }},
    {"IFS", [](Evaluator& ev, std::string_view, Args a) { return ifs(ev, a); }},
    {"SWITCH", [](Evaluator& ev, std::string_view, Args a) { return switch_fn(ev, a); }},
    {"CHOOSE", [](Evaluator& ev, std::string_view, Args a) { return choose(ev, a); }},
    {"IFERROR", [](Evaluator& ev, std::string_view, Args a) { return iferror(ev, a, false); }},
    {"IFNA", [](Evaluator& ev, std::string_view, Args a) { return iferror(ev, a, true); }},
    {"TEXT", [](Evaluator& ev, std::string_view, Args a) { return text(ev, a); }},
    {"GROUPBY", [](Evaluator& ev, std::string_view n, Args a) { return group_call(ev, n, a, 2); }},
    {"PIVOTBY", [](Evaluator& ev, std::string_view n, Args a) { return group_call(ev, n, a, 3); }},
};

}  // namespace

std::span<const Entry> condition_entries() {
  return kEntries;
}

}  // namespace tabrix::calc::bound
