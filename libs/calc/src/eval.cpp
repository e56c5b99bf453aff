#include "tabrix/calc/eval.hpp"

#include <cmath>
#include <string>

#include "numbers.hpp"
#include "stack.hpp"
#include "tabrix/calc/array.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

using formula::BinOp;
using formula::UnOp;

namespace {

bool chain_op(BinOp op) noexcept {
  return op != BinOp::Range && op != BinOp::Union && op != BinOp::Intersect;
}

Value literal_number(double x) noexcept {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);
}

double negate(double x) {
  return -x;
}
double identity(double x) {
  return x;
}
double percent(double x) {
  return x / 100;
}

// The operator chain's pending (operator, right operand) pairs. Chains nest (an operand may
// hold another chain), so the pairs of all chains under way on a thread share one buffer
// used as a stack: each chain pushes above the pairs of the chains around it and cuts the
// buffer back when it is done. The buffer keeps its capacity, so a chain allocates nothing.
struct ChainPair {
  BinOp op;
  const Expr* right;
};

class ChainFrame {
 public:
  ChainFrame() noexcept : base_(buffer().size()) {}
  ChainFrame(const ChainFrame&) = delete;
  ChainFrame& operator=(const ChainFrame&) = delete;
  ~ChainFrame() { buffer().resize(base_); }

  void push(ChainPair p) { buffer().push_back(p); }
  std::size_t size() const noexcept { return buffer().size() - base_; }
  // Pair i of this chain; valid until the next push anywhere on the thread.
  const ChainPair& operator[](std::size_t i) const noexcept { return buffer()[base_ + i]; }

 private:
  static std::vector<ChainPair>& buffer() noexcept {
    thread_local std::vector<ChainPair> pairs;
    return pairs;
  }
  std::size_t base_;
};

}  // namespace

bool Evaluator::enter_outermost(std::uintptr_t here) {
  const std::uintptr_t top = host.stack_top();
  stack_base = top != 0 ? top : here;
  stack_limit = detail::stack_allowance(stack_base);
  return enter_at(here);
}

Ev Evaluator::eval(const Expr& e) {
  return guarded([&] { return eval_inner(e); });
}

Ev Evaluator::eval_inner(const Expr& e) {
  switch (e.kind()) {
    case Expr::Kind::Number:
      return literal_number(e.as<Expr::Number>().value);
    case Expr::Kind::Text:
      return Value::text(e.as<Expr::Text>().view());
    case Expr::Kind::Bool:
      return Value::boolean(e.as<Expr::Bool>().value);
    case Expr::Kind::Error:
      return Ev::error(e.as<Expr::Error>().error);
    case Expr::Kind::Array:
      return array_literal(e.as<Expr::Array>());
    case Expr::Kind::Ref: {
      auto areas = reference_areas(e.as<Expr::Ref>().ref);
      if (!areas) return Ev::error(areas.error());
      return Ev::areas(std::move(*areas));
    }
    case Expr::Kind::Name:
      return name(e.as<Expr::Name>().name);
    case Expr::Kind::Struct:
      return structured(*e.as<Expr::Struct>().ref);
    case Expr::Kind::Unary:
      return unary(e.as<Expr::Unary>());
    case Expr::Kind::Binary: {
      const auto& b = e.as<Expr::Binary>();
      if (!chain_op(b.op)) return reference_op(b.op, *b.left, *b.right);
      return chain(e);
    }
    case Expr::Kind::Call: {
      const auto& c = e.as<Expr::Call>();
      return call(c.name, c.args);
    }
    case Expr::Kind::Invoke:
      return invoke(e.as<Expr::Invoke>());
    case Expr::Kind::Missing:
      return Value();
    case Expr::Kind::Paren:
      return eval(*e.as<Expr::Paren>().inner);
  }
  return Ev::error(CellError::Value);
}

