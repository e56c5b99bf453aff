#include "tabrix/formula/adjust.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "formula_utf8.hpp"

namespace tabrix::formula {

namespace {

constexpr std::uint64_t kLastIndex[2] = {core::kLastRow, core::kLastCol};

constexpr std::uint64_t last_of(Axis axis) noexcept {
  return kLastIndex[axis == Axis::Rows ? 0 : 1];
}

bool same_sheet(std::string_view a, std::string_view b) noexcept {
  return utf8::ascii_iequal(a, b);
}

// --- Traversal ----------------------------------------------------------------------------

// Nodes still to visit. Small trees never touch the heap; long chains and wide calls grow
// it instead of the call stack.
class NodeStack {
 public:
  bool empty() const noexcept { return size_ == 0 && heap_.empty(); }
  void push(const Expr* e) {
    if (heap_.empty() && size_ < inline_.size()) {
      inline_[size_++] = e;
    } else {
      heap_.push_back(e);
    }
  }
  const Expr* pop() noexcept {
    if (!heap_.empty()) {
      const Expr* e = heap_.back();
      heap_.pop_back();
      return e;
    }
    return inline_[--size_];
  }

 private:
  std::array<const Expr*, 32> inline_;
  std::size_t size_ = 0;
  std::vector<const Expr*> heap_;
};

bool has_children(Expr::Kind k) noexcept {
  switch (k) {
    case Expr::Kind::Array:
    case Expr::Kind::Unary:
    case Expr::Kind::Binary:
    case Expr::Kind::Call:
    case Expr::Kind::Invoke:
    case Expr::Kind::Paren:
      return true;
    default:
      return false;
  }
}

// True as soon as `pred` holds for a leaf; visiting order is irrelevant to the callers.
template <class Pred>
bool any_leaf(const Expr& root, Pred&& pred) {
  NodeStack stack;
  stack.push(&root);
  while (!stack.empty()) {
    const Expr* e = stack.pop();
    if (!has_children(e->kind())) {
      if (pred(*e)) return true;
      continue;
    }
    for_each_child(*e, [&](const Expr& c) { stack.push(&c); });
  }
  return false;
}

// Calls `f(Expr&)` on every leaf of a tree the caller owns; `f` may replace the leaf.
template <class F>
void each_leaf(Expr& root, F&& f) {
  NodeStack stack;
  stack.push(&root);
  while (!stack.empty()) {
    // The tree is ours and not const; only the child enumeration hands out const views.
    Expr* e = const_cast<Expr*>(stack.pop());
    if (!has_children(e->kind())) {
      f(*e);
      continue;
    }
    for_each_child(*e, [&](const Expr& c) { stack.push(&c); });
  }
}

// Applies `f(Reference&) -> bool` to every reference; false turns the node into #REF!.
template <class F>
Expr rewrite_refs(Expr tree, F&& f) {
  each_leaf(tree, [&](Expr& e) {
    if (auto* r = e.get_if<Expr::Ref>()) {
      if (!f(r->ref)) e = Expr::error(CellError::Ref);
    }
  });
  return tree;
}

// --- Lines inserted and deleted -------------------------------------------------------------

struct Lines {
  std::uint64_t at;
  std::uint64_t count;
  Axis axis;
};

bool insert_one(std::uint32_t& v, const Lines& e) {
  if (v < e.at) return true;
  const std::uint64_t n = std::uint64_t{v} + e.count;
  if (n > last_of(e.axis)) return false;
  v = static_cast<std::uint32_t>(n);
  return true;
}

// Both ends of a span on the axis, put in ascending order; the far end stops at the grid's
// edge so that a range reaching the last line keeps reaching it.
bool insert_two(std::uint32_t& a, std::uint32_t& b, const Lines& e) {
  const std::uint64_t lo = std::min(a, b);
  const std::uint64_t hi = std::max(a, b);
  const std::uint64_t lo2 = lo >= e.at ? lo + e.count : lo;
  const std::uint64_t hi2 = std::min(hi >= e.at ? hi + e.count : hi, last_of(e.axis));
  if (lo2 > hi2) return false;
  a = static_cast<std::uint32_t>(lo2);
  b = static_cast<std::uint32_t>(hi2);
  return true;
}

std::uint64_t delete_end(const Lines& e) noexcept {
  return std::min<std::uint64_t>(e.at + e.count, UINT32_MAX);
}

bool delete_one(std::uint32_t& v, const Lines& e) {
  const std::uint64_t end = delete_end(e);
  if (v < e.at) return true;
  if (v < end) return false;
  v = static_cast<std::uint32_t>(v - e.count);
  return true;
}

// A span loses the lines deleted inside it; one lying wholly in the band is gone.
bool delete_two(std::uint32_t& a, std::uint32_t& b, const Lines& e) {
  const std::uint64_t end = delete_end(e);
  const std::uint64_t lo = std::min(a, b);
  const std::uint64_t hi = std::max(a, b);
  if (e.at <= lo && hi < end) return false;
  const std::uint64_t lo2 = lo < e.at ? lo : lo < end ? e.at : lo - e.count;
  const std::uint64_t hi2 = hi < e.at ? hi : hi < end ? (e.at > 0 ? e.at - 1 : 0) : hi - e.count;
  a = static_cast<std::uint32_t>(lo2);
  b = static_cast<std::uint32_t>(hi2);
  return true;
}

template <class One, class Two>
bool on_axis(RefKind& kind, Axis axis, One one, Two two) {
  const bool rows = axis == Axis::Rows;
  if (auto* c = std::get_if<RefKind::Cell>(&kind)) {
    return one(rows ? c->anchor.row : c->anchor.col);
  }
  if (auto* r = std::get_if<RefKind::Range>(&kind)) {
    return rows ? two(r->first.row, r->last.row) : two(r->first.col, r->last.col);
  }
  if (auto* w = std::get_if<RefKind::Rows>(&kind)) {
    return rows ? two(w->first, w->last) : true;
  }
  auto& k = std::get<RefKind::Cols>(kind);
  return rows ? true : two(k.first, k.last);
}

bool insert_lines(RefKind& kind, const Lines& e) {
  return on_axis(
      kind, e.axis, [&](std::uint32_t& v) { return insert_one(v, e); },
      [&](std::uint32_t& a, std::uint32_t& b) { return insert_two(a, b, e); });
}

bool delete_lines(RefKind& kind, const Lines& e) {
  return on_axis(
      kind, e.axis, [&](std::uint32_t& v) { return delete_one(v, e); },
      [&](std::uint32_t& a, std::uint32_t& b) { return delete_two(a, b, e); });
}

// --- Blocks moved and cells shifted ---------------------------------------------------------

core::RangeRef rectangle(const RefKind& kind) {
  return Reference{SheetSel{}, kind}.range();
}

bool contains(const core::RangeRef& outer, const core::RangeRef& inner) noexcept {
  return outer.start.row <= inner.start.row && inner.end.row <= outer.end.row &&
         outer.start.col <= inner.start.col && inner.end.col <= outer.end.col;
}

bool offset_index(std::uint32_t& v, std::int64_t d, std::uint64_t last) {
  std::int64_t n = 0;
  if (__builtin_add_overflow(static_cast<std::int64_t>(v), d, &n)) return false;
  if (n < 0 || static_cast<std::uint64_t>(n) > last) return false;
  v = static_cast<std::uint32_t>(n);
  return true;
}

enum class Fate : std::uint8_t { Kept, Moved, Gone };

// Moves a reference lying wholly inside `from` by the block's offset.
Fate move_block(RefKind& kind, const core::RangeRef& from, const core::CellRef& to) {
  if (!contains(from, rectangle(kind))) return Fate::Kept;
  const std::int64_t dr = std::int64_t{to.row} - from.start.row;
  const std::int64_t dc = std::int64_t{to.col} - from.start.col;
  auto anchor = [&](Anchor& a) {
    return offset_index(a.row, dr, core::kLastRow) && offset_index(a.col, dc, core::kLastCol);
  };
  bool ok = true;
  if (auto* c = std::get_if<RefKind::Cell>(&kind)) {
    ok = anchor(c->anchor);
  } else if (auto* r = std::get_if<RefKind::Range>(&kind)) {
    ok = anchor(r->first) && anchor(r->last);
  } else if (auto* w = std::get_if<RefKind::Rows>(&kind)) {
    ok = offset_index(w->first, dr, core::kLastRow) && offset_index(w->last, dr, core::kLastRow);
  } else {
    auto& k = std::get<RefKind::Cols>(kind);
    ok = offset_index(k.first, dc, core::kLastCol) && offset_index(k.last, dc, core::kLastCol);
  }
  return ok ? Fate::Moved : Fate::Gone;
}

// Cells inserted or deleted with shifting act as whole lines on the references whose
// extent across the shift lies within the edited cells.
std::optional<Lines> shifted_lines(const RefKind& kind, const core::RangeRef& range, Axis axis) {
  const core::RangeRef rect = rectangle(kind);
  const bool inside = axis == Axis::Rows
                          ? range.start.col <= rect.start.col && rect.end.col <= range.end.col
                          : range.start.row <= rect.start.row && rect.end.row <= range.end.row;
  if (!inside) return std::nullopt;
  const std::uint64_t first = axis == Axis::Rows ? range.start.row : range.start.col;
  const std::uint64_t last = axis == Axis::Rows ? range.end.row : range.end.col;
  return Lines{first, last >= first ? last - first + 1 : 0, axis};
}

Fate adjust_kind(RefKind& kind, const Edit& edit) {
  auto fate = [](bool kept) { return kept ? Fate::Kept : Fate::Gone; };
  switch (edit.index()) {
    case 0: {
      const auto& e = std::get<Edit::InsertLines>(edit);
      return fate(insert_lines(kind, Lines{e.at, e.count, e.axis}));
    }
    case 1: {
      const auto& e = std::get<Edit::DeleteLines>(edit);
      return fate(delete_lines(kind, Lines{e.at, e.count, e.axis}));
    }
    case 2: {
      const auto& e = std::get<Edit::Move>(edit);
      return move_block(kind, e.from, e.to);
    }
    case 3: {
      const auto& e = std::get<Edit::InsertCells>(edit);
      const auto lines = shifted_lines(kind, e.range, e.axis);
      return lines ? fate(insert_lines(kind, *lines)) : Fate::Kept;
    }
    case 4: {
      const auto& e = std::get<Edit::DeleteCells>(edit);
      const auto lines = shifted_lines(kind, e.range, e.axis);
      return lines ? fate(delete_lines(kind, *lines)) : Fate::Kept;
    }
    default: {
      const auto& e = std::get<Edit::MoveToSheet>(edit);
      return move_block(kind, e.from, e.to);
    }
  }
}

// Whether a reference points at the edited sheet. `own_edited` says whether the formula
// itself lives there.
bool targets(const SheetSel& sheet, std::string_view edited, bool own_edited) {
  if (sheet.is_current()) return own_edited;
  if (const auto* n = sheet.as_named()) return same_sheet(n->name, edited);
  return false;
}

const std::string* destination_sheet(const Edit& edit) {
  const auto* m = std::get_if<Edit::MoveToSheet>(&edit);
  return m ? &m->sheet : nullptr;
}

// --- Copies ---------------------------------------------------------------------------------

bool shift_part(std::uint32_t& v, bool absolute, std::int64_t d, std::uint64_t last) {
  return absolute || offset_index(v, d, last);
}

void wrap_part(std::uint32_t& v, bool absolute, std::int64_t d, std::int64_t size) {
  if (absolute) return;
  const std::int64_t n = (static_cast<std::int64_t>(v) % size + d % size + size) % size;
  v = static_cast<std::uint32_t>(n);
}

// Calls `row(index, abs)` and `col(index, abs)` on every part of a reference; false from
// either stops and reports the reference gone.
template <class Row, class Col>
bool each_part(RefKind& kind, Row row, Col col) {
  if (auto* c = std::get_if<RefKind::Cell>(&kind)) {
    return row(c->anchor.row, c->anchor.row_abs) && col(c->anchor.col, c->anchor.col_abs);
  }
  if (auto* r = std::get_if<RefKind::Range>(&kind)) {
    return row(r->first.row, r->first.row_abs) && col(r->first.col, r->first.col_abs) &&
           row(r->last.row, r->last.row_abs) && col(r->last.col, r->last.col_abs);
  }
  if (auto* w = std::get_if<RefKind::Rows>(&kind)) {
    return row(w->first, w->first_abs) && row(w->last, w->last_abs);
  }
  auto& k = std::get<RefKind::Cols>(kind);
  return col(k.first, k.first_abs) && col(k.last, k.last_abs);
}

bool any_relative(const RefKind& kind) {
  bool relative = false;
  RefKind copy = kind;
  each_part(
      copy,
      [&](std::uint32_t&, bool abs) {
        relative = relative || !abs;
        return true;
      },
      [&](std::uint32_t&, bool abs) {
        relative = relative || !abs;
        return true;
      });
  return relative;
}

bool all_relative(const RefKind& kind) {
  bool absolute = false;
  RefKind copy = kind;
  each_part(
      copy,
      [&](std::uint32_t&, bool abs) {
        absolute = absolute || abs;
        return true;
      },
      [&](std::uint32_t&, bool abs) {
        absolute = absolute || abs;
        return true;
      });
  return !absolute;
}

std::optional<std::uint32_t> in_grid(std::int64_t v, std::uint64_t last) {
  if (v < 0 || static_cast<std::uint64_t>(v) > last) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

}  // namespace

std::optional<Reference> adjust_ref(const Reference& ref, const Edit& edit) {
  Reference out = ref;
  const Fate f = adjust_kind(out.kind, edit);
  if (f == Fate::Gone) return std::nullopt;
  if (f == Fate::Moved) {
    if (const std::string* dest = destination_sheet(edit)) out.sheet = SheetSel::named(*dest);
  }
  return out;
}

Expr adjust(Expr tree, std::string_view edited, std::string_view own, const Edit& edit) {
  const bool own_edited = same_sheet(own, edited);
  const std::string* dest = destination_sheet(edit);
  return rewrite_refs(std::move(tree), [&](Reference& ref) {
    if (!targets(ref.sheet, edited, own_edited)) return true;
    const Fate f = adjust_kind(ref.kind, edit);
    if (f == Fate::Gone) return false;
    if (f == Fate::Moved && dest) ref.sheet = SheetSel::named(*dest);
    return true;
  });
}

bool changes(const Expr& tree, std::string_view edited, std::string_view own, const Edit& edit) {
  const bool own_edited = same_sheet(own, edited);
  const std::string* dest = destination_sheet(edit);
  return any_leaf(tree, [&](const Expr& e) {
    const auto* r = e.get_if<Expr::Ref>();
    if (!r || !targets(r->ref.sheet, edited, own_edited)) return false;
    RefKind kind = r->ref.kind;
    const Fate f = adjust_kind(kind, edit);
    if (f == Fate::Gone || !(kind == r->ref.kind)) return true;
    if (f == Fate::Moved && dest) {
      // The sheet becomes the destination, spelled exactly as the edit spells it.
      const auto* n = r->ref.sheet.as_named();
      return !n || n->name != *dest;
    }
    return false;
  });
}

Expr delete_sheet(Expr tree, std::string_view deleted, std::span<const std::string> order) {
  auto position = [&](std::string_view name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (same_sheet(order[i], name)) return i;
    }
    return std::nullopt;
  };
  return rewrite_refs(std::move(tree), [&](Reference& ref) {
    if (const auto* n = ref.sheet.as_named()) return !same_sheet(n->name, deleted);
    const auto* s = ref.sheet.as_span();
    if (!s) return true;
    const bool first_gone = same_sheet(s->first, deleted);
    const bool last_gone = same_sheet(s->last, deleted);
    if (!first_gone && !last_gone) return true;
    auto i = position(s->first);
    auto j = position(s->last);
    if (!i || !j) return true;
    if (*i == *j) return false;
    // The deleted end steps one sheet towards the other end.
    if (first_gone) {
      i = *i < *j ? *i + 1 : *i - 1;
    } else {
      j = *j < *i ? *j + 1 : *j - 1;
    }
    const std::string& a = order[*i];
    const std::string& b = order[*j];
    ref.sheet = a == b ? SheetSel::named(a) : SheetSel::span(a, b);
    return true;
  });
}

Expr rename_sheet(Expr tree, std::string_view old_name, std::string_view new_name) {
  each_leaf(tree, [&](Expr& e) {
    if (auto* r = e.get_if<Expr::Ref>()) {
      auto& sheet = r->ref.sheet;
      if (const auto* n = sheet.as_named()) {
        if (same_sheet(n->name, old_name)) sheet = SheetSel::named(std::string(new_name));
      } else if (auto* s = std::get_if<SheetSel::Span>(&sheet)) {
        if (same_sheet(s->first, old_name)) s->first = new_name;
        if (same_sheet(s->last, old_name)) s->last = new_name;
      }
    } else if (auto* n = e.get_if<Expr::Name>()) {
      std::string& text = n->name;
      const std::size_t k = old_name.size();
      if (text.size() > k && text[k] == '!' &&
          same_sheet(std::string_view(text).substr(0, k), old_name)) {
        text.replace(0, k, new_name);
      }
    }
  });
  return tree;
}

Expr shift_relative(Expr tree, std::int64_t rows, std::int64_t cols) {
  return rewrite_refs(std::move(tree), [&](Reference& ref) {
    return each_part(
        ref.kind,
        [&](std::uint32_t& v, bool abs) { return shift_part(v, abs, rows, core::kLastRow); },
        [&](std::uint32_t& v, bool abs) { return shift_part(v, abs, cols, core::kLastCol); });
  });
}

Expr shift_relative_wrapping(Expr tree, std::int64_t rows, std::int64_t cols) {
  return rewrite_refs(std::move(tree), [&](Reference& ref) {
    return each_part(
        ref.kind,
        [&](std::uint32_t& v, bool abs) {
          wrap_part(v, abs, rows, core::kMaxRows);
          return true;
        },
        [&](std::uint32_t& v, bool abs) {
          wrap_part(v, abs, cols, core::kMaxCols);
          return true;
        });
  });
}

Expr transpose_relative(Expr tree, core::CellRef src, core::CellRef dst) {
  const std::int64_t sr = src.row, sc = src.col, dr = dst.row, dc = dst.col;
  // (r, c) lands on (dst.row + (c - src.col), dst.col + (r - src.row)).
  auto map_anchor = [&](Anchor& a) {
    const auto row = in_grid(dr + (std::int64_t{a.col} - sc), core::kLastRow);
    const auto col = in_grid(dc + (std::int64_t{a.row} - sr), core::kLastCol);
    if (!row || !col) return false;
    a.row = *row;
    a.col = *col;
    return true;
  };
  return rewrite_refs(std::move(tree), [&](Reference& ref) {
    if (!all_relative(ref.kind)) return true;
    if (auto* c = std::get_if<RefKind::Cell>(&ref.kind)) return map_anchor(c->anchor);
    if (auto* r = std::get_if<RefKind::Range>(&ref.kind)) {
      return map_anchor(r->first) && map_anchor(r->last);
    }
    if (auto* w = std::get_if<RefKind::Rows>(&ref.kind)) {
      // Whole rows turn into columns reaching the last row.
      const auto top = in_grid(dr - sc, core::kLastRow);
      const auto left = in_grid(dc + (std::int64_t{w->first} - sr), core::kLastCol);
      const auto right = in_grid(dc + (std::int64_t{w->last} - sr), core::kLastCol);
      if (!top || !left || !right) return false;
      ref.kind = RefKind::Range{Anchor{*top, *left, true, false},
                                Anchor{core::kLastRow, *right, true, false}};
      return true;
    }
    auto& k = std::get<RefKind::Cols>(ref.kind);
    const auto top = in_grid(dr + (std::int64_t{k.first} - sc), core::kLastRow);
    const auto bottom = in_grid(dr + (std::int64_t{k.last} - sc), core::kLastRow);
    const auto left = in_grid(dc - sr, core::kLastCol);
    if (!top || !bottom || !left) return false;
    ref.kind = RefKind::Range{Anchor{*top, *left, false, true},
                              Anchor{*bottom, core::kLastCol, false, true}};
    return true;
  });
}

bool has_relative_refs(const Expr& tree) {
  return any_leaf(tree, [](const Expr& e) {
    const auto* r = e.get_if<Expr::Ref>();
    return r && any_relative(r->ref.kind);
  });
}

}  // namespace tabrix::formula
