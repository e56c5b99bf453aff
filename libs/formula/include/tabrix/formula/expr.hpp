#pragma once
// The parsed form of a formula: an expression tree with its reference types.
//
// Trees own their children exclusively; only the characters of text constants are shared
// between copies. A chain such as A1+A2+...+A4000 leans left and is as deep as it is long,
// so copy, equality, destruction and `map` walk the left spine of binary nodes in a loop
// instead of recursing into it. Every other kind of nesting is bounded by the parser's
// nesting limit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::formula {

using core::CellError;

// --- Owning pointer with deep copy --------------------------------------------------------

// One heap child owned by its parent. Copying copies the pointee; a moved-from box is null
// and compares equal only to another null box.
template <class T>
class Box {
 public:
  Box() noexcept = default;
  explicit Box(T value) : p_(new T(std::move(value))) {}
  Box(const Box& o) : p_(o.p_ ? new T(*o.p_) : nullptr) {}
  Box(Box&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Box& operator=(const Box& o) {
    if (this != &o) {
      T* fresh = o.p_ ? new T(*o.p_) : nullptr;
      reset(fresh);
    }
    return *this;
  }
  Box& operator=(Box&& o) noexcept {
    if (this != &o) reset(std::exchange(o.p_, nullptr));
    return *this;
  }
  ~Box() { delete p_; }

  T& operator*() noexcept { return *p_; }
  const T& operator*() const noexcept { return *p_; }
  T* operator->() noexcept { return p_; }
  const T* operator->() const noexcept { return p_; }
  T* get() noexcept { return p_; }
  const T* get() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // Gives up ownership without freeing.
  T* release() noexcept { return std::exchange(p_, nullptr); }
  void reset(T* p = nullptr) noexcept { delete std::exchange(p_, p); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.p_ || !b.p_) return a.p_ == b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  T* p_ = nullptr;
};

// --- References ---------------------------------------------------------------------------

// One corner of a cell or range reference; zero-based, flags tell which parts carry "$".
struct Anchor {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  bool row_abs = false;
  bool col_abs = false;

  friend constexpr bool operator==(const Anchor&, const Anchor&) = default;
};

namespace detail {
struct SheetCurrent {
  friend constexpr bool operator==(const SheetCurrent&, const SheetCurrent&) = default;
};
struct SheetNamed {
  std::string name;  // unquoted, doubled quotes resolved
  friend bool operator==(const SheetNamed&, const SheetNamed&) = default;
};
struct SheetSpan {
  std::string first;
  std::string last;
  friend bool operator==(const SheetSpan&, const SheetSpan&) = default;
};

struct KindCell {
  Anchor anchor;
  friend constexpr bool operator==(const KindCell&, const KindCell&) = default;
};
struct KindRange {
  Anchor first;  // corners as written: B5:A1 keeps B5 first
  Anchor last;
  friend constexpr bool operator==(const KindRange&, const KindRange&) = default;
};
// Whole rows or whole columns, zero-based indexes as written (5:1 keeps 5 first).
struct KindRows {
  std::uint32_t first = 0;
  bool first_abs = false;
  std::uint32_t last = 0;
  bool last_abs = false;
  friend constexpr bool operator==(const KindRows&, const KindRows&) = default;
};
struct KindCols {
  std::uint32_t first = 0;
  bool first_abs = false;
  std::uint32_t last = 0;
  bool last_abs = false;
  friend constexpr bool operator==(const KindCols&, const KindCols&) = default;
};
}  // namespace detail

// Which sheet a reference is on: the formula's own, a named one, or a 3-D span.
struct SheetSel : std::variant<detail::SheetCurrent, detail::SheetNamed, detail::SheetSpan> {
  using Current = detail::SheetCurrent;
  using Named = detail::SheetNamed;
  using Span = detail::SheetSpan;
  using variant::variant;
  SheetSel() noexcept : variant(Current{}) {}

  static SheetSel current() noexcept { return SheetSel{}; }
  static SheetSel named(std::string name) { return SheetSel{Named{std::move(name)}}; }
  static SheetSel span(std::string first, std::string last) {
    return SheetSel{Span{std::move(first), std::move(last)}};
  }

