#include "tabrix/formula/expr.hpp"

#include <algorithm>

namespace tabrix::formula {

core::RangeRef Reference::range() const noexcept {
  struct Visitor {
    core::RangeRef operator()(const RefKind::Cell& c) const noexcept {
      core::CellRef p{c.anchor.row, c.anchor.col};
      return {p, p};
    }
    core::RangeRef operator()(const RefKind::Range& r) const noexcept {
      return {{std::min(r.first.row, r.last.row), std::min(r.first.col, r.last.col)},
              {std::max(r.first.row, r.last.row), std::max(r.first.col, r.last.col)}};
    }
    core::RangeRef operator()(const RefKind::Rows& r) const noexcept {
      return {{std::min(r.first, r.last), 0}, {std::max(r.first, r.last), core::kLastCol}};
    }
    core::RangeRef operator()(const RefKind::Cols& c) const noexcept {
      return {{0, std::min(c.first, c.last)}, {core::kLastRow, std::max(c.first, c.last)}};
    }
  };
  return std::visit(Visitor{}, static_cast<const RefKind::variant&>(kind));
}

Expr Expr::text(std::string_view s) {
  return Expr(Text{core::Shared<std::string>::make(std::string(s))});
}

Expr Expr::text(std::string&& s) {
  return Expr(Text{core::Shared<std::string>::make(std::move(s))});
}

Expr::Expr(const Expr& other) : node_(Missing{}) {
  if (!other.is<Binary>()) {
    // Children are copied through Box, which comes back here: every binary chain below is
    // again copied by the loop further down.
    node_ = other.node_;
    return;
  }
  std::vector<const Binary*> spine;
  const Expr* cur = &other;
  while (const Binary* b = cur->get_if<Binary>()) {
    spine.push_back(b);
    cur = b->left.get();
    if (!cur) break;
  }
  Box<Expr> acc = cur ? Box<Expr>(Expr(*cur)) : Box<Expr>();
  for (std::size_t i = spine.size(); i-- > 1;) {
    acc = Box<Expr>(Expr(Binary{spine[i]->op, std::move(acc), spine[i]->right}));
  }
  node_ = Binary{spine[0]->op, std::move(acc), spine[0]->right};
}

Expr& Expr::operator=(const Expr& other) {
  if (this != &other) {
    Expr copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Expr& Expr::operator=(Expr&& other) noexcept {
  if (this == &other) return *this;
  switch (kind()) {
    case Kind::Number:
    case Kind::Text:
    case Kind::Bool:
    case Kind::Error:
    case Kind::Ref:
    case Kind::Name:
    case Kind::Struct:
    case Kind::Missing:
      // A leaf owns no nodes, so `other` cannot live inside it.
      node_ = std::move(other.node_);
      break;
    default: {
      // Keep the old tree alive until the assignment is done: `other` may live inside it.
      Expr old(std::move(*this));
      node_ = std::move(other.node_);
    }
  }
  return *this;
}

Expr::~Expr() {
  Binary* b = get_if<Binary>();
  if (!b || !b->left) return;
  // Detach the left spine one node at a time so that freeing a node never has to free a
  // long chain beneath it.
  Box<Expr> cur = std::move(b->left);
  while (cur) {
    Binary* cb = cur->get_if<Binary>();
    if (!cb) break;
    Box<Expr> next = std::move(cb->left);
    cur = std::move(next);
  }
}

std::vector<const Reference*> Expr::references() const {
  std::vector<const Reference*> out;
  walk([&](const Expr& e) {
    if (const Ref* r = e.get_if<Ref>()) out.push_back(&r->ref);
  });
  return out;
}

std::vector<std::string_view> Expr::functions() const {
  std::vector<std::string_view> out;
  walk([&](const Expr& e) {
    if (const Call* c = e.get_if<Call>()) out.push_back(c->name);
  });
  return out;
}

namespace {

bool boxes_equal(const Box<Expr>& a, const Box<Expr>& b) noexcept {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool lists_equal(const std::vector<Expr>& a, const std::vector<Expr>& b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// Equality of two nodes of the same kind other than Binary.
bool same_node(const Expr& a, const Expr& b) noexcept {
  switch (a.kind()) {
    case Expr::Kind::Number:
      // IEEE comparison: NaN equals nothing, 0 equals -0.
      return a.as<Expr::Number>().value == b.as<Expr::Number>().value;
    case Expr::Kind::Text:
      return a.as<Expr::Text>().view() == b.as<Expr::Text>().view();
    case Expr::Kind::Bool:
      return a.as<Expr::Bool>().value == b.as<Expr::Bool>().value;
    case Expr::Kind::Error:
      return a.as<Expr::Error>().error == b.as<Expr::Error>().error;
    case Expr::Kind::Array: {
      const auto& x = a.as<Expr::Array>().rows;
      const auto& y = b.as<Expr::Array>().rows;
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!lists_equal(x[i], y[i])) return false;
      return true;
    }
    case Expr::Kind::Ref:
      return a.as<Expr::Ref>().ref == b.as<Expr::Ref>().ref;
    case Expr::Kind::Name:
      return a.as<Expr::Name>().name == b.as<Expr::Name>().name;
    case Expr::Kind::Struct:
      return a.as<Expr::Struct>().ref == b.as<Expr::Struct>().ref;
    case Expr::Kind::Unary: {
      const auto& x = a.as<Expr::Unary>();
      const auto& y = b.as<Expr::Unary>();
      return x.op == y.op && boxes_equal(x.operand, y.operand);
    }
    case Expr::Kind::Call: {
      const auto& x = a.as<Expr::Call>();
      const auto& y = b.as<Expr::Call>();
      return x.name == y.name && lists_equal(x.args, y.args);
    }
    case Expr::Kind::Invoke: {
      const auto& x = a.as<Expr::Invoke>();
      const auto& y = b.as<Expr::Invoke>();
      return boxes_equal(x.callee, y.callee) && lists_equal(x.args, y.args);
    }
    case Expr::Kind::Missing:
      return true;
    case Expr::Kind::Paren:
      return boxes_equal(a.as<Expr::Paren>().inner, b.as<Expr::Paren>().inner);
    case Expr::Kind::Binary:
      break;
  }
  return false;
}

}  // namespace

bool operator==(const Expr& a, const Expr& b) noexcept {
  const Expr* x = &a;
  const Expr* y = &b;
  // Down both left spines together; right operands compare recursively, their depth being
  // bounded by the nesting limit.
  while (true) {
    if (x->kind() != y->kind()) return false;
    const Expr::Binary* bx = x->get_if<Expr::Binary>();
    if (!bx) return same_node(*x, *y);
    const Expr::Binary& by = y->as<Expr::Binary>();
    if (bx->op != by.op || !boxes_equal(bx->right, by.right)) return false;
    if (!bx->left || !by.left) return !bx->left && !by.left;
    x = bx->left.get();
    y = by.left.get();
  }
}

}  // namespace tabrix::formula