// A left-leaning chain such as A1+A2*2-A3&"x" is walked in a loop: the pairs are collected
// down the left spine and applied from the innermost outwards, each right operand evaluated
// just before its operator. The chain costs one nesting level however long it is.
Value Evaluator::chain(const Expr& e) {
  const core::DateSystem system = host.workbook().date_system;
  // Number literals, the most common operands, are checked by the guard at this chain's
  // depth and stack position, the same for each of them: when one passes, all do, and they
  // are read without a call. A refusal takes the full path.
  const bool literals_pass =
      depth < kMaxDepth &&
      within_stack(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  auto operand = [&](const Expr& x) {
    if (const auto* n = x.get_if<Expr::Number>(); n && literals_pass)
      return literal_number(n->value);
    return value(x);
  };
  auto apply = [&](BinOp op, const Value& l, const Value& r) {
    if (l.is_number() && r.is_number() && array::is_arithmetic(op))
      return array::arithmetic(op, l.as_number(), r.as_number());
    return array::binary_values(op, l, r, system);
  };
  // A lone operator, the most common chain, needs no pair stack.
  const auto& top = e.as<Expr::Binary>();
  const auto* inner = top.left->get_if<Expr::Binary>();
  if (!inner || !chain_op(inner->op)) {
    const Value l = operand(*top.left);
    const Value r = operand(*top.right);
    return apply(top.op, l, r);
  }
  ChainFrame pairs;
  const Expr* cur = &e;
  while (const auto* b = cur->get_if<Expr::Binary>()) {
    if (!chain_op(b->op)) break;
    pairs.push({b->op, b->right.get()});
    cur = b->left.get();
  }
  Value acc = operand(*cur);
  for (std::size_t i = pairs.size(); i-- > 0;) {
    const ChainPair p = pairs[i];
    const Value right = operand(*p.right);
    acc = apply(p.op, acc, right);
  }
  return acc;
}

Ev Evaluator::unary(const Expr::Unary& u) {
  const Expr& operand = *u.operand;
  switch (u.op.kind) {
    case UnOp::Kind::Neg:
    case UnOp::Kind::Plus:
    case UnOp::Kind::Percent: {
      const Value v = value(operand);
      double (*fn)(double) = u.op.kind == UnOp::Kind::Neg    ? negate
                             : u.op.kind == UnOp::Kind::Plus ? identity
                                                             : percent;
      return array::map_unary(v, fn, u.op.kind == UnOp::Kind::Plus, host.workbook().date_system);
    }
    case UnOp::Kind::At:
      return at(operand);
    case UnOp::Kind::Spill:
      return spill(operand);
    case UnOp::Kind::Trim:
      return trim_ref(u.op.mode, operand);
  }
  return Ev::error(CellError::Value);
}

Ev Evaluator::reference_op(BinOp op, const Expr& left, const Expr& right) {
  const Ev l = eval(left);
  const Ev r = eval(right);
  const Ev::Areas* la = l.as_areas();
  const Ev::Areas* ra = r.as_areas();
  if (!la || !ra) {
    if (auto e = l.error_value()) return Ev::error(*e);
    if (auto e = r.error_value()) return Ev::error(*e);
    return Ev::error(CellError::Value);
  }
  switch (op) {
    case BinOp::Union: {
      Ev::Areas out;
      out.reserve(la->size() + ra->size());
      out.insert(out.end(), la->begin(), la->end());
      out.insert(out.end(), ra->begin(), ra->end());
      return Ev::areas(std::move(out));
    }
    case BinOp::Intersect: {
      if (la->empty() || ra->empty()) return Ev::error(CellError::Null);
      Ev::Areas out;
      for (const Area& a : *la)
        for (const Area& b : *ra) {
          if (a.sheet != b.sheet) continue;
          const core::RangeRef o{{std::max(a.range.start.row, b.range.start.row),
                                  std::max(a.range.start.col, b.range.start.col)},
                                 {std::min(a.range.end.row, b.range.end.row),
                                  std::min(a.range.end.col, b.range.end.col)}};
          if (o.start.row <= o.end.row && o.start.col <= o.end.col) out.push_back({a.sheet, o});
        }
      if (out.empty()) return Ev::error(CellError::Null);
      return Ev::areas(std::move(out));
    }
    default: {  // Range: the bounding rectangle of every area, all on one sheet
      const Area* first = !la->empty() ? &la->front() : !ra->empty() ? &ra->front() : nullptr;
      if (!first) return Ev::error(CellError::Ref);
      Area out = *first;
      for (const Ev::Areas* list : {la, ra})
        for (const Area& a : *list) {
          if (a.sheet != out.sheet) return Ev::error(CellError::Value);
          out.range.start.row = std::min(out.range.start.row, a.range.start.row);
          out.range.start.col = std::min(out.range.start.col, a.range.start.col);
          out.range.end.row = std::max(out.range.end.row, a.range.end.row);
          out.range.end.col = std::max(out.range.end.col, a.range.end.col);
        }
      return Ev::area(out);
    }
  }
}

Ev Evaluator::array_literal(const Expr::Array& a) {
  if (a.rows.empty()) return Ev::error(CellError::Value);
  const std::size_t cols = a.rows.front().size();
  for (const auto& r : a.rows)
    if (r.size() != cols) return Ev::error(CellError::Value);
  std::vector<Value> data;
  data.reserve(a.rows.size() * cols);
  for (const auto& r : a.rows)
    for (const Expr& x : r) data.push_back(value(x));
  auto arr = core::Array::make(a.rows.size(), cols, std::move(data));
  if (!arr) return Ev::error(CellError::Value);
  return Value::array(std::move(*arr));
}

Ev Evaluator::invoke(const Expr::Invoke& inv) {
  const Ev callee = eval(*inv.callee);
  if (const auto* l = callee.lambda_ref()) return apply_lambda(*l, inv.args);
  if (auto e = callee.error_value()) return Ev::error(*e);
  return Ev::error(CellError::Value);
}

Value Evaluator::value(const Expr& e) {
  const bool root = depth == 0;
  try {
    // Leaves that cannot nest are answered without building an operand; the guard's
    // refusals still apply to them.
    switch (e.kind()) {
      case Expr::Kind::Number:
        if (!enter()) return Value::error(CellError::Num);
        leave();
        return literal_number(e.as<Expr::Number>().value);
      case Expr::Kind::Ref: {
        const formula::Reference& ref = e.as<Expr::Ref>().ref;
        const auto* cell = std::get_if<formula::RefKind::Cell>(&ref.kind);
        if (!cell || !ref.sheet.is_current()) break;
        if (!enter()) return Value::error(CellError::Num);
        leave();
        Value v = host.cell_value(sheet, cell->anchor.row, cell->anchor.col);
        // #VALUE! may stand for a picture, which the full path reports.
        if (!v.is_error() || v.as_error() != CellError::Value) return v;
        break;
      }
      case Expr::Kind::Binary: {
        // An operator chain gives a plain value: no operand to build, intersect or check
        // for a picture.
        if (!chain_op(e.as<Expr::Binary>().op)) break;
        if (!enter()) return Value::error(CellError::Num);
        const Leave leave_on_exit(*this);
        return chain(e);
      }
      default:
        break;
    }
    return value_slow(e, root);
  } catch (const std::bad_alloc&) {
    return Value::error(CellError::Num);
  }
}

Value Evaluator::value_slow(const Expr& e, bool root) {
  Ev ev = eval(e);
  if (implicit_intersection && ev.as_areas()) ev = intersect(std::move(ev));
  Value v = deref(ev);
  if (!root) return v;
  // Only the root's picture reaches the formula cell, and only one an image formula made.
  if (const Picture* p = ev.as_picture()) {
    if (p->options) host.note_picture(sheet, row, col, *p);
  } else if (const Ev::Areas* areas = ev.as_areas()) {
    if (areas->size() == 1 && areas->front().range.is_single_cell() && v.is_error() &&
        v.as_error() == CellError::Value) {
      const Area& a = areas->front();
      auto pic = host.picture(a.sheet, a.range.start.row, a.range.start.col);
      if (pic && pic->options) host.note_picture(sheet, row, col, std::move(pic));
    }
  }
  return v;
}

Value Evaluator::value_root(const Expr& e) {
  const auto* b = e.get_if<Expr::Binary>();
  if (!b || (b->op != BinOp::Add && b->op != BinOp::Sub)) return value(e);
  try {
    const Ev out = guarded([&]() -> Ev {
      const Value l = value(*b->left);
      const Value r = value(*b->right);
      return array::zip2(l, r, b->op, host.workbook().date_system);
    });
    return *out.as_value();
  } catch (const std::bad_alloc&) {
    return Value::error(CellError::Num);
  }
}

Value Evaluator::deref(const Ev& ev) {
  switch (ev.node.index()) {
    case 1:
      return *ev.as_value();
    case 2: {
      const Ev::Areas& areas = *ev.as_areas();
      if (areas.size() != 1) return Value::error(CellError::Value);
      return area_value(areas.front());
    }
    case 3:
      return Value::error(CellError::Calc);
    default:
      return Value::error(CellError::Value);
  }
}

std::expected<double, CellError> Evaluator::arg_num(std::span<const Expr> args, std::size_t i,
                                                    double dflt) {
  if (i >= args.size() || args[i].is<Expr::Missing>()) return dflt;
  return detail::number_of(
      value(args[i]), [](std::string_view text) -> std::expected<double, CellError> {
        const auto reading =
            core::parse_numeric(core::trim_white_space(text), core::DateSystem::D1900);
        if (!reading) return std::unexpected(CellError::Value);
        return reading->value;
      });
}

}  // namespace tabrix::calc