  bool is_current() const noexcept { return std::holds_alternative<Current>(*this); }
  const Named* as_named() const noexcept { return std::get_if<Named>(this); }
  const Span* as_span() const noexcept { return std::get_if<Span>(this); }

  friend bool operator==(const SheetSel& a, const SheetSel& b) {
    return static_cast<const variant&>(a) == static_cast<const variant&>(b);
  }
};

// What a reference covers: one cell, a rectangle, whole rows or whole columns.
struct RefKind
    : std::variant<detail::KindCell, detail::KindRange, detail::KindRows, detail::KindCols> {
  using Cell = detail::KindCell;
  using Range = detail::KindRange;
  using Rows = detail::KindRows;
  using Cols = detail::KindCols;
  using variant::variant;
  RefKind() noexcept : variant(Cell{}) {}

  friend bool operator==(const RefKind& a, const RefKind& b) {
    return static_cast<const variant&>(a) == static_cast<const variant&>(b);
  }
};

struct Reference {
  SheetSel sheet;
  RefKind kind;

  // The rectangle covered, corners ordered; sheet and "$" flags play no part.
  core::RangeRef range() const noexcept;

  static Reference cell(Anchor a, SheetSel sheet = {}) {
    return Reference{std::move(sheet), RefKind::Cell{a}};
  }

  friend bool operator==(const Reference&, const Reference&) = default;
};

// --- Structured table references ----------------------------------------------------------

enum class StructItem : std::uint8_t { All, Data, Headers, Totals, ThisRow };

struct StructRef {
  std::string table;  // empty when the brackets stand alone
  std::vector<StructItem> specifiers;
  std::optional<std::string> col_start;
  std::optional<std::string> col_end;  // only for a column span

  friend bool operator==(const StructRef&, const StructRef&) = default;
};

// --- Operators ----------------------------------------------------------------------------

enum class TrimMode : std::uint8_t { Leading, Trailing, All };

// Prefix and postfix operators; only `Trim` carries data (its mode).
struct UnOp {
  enum class Kind : std::uint8_t { Neg, Plus, Percent, At, Spill, Trim };
  Kind kind = Kind::Neg;
  TrimMode mode = TrimMode::Leading;  // meaningful for Trim only

  static const UnOp Neg;
  static const UnOp Plus;
  static const UnOp Percent;
  static const UnOp At;
  static const UnOp Spill;
  static constexpr UnOp Trim(TrimMode m) noexcept { return UnOp{Kind::Trim, m}; }

  constexpr bool is(Kind k) const noexcept { return kind == k; }

  friend constexpr bool operator==(const UnOp& a, const UnOp& b) noexcept {
    return a.kind == b.kind && (a.kind != Kind::Trim || a.mode == b.mode);
  }
};
inline constexpr UnOp UnOp::Neg{UnOp::Kind::Neg};
inline constexpr UnOp UnOp::Plus{UnOp::Kind::Plus};
inline constexpr UnOp UnOp::Percent{UnOp::Kind::Percent};
inline constexpr UnOp UnOp::At{UnOp::Kind::At};
inline constexpr UnOp UnOp::Spill{UnOp::Kind::Spill};

enum class BinOp : std::uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Pow,
  Concat,
  Eq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Range,
  Union,
  Intersect,
};

// --- The tree -----------------------------------------------------------------------------

class Expr {
 public:
  struct Number {
    double value = 0;
  };
  // Text constant; copies of the node share the characters.
  struct Text {
    core::Shared<std::string> text;
    std::string_view view() const noexcept {
      return text ? std::string_view(*text) : std::string_view();
    }
  };
  struct Bool {
    bool value = false;
  };
  struct Error {
    CellError error = CellError::Null;
  };
  struct Array {
    std::vector<std::vector<Expr>> rows;
  };
  struct Ref {
    Reference ref;
  };
  // A defined name or LET/LAMBDA parameter as written; after a sheet prefix "Sheet!Name".
  struct Name {
    std::string name;
  };
  // Boxed: rare, and larger than every other node kind.
  struct Struct {
    Box<StructRef> ref;
  };
  struct Unary {
    UnOp op;
    Box<Expr> operand;
  };
  struct Binary {
    BinOp op = BinOp::Add;
    Box<Expr> left;
    Box<Expr> right;
  };
  struct Call {
    std::string name;
    std::vector<Expr> args;
  };
  // A computed function applied to arguments, as LAMBDA(x,x+1)(2).
  struct Invoke {
    Box<Expr> callee;
    std::vector<Expr> args;
  };
  // An empty argument slot, as the second argument of IF(A1,,1).
  struct Missing {};
  // Explicit parentheses, kept so that printing reproduces them.
  struct Paren {
    Box<Expr> inner;
  };

  using Node = std::variant<Number, Text, Bool, Error, Array, Ref, Name, Struct, Unary, Binary,
                            Call, Invoke, Missing, Paren>;

  template <class T>
  static constexpr bool is_alternative = []<class... A>(std::variant<A...>*) {
    return (std::is_same_v<T, A> || ...);
  }(static_cast<Node*>(nullptr));

  // Alternative positions; stored forms number the node kinds by them.
  enum class Kind : std::uint8_t {
    Number,
    Text,
    Bool,
    Error,
    Array,
    Ref,
    Name,
    Struct,
    Unary,
    Binary,
    Call,
    Invoke,
    Missing,
    Paren,
  };

  Expr() noexcept : node_(Missing{}) {}
  template <class T>
  requires is_alternative<std::remove_cvref_t<T>> Expr(T&& alt) : node_(std::forward<T>(alt)) {}
  explicit Expr(Node node) noexcept : node_(std::move(node)) {}

  Expr(const Expr& other);
  Expr(Expr&& other) noexcept : node_(std::move(other.node_)) {}
  Expr& operator=(const Expr& other);
  Expr& operator=(Expr&& other) noexcept;
  ~Expr();

  // --- Construction helpers ---
  static Expr number(double v) { return Expr(Number{v}); }
  static Expr text(std::string_view s);
  static Expr text(std::string&& s);
  static Expr text(const char* s) { return text(std::string_view(s)); }
  static Expr boolean(bool b) { return Expr(Bool{b}); }
  static Expr error(CellError e) { return Expr(Error{e}); }
  static Expr ref(Reference r) {
    // Built in place: going through a temporary node trips a false uninitialized-use
    // warning of GCC 12 on the sheet variant.
    Expr e;
    e.node_.emplace<Ref>().ref = std::move(r);
    return e;
  }
  static Expr name(std::string n) { return Expr(Name{std::move(n)}); }
  static Expr structured(StructRef s) { return Expr(Struct{Box<StructRef>(std::move(s))}); }
  static Expr unary(UnOp op, Expr operand) {
    return Expr(Unary{op, Box<Expr>(std::move(operand))});
  }
  static Expr binary(BinOp op, Expr left, Expr right) {
    return Expr(Binary{op, Box<Expr>(std::move(left)), Box<Expr>(std::move(right))});
  }
  static Expr call(std::string fn, std::vector<Expr> args) {
    return Expr(Call{std::move(fn), std::move(args)});
  }
  static Expr invoke(Expr callee, std::vector<Expr> args) {
    return Expr(Invoke{Box<Expr>(std::move(callee)), std::move(args)});
  }
  static Expr missing() { return Expr(); }
  static Expr paren(Expr inner) { return Expr(Paren{Box<Expr>(std::move(inner))}); }

  // --- Inspection ---
  Kind kind() const noexcept { return static_cast<Kind>(node_.index()); }
  template <class T>
  bool is() const noexcept {
    return std::holds_alternative<T>(node_);
  }
  template <class T>
  T* get_if() noexcept {
    return std::get_if<T>(&node_);
  }
  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&node_);
  }
  // The alternative, which must be the one held.
  template <class T>
  T& as() noexcept {
    return *std::get_if<T>(&node_);
  }
  template <class T>
  const T& as() const noexcept {
    return *std::get_if<T>(&node_);
  }
  Node& node() noexcept { return node_; }
  const Node& node() const noexcept { return node_; }

  // --- Generic operations ---

  // Bottom-up rewrite: `f(Expr) -> Expr` is called once on every node after its children
  // were replaced by their results, children in source order.
  template <class F>
  Expr map(F&& f) &&;

  // Pre-order visit of every node, children in source order; `f(const Expr&)`.
  template <class F>
  void walk(F&& f) const;

  // Every `Ref` node's reference in walk order (views into this tree).
  std::vector<const Reference*> references() const;
  // Every `Call` node's function name in walk order (views into this tree).
  std::vector<std::string_view> functions() const;

  // Structural equality; numbers by IEEE equality, names byte for byte.
  friend bool operator==(const Expr& a, const Expr& b) noexcept;

 private:
  template <class F>
  void map_children(F& f);

  Node node_;
};

// The children of a node in source order, for callers that walk a tree themselves.
// `f(const Expr&)` is called once per direct child.
template <class F>
void for_each_child(const Expr& e, F&& f) {
  switch (e.kind()) {
    case Expr::Kind::Array:
      for (const auto& row : e.as<Expr::Array>().rows)
        for (const auto& x : row) f(x);
      break;
    case Expr::Kind::Unary:
      if (const auto& b = e.as<Expr::Unary>().operand) f(*b);
      break;
    case Expr::Kind::Binary: {
      const auto& b = e.as<Expr::Binary>();
      if (b.left) f(*b.left);
      if (b.right) f(*b.right);
      break;
    }
    case Expr::Kind::Call:
      for (const auto& x : e.as<Expr::Call>().args) f(x);
      break;
    case Expr::Kind::Invoke: {
      const auto& i = e.as<Expr::Invoke>();
      if (i.callee) f(*i.callee);
      for (const auto& x : i.args) f(x);
      break;
    }
    case Expr::Kind::Paren:
      if (const auto& b = e.as<Expr::Paren>().inner) f(*b);
      break;
    default:
      break;
  }
}

template <class F>
void Expr::walk(F&& f) const {
  std::vector<const Expr*> stack;
  stack.push_back(this);
  std::vector<const Expr*> kids;
  while (!stack.empty()) {
    const Expr* e = stack.back();
    stack.pop_back();
    f(*e);
    kids.clear();
    for_each_child(*e, [&](const Expr& c) { kids.push_back(&c); });
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

template <class F>
void Expr::map_children(F& f) {
  switch (kind()) {
    case Kind::Array:
      for (auto& row : as<Array>().rows)
        for (auto& x : row) x = std::move(x).map(f);
      break;
    case Kind::Unary:
      if (auto& b = as<Unary>().operand) *b = std::move(*b).map(f);
      break;
    case Kind::Call:
      for (auto& x : as<Call>().args) x = std::move(x).map(f);
      break;
    case Kind::Invoke: {
      auto& i = as<Invoke>();
      if (i.callee) *i.callee = std::move(*i.callee).map(f);
      for (auto& x : i.args) x = std::move(x).map(f);
      break;
    }
    case Kind::Paren:
      if (auto& b = as<Paren>().inner) *b = std::move(*b).map(f);
      break;
    default:  // leaves; Binary is handled by map itself
      break;
  }
}

template <class F>
Expr Expr::map(F&& f) && {
  if (!is<Binary>()) {
    map_children(f);
    return f(std::move(*this));
  }
  // Down the left spine without recursion, keeping each node's boxes so that rebuilding
  // reuses their allocations.
  struct Level {
    BinOp op;
    Box<Expr> left;  // emptied slot, refilled with the transformed left side
    Box<Expr> right;
  };
  std::vector<Level> spine;
  Expr cur = std::move(*this);
  while (Binary* b = cur.get_if<Binary>()) {
    if (!b->left) break;
    spine.push_back(Level{b->op, std::move(b->left), std::move(b->right)});
    Expr next = std::move(*spine.back().left);
    cur = std::move(next);
  }
  Expr acc;
  if (Binary* b = cur.get_if<Binary>()) {  // a node whose left side was moved away
    if (b->right) *b->right = std::move(*b->right).map(f);
    acc = f(std::move(cur));
  } else {
    acc = std::move(cur).map(f);
  }
  while (!spine.empty()) {
    Level lv = std::move(spine.back());
    spine.pop_back();
    *lv.left = std::move(acc);
    if (lv.right) *lv.right = std::move(*lv.right).map(f);
    acc = f(Expr(Binary{lv.op, std::move(lv.left), std::move(lv.right)}));
  }
  return acc;
}

}  // namespace tabrix::formula
