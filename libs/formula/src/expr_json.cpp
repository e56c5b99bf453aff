#include "tabrix/formula/expr_json.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tabrix/core/value_json.hpp"
#include "tabrix/formula/parser.hpp"

namespace tabrix::formula {

using core::JsonIn;
using core::JsonResult;
using core::JsonType;
using core::JsonWriter;

namespace {

constexpr std::array<std::string_view, 14> kKindNames = {
    "Number", "Text",  "Bool",   "Error", "Array",  "Ref",     "Name",
    "Struct", "Unary", "Binary", "Call",  "Invoke", "Missing", "Paren"};
static_assert(std::variant_size_v<Expr::Node> == kKindNames.size());

constexpr std::array<std::string_view, 6> kUnOpNames = {"Neg", "Plus",  "Percent",
                                                        "At",  "Spill", "Trim"};
constexpr std::array<std::string_view, 3> kTrimNames = {"Leading", "Trailing", "All"};
constexpr std::array<std::string_view, 15> kBinOpNames = {
    "Add", "Sub", "Mul", "Div", "Pow",   "Concat", "Eq",       "Ne",
    "Lt",  "Gt",  "Le",  "Ge",  "Range", "Union",  "Intersect"};
constexpr std::array<std::string_view, 3> kSheetSelNames = {"Current", "Named", "Span"};
constexpr std::array<std::string_view, 4> kRefKindNames = {"Cell", "Range", "Rows", "Cols"};
constexpr std::array<std::string_view, 5> kStructItemNames = {"All", "Data", "Headers", "Totals",
                                                              "ThisRow"};

// How many data each choice carries: 0 for a bare name, 1 for a single datum, more for a
// tuple. Names of a choice with data are refused where a bare name stands.
constexpr std::array<std::uint8_t, 14> kKindArity = {1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2, 2, 0, 1};
constexpr std::array<std::uint8_t, 6> kUnOpArity = {0, 0, 0, 0, 0, 1};
constexpr std::array<std::uint8_t, 3> kSheetSelArity = {0, 1, 2};
constexpr std::array<std::uint8_t, 4> kRefKindArity = {1, 2, 4, 4};

// --- Writing ------------------------------------------------------------------------------

void write_unop(JsonWriter& w, UnOp op) {
  if (op.kind != UnOp::Kind::Trim) {
    w.string(kUnOpNames[static_cast<std::size_t>(op.kind)]);
    return;
  }
  w.begin_object();
  w.key("Trim");
  w.string(kTrimNames[static_cast<std::size_t>(op.mode)]);
  w.end_object();
}

void write_tree(JsonWriter& w, const Expr& root) {
  // An explicit list of what is left to write, so that nesting costs heap, not stack.
  struct Task {
    enum Op : std::uint8_t { Node, BeginArray, EndArray, EndObject } op;
    const Expr* e;
  };
  std::vector<Task> todo;
  todo.push_back({Task::Node, &root});
  auto push_list = [&](const std::vector<Expr>& xs) {
    for (auto it = xs.rbegin(); it != xs.rend(); ++it) todo.push_back({Task::Node, &*it});
  };
  auto open = [&](std::string_view kind) {
    w.begin_object();
    w.key(kind);
  };
  while (!todo.empty() && !w.failed()) {
    const Task t = todo.back();
    todo.pop_back();
    switch (t.op) {
      case Task::BeginArray:
        w.begin_array();
        continue;
      case Task::EndArray:
        w.end_array();
        continue;
      case Task::EndObject:
        w.end_object();
        continue;
      case Task::Node:
        break;
    }
    // A child box left empty by a move has nothing to write but a place holder.
    if (!t.e) {
      w.string("Missing");
      continue;
    }
    const Expr& e = *t.e;
    switch (e.kind()) {
      case Expr::Kind::Number: {
        const double x = e.as<Expr::Number>().value;
        if (std::isfinite(x)) {
          open("Number");
          w.number(x);
        } else {
          open("Error");
          core::json_write(w, CellError::Num);
        }
        w.end_object();
        break;
      }
      case Expr::Kind::Text:
        open("Text");
        w.string(e.as<Expr::Text>().view());
        w.end_object();
        break;
      case Expr::Kind::Bool:
        open("Bool");
        w.boolean(e.as<Expr::Bool>().value);
        w.end_object();
        break;
      case Expr::Kind::Error:
        open("Error");
        core::json_write(w, e.as<Expr::Error>().error);
        w.end_object();
        break;
      case Expr::Kind::Array: {
        const auto& rows = e.as<Expr::Array>().rows;
        open("Array");
        w.begin_array();
        todo.push_back({Task::EndObject, nullptr});
        todo.push_back({Task::EndArray, nullptr});
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
          todo.push_back({Task::EndArray, nullptr});
          push_list(*it);
          todo.push_back({Task::BeginArray, nullptr});
        }
        break;
      }
      case Expr::Kind::Ref:
        open("Ref");
        json_write(w, e.as<Expr::Ref>().ref);
        w.end_object();
        break;
      case Expr::Kind::Name:
        open("Name");
        w.string(e.as<Expr::Name>().name);
        w.end_object();
        break;
      case Expr::Kind::Struct: {
        open("Struct");
        const auto& s = e.as<Expr::Struct>().ref;
        if (s)
          json_write(w, *s);
        else
          json_write(w, StructRef{});
        w.end_object();
        break;
      }
      case Expr::Kind::Unary: {
        const auto& u = e.as<Expr::Unary>();
        open("Unary");
        w.begin_array();
        write_unop(w, u.op);
        todo.push_back({Task::EndObject, nullptr});
        todo.push_back({Task::EndArray, nullptr});
        todo.push_back({Task::Node, u.operand.get()});
        break;
      }
      case Expr::Kind::Binary: {
        const auto& b = e.as<Expr::Binary>();
        open("Binary");
        w.begin_array();
        w.string(kBinOpNames[static_cast<std::size_t>(b.op)]);
        todo.push_back({Task::EndObject, nullptr});
        todo.push_back({Task::EndArray, nullptr});
        todo.push_back({Task::Node, b.right.get()});
        todo.push_back({Task::Node, b.left.get()});
        break;
      }
      case Expr::Kind::Call: {
        const auto& c = e.as<Expr::Call>();
        open("Call");
        w.begin_array();
        w.string(c.name);
        w.begin_array();
        todo.push_back({Task::EndObject, nullptr});
        todo.push_back({Task::EndArray, nullptr});
        todo.push_back({Task::EndArray, nullptr});
        push_list(c.args);
        break;
      }
      case Expr::Kind::Invoke: {
        const auto& i = e.as<Expr::Invoke>();
        open("Invoke");
        w.begin_array();
        todo.push_back({Task::EndObject, nullptr});
        todo.push_back({Task::EndArray, nullptr});
        todo.push_back({Task::EndArray, nullptr});
        push_list(i.args);
        todo.push_back({Task::BeginArray, nullptr});
        todo.push_back({Task::Node, i.callee.get()});
        break;
      }
      case Expr::Kind::Missing:
        w.string("Missing");
        break;
      case Expr::Kind::Paren:
        open("Paren");
        todo.push_back({Task::EndObject, nullptr});
        todo.push_back({Task::Node, e.as<Expr::Paren>().inner.get()});
        break;
    }
  }
}

// --- Reading: choices ---------------------------------------------------------------------

std::unexpected<std::string> fail(std::string message) {
  return std::unexpected(std::move(message));
}

std::unexpected<std::string> too_deep() {
  return fail("formula is nested too deeply");
}

struct Tag {
  std::size_t index = 0;
  bool object = false;  // the {"Name":datum} form: the object is still open
};

std::optional<std::size_t> find_name(std::string_view name,
                                     std::span<const std::string_view> names) noexcept {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}

// The name of a choice: a bare string for a choice without data, else an object whose one
// key is the name (its datum is read next, then `close_choice`).
JsonResult<Tag> read_tag(JsonIn& in, std::span<const std::string_view> names,
                         std::span<const std::uint8_t> arity) {
  auto t = in.peek();
  if (!t) return fail(std::move(t.error()));
  if (*t == JsonType::String) {
    auto s = in.take_scalar();
    if (!s) return fail(std::move(s.error()));
    const auto i = find_name(s->text, names);
    if (!i) return fail(core::json_unknown_variant(s->text, names));
    if (arity[*i] != 0)
      return fail(core::json_invalid_type("unit variant",
                                          arity[*i] == 1 ? "newtype variant" : "tuple variant"));
    return Tag{*i, false};
  }
  if (*t != JsonType::Object) return fail(in.syntax_error("expected value"));
  if (auto r = in.begin_object(); !r) return fail(std::move(r.error()));
  auto key = in.next_key();
  if (!key) return fail(std::move(key.error()));
  if (!*key) return fail(in.syntax_error("expected value"));
  const auto i = find_name(**key, names);
  if (!i) return fail(core::json_unknown_variant(**key, names));
  return Tag{*i, true};
}

// The object of a choice ends after its one member.
JsonResult<void> close_choice(JsonIn& in) {
  auto key = in.next_key();
  if (!key) return fail(std::move(key.error()));
  if (*key) return fail(in.syntax_error("expected value"));
  return {};
}

// A choice without data given as an object: its value is null.
JsonResult<void> finish_unit(JsonIn& in, const Tag& tag) {
  if (!tag.object) return {};
  if (auto r = core::read_json_null(in); !r) return r;
  return close_choice(in);
}

// The array of a tuple choice; `name` is "Expr::Binary" and the like.
JsonResult<void> open_tuple(JsonIn& in, std::string_view name) {
  auto t = in.peek();
  if (!t) return fail(std::move(t.error()));
  if (*t != JsonType::Array)
    return fail(core::json_invalid_type(in, fmt::format("tuple variant {}", name)));
  return in.begin_array();
}

// Moves to element `index` of a tuple of `count` elements.
JsonResult<void> tuple_element(JsonIn& in, std::string_view name, std::size_t index,
                               std::size_t count) {
  auto more = in.next_element();
  if (!more) return fail(std::move(more.error()));
  if (!*more)
    return fail(core::json_invalid_length(
        index, fmt::format("tuple variant {} with {} elements", name, count)));
  return {};
}

JsonResult<void> open_list(JsonIn& in) {
  auto t = in.peek();
  if (!t) return fail(std::move(t.error()));
  if (*t != JsonType::Array) return fail(core::json_invalid_type(in, "a sequence"));
  return in.begin_array();
}

JsonResult<std::uint32_t> read_u32(JsonIn& in) {
  auto v = core::read_json_unsigned(in, UINT32_MAX, "u32");
  if (!v) return fail(std::move(v.error()));
  return static_cast<std::uint32_t>(*v);
}

JsonResult<std::string> read_string(JsonIn& in) {
  auto s = core::read_json_str(in);
  if (!s) return fail(std::move(s.error()));
  return std::string(*s);
}

// Rows or Cols: first, its flag, last, its flag.
template <class Lines>
JsonResult<Lines> read_lines(JsonIn& in, std::string_view name) {
  Lines out;
  if (auto r = open_tuple(in, name); !r) return fail(std::move(r.error()));
  if (auto r = tuple_element(in, name, 0, 4); !r) return fail(std::move(r.error()));
  auto first = read_u32(in);
  if (!first) return fail(std::move(first.error()));
  if (auto r = tuple_element(in, name, 1, 4); !r) return fail(std::move(r.error()));
  auto first_abs = core::read_json_bool(in);
  if (!first_abs) return fail(std::move(first_abs.error()));
  if (auto r = tuple_element(in, name, 2, 4); !r) return fail(std::move(r.error()));
  auto last = read_u32(in);
  if (!last) return fail(std::move(last.error()));
  if (auto r = tuple_element(in, name, 3, 4); !r) return fail(std::move(r.error()));
  auto last_abs = core::read_json_bool(in);
  if (!last_abs) return fail(std::move(last_abs.error()));
  if (auto r = in.finish_array(4); !r) return fail(std::move(r.error()));
  out.first = *first;
  out.first_abs = *first_abs;
  out.last = *last;
  out.last_abs = *last_abs;
  return out;
}

// --- Reading: the tree --------------------------------------------------------------------

bool counts_as_nesting(Expr::Kind k) noexcept {
  return k == Expr::Kind::Unary || k == Expr::Kind::Paren || k == Expr::Kind::Invoke;
}

// Reads a tree with an explicit stack of unfinished nodes: one frame per node whose
// children are still being read, so that depth costs heap, not call stack.
class TreeReader {
 public:
  explicit TreeReader(JsonIn& in) : in_(in) {}

  JsonResult<Expr> run() {
    Expr value;
    Want want{0, 0, 0};
    for (;;) {
      auto started = start(want, value);
      if (!started) return fail(std::move(started.error()));
      if (!*started) {
        want = want_;
        continue;
      }
      // Hand finished nodes up until a parent asks for another child.
      for (;;) {
        if (frames_.empty()) return value;
        Expr child = std::move(value);
        auto done = advance(&child, value);
        if (!done) return fail(std::move(done.error()));
        if (!*done) break;
      }
      want = want_;
    }
  }

 private:
  // Where the node to be read would sit in the parser that built it: the prefix, postfix,
  // parenthesis and call-on-a-value nodes on its path (`nesting`); the parser's nested
  // operand reads (`frames`: one for every argument, right operand, parenthesised and
  // prefixed operand on the path); and the postfix "%" and calls on a value stacked on it
  // within the innermost of those (`postfix`). The parser allows 256 frames, the outermost
  // included, with the postfix nodes of a frame counting as frames of their own.
  struct Want {
    std::uint32_t nesting;
    std::uint32_t frames;
    std::uint32_t postfix;

    Want operand() const noexcept { return {nesting, frames + 1, 0}; }
    Want postfix_operand() const noexcept { return {nesting, frames, postfix + 1}; }
  };

  struct Frame {
    Expr::Kind kind;
    std::uint8_t stage = 0;
    Want at{0, 0, 0};  // this node's own counts
    UnOp unop;
    BinOp binop = BinOp::Add;
    std::string name;
    Expr first;  // operand, left operand, callee
    std::vector<Expr> list;
    std::vector<std::vector<Expr>> rows;
  };

  // Reads the start of a node. True: `out` holds the whole node. False: a frame was
  // pushed and wants a child described by `want_`.
  JsonResult<bool> start(Want want, Expr& out) {
    auto tag = read_tag(in_, kKindNames, kKindArity);
    if (!tag) return fail(std::move(tag.error()));
    const auto kind = static_cast<Expr::Kind>(tag->index);
    if (counts_as_nesting(kind)) ++want.nesting;
    if (want.nesting > kMaxNesting || want.frames + want.postfix >= kMaxNesting) return too_deep();
    if (!tag->object) {  // the one bare name: Missing
      out = Expr::missing();
      return true;
    }
    switch (kind) {
      case Expr::Kind::Number: {
        // JSON has no text for a value that is not finite, and numbers too large for a
        // double are refused by the input, so the value is always finite.
        auto x = core::read_json_f64(in_);
        if (!x) return fail(std::move(x.error()));
        out = Expr::number(*x);
        break;
      }
      case Expr::Kind::Text: {
        auto s = core::read_json_str(in_);
        if (!s) return fail(std::move(s.error()));
        out = Expr::text(*s);
        break;
      }
      case Expr::Kind::Bool: {
        auto b = core::read_json_bool(in_);
        if (!b) return fail(std::move(b.error()));
        out = Expr::boolean(*b);
        break;
      }
      case Expr::Kind::Error: {
        auto e = core::read_cell_error(in_);
        if (!e) return fail(std::move(e.error()));
        out = Expr::error(*e);
        break;
      }
      case Expr::Kind::Ref: {
        auto r = read_reference(in_);
        if (!r) return fail(std::move(r.error()));
        out = Expr::ref(std::move(*r));
        break;
      }
      case Expr::Kind::Name: {
        auto s = read_string(in_);
        if (!s) return fail(std::move(s.error()));
        out = Expr::name(std::move(*s));
        break;
      }
      case Expr::Kind::Struct: {
        auto s = read_struct_ref(in_);
        if (!s) return fail(std::move(s.error()));
        out = Expr::structured(std::move(*s));
        break;
      }
      case Expr::Kind::Missing:
        if (auto r = core::read_json_null(in_); !r) return fail(std::move(r.error()));
        out = Expr::missing();
        break;
      default:
        return open_frame(kind, want, out);
    }
    if (auto r = close_choice(in_); !r) return fail(std::move(r.error()));
    return true;
  }

  JsonResult<bool> open_frame(Expr::Kind kind, Want want, Expr& out) {
    Frame f;
    f.kind = kind;
    f.at = want;
    switch (kind) {
      case Expr::Kind::Unary: {
        if (auto r = open_tuple(in_, "Expr::Unary"); !r) return fail(std::move(r.error()));
        if (auto r = tuple_element(in_, "Expr::Unary", 0, 2); !r) return fail(std::move(r.error()));
        auto op = read_unop(in_);
        if (!op) return fail(std::move(op.error()));
        f.unop = *op;
        if (auto r = tuple_element(in_, "Expr::Unary", 1, 2); !r) return fail(std::move(r.error()));
        break;
      }
      case Expr::Kind::Binary: {
        if (auto r = open_tuple(in_, "Expr::Binary"); !r) return fail(std::move(r.error()));
        if (auto r = tuple_element(in_, "Expr::Binary", 0, 3); !r)
          return fail(std::move(r.error()));
        auto op = read_binop(in_);
        if (!op) return fail(std::move(op.error()));
        f.binop = *op;
        if (auto r = tuple_element(in_, "Expr::Binary", 1, 3); !r)
          return fail(std::move(r.error()));
        break;
      }
      case Expr::Kind::Call: {
        if (auto r = open_tuple(in_, "Expr::Call"); !r) return fail(std::move(r.error()));
        if (auto r = tuple_element(in_, "Expr::Call", 0, 2); !r) return fail(std::move(r.error()));
        auto name = read_string(in_);
        if (!name) return fail(std::move(name.error()));
        f.name = std::move(*name);
        if (auto r = tuple_element(in_, "Expr::Call", 1, 2); !r) return fail(std::move(r.error()));
        if (auto r = open_list(in_); !r) return fail(std::move(r.error()));
        break;
      }
      case Expr::Kind::Invoke:
        if (auto r = open_tuple(in_, "Expr::Invoke"); !r) return fail(std::move(r.error()));
        if (auto r = tuple_element(in_, "Expr::Invoke", 0, 2); !r)
          return fail(std::move(r.error()));
        break;
      case Expr::Kind::Array:
        if (auto r = open_list(in_); !r) return fail(std::move(r.error()));
        break;
      default:  // Paren: the datum is the node itself
        break;
    }
    frames_.push_back(std::move(f));
    return advance(nullptr, out);
  }

  // Moves the top frame on, first taking `child` when one was just read. True: the frame
  // is finished, popped and its node is in `out`. False: it wants a child (`want_`).
  JsonResult<bool> advance(Expr* child, Expr& out) {
    Frame& f = frames_.back();
    const Want same = f.at;
    const Want step = f.at.operand();
    switch (f.kind) {
      case Expr::Kind::Unary:
        if (!child) {
          // Prefix operators read their operand in a frame of its own; "%" stacks on the
          // operand's frame; spill and trim come with the reference they apply to.
          switch (f.unop.kind) {
            case UnOp::Kind::Neg:
            case UnOp::Kind::Plus:
            case UnOp::Kind::At:
              return wants(step);
            case UnOp::Kind::Percent:
              return wants(f.at.postfix_operand());
            default:
              return wants(same);
          }
        }
        if (auto r = in_.finish_array(2); !r) return fail(std::move(r.error()));
        return finish(Expr::unary(f.unop, std::move(*child)), out);
      case Expr::Kind::Paren:
        if (!child) return wants(step);
        return finish(Expr::paren(std::move(*child)), out);
      case Expr::Kind::Binary:
        if (!child) return wants(same);
        if (f.stage == 0) {
          f.first = std::move(*child);
          f.stage = 1;
          if (auto r = tuple_element(in_, "Expr::Binary", 2, 3); !r)
            return fail(std::move(r.error()));
          return wants(step);
        }
        if (auto r = in_.finish_array(3); !r) return fail(std::move(r.error()));
        return finish(Expr::binary(f.binop, std::move(f.first), std::move(*child)), out);
      case Expr::Kind::Call:
        if (child) f.list.push_back(std::move(*child));
        return next_argument(f, step, out);
      case Expr::Kind::Invoke:
        if (f.stage == 0) {
          if (!child) return wants(f.at.postfix_operand());
          f.first = std::move(*child);
          f.stage = 1;
          if (auto r = tuple_element(in_, "Expr::Invoke", 1, 2); !r)
            return fail(std::move(r.error()));
          if (auto r = open_list(in_); !r) return fail(std::move(r.error()));
        } else if (child) {
          f.list.push_back(std::move(*child));
        }
        return next_argument(f, step, out);
      case Expr::Kind::Array:
        if (child) f.list.push_back(std::move(*child));
        for (;;) {
          if (f.stage == 1) {  // inside a row
            auto more = in_.next_element();
            if (!more) return fail(std::move(more.error()));
            if (*more) return wants(same);
            f.rows.push_back(std::move(f.list));
            f.list = {};
            f.stage = 0;
          }
          auto more = in_.next_element();
          if (!more) return fail(std::move(more.error()));
          if (!*more) {
            Expr::Array a{std::move(f.rows)};
            return finish(Expr(std::move(a)), out);
          }
          if (auto r = open_list(in_); !r) return fail(std::move(r.error()));
          f.stage = 1;
        }
      default:
        return fail("unexpected node");  // not reached: leaves never get a frame
    }
  }

  // Call and Invoke: the next argument, or the end of the argument list and of the node.
  JsonResult<bool> next_argument(Frame& f, Want step, Expr& out) {
    auto more = in_.next_element();
    if (!more) return fail(std::move(more.error()));
    if (*more) return wants(step);
    if (auto r = in_.finish_array(2); !r) return fail(std::move(r.error()));
    if (f.kind == Expr::Kind::Call)
      return finish(Expr::call(std::move(f.name), std::move(f.list)), out);
    return finish(Expr::invoke(std::move(f.first), std::move(f.list)), out);
  }

  JsonResult<bool> wants(Want w) {
    want_ = w;
    return false;
  }

  JsonResult<bool> finish(Expr node, Expr& out) {
    if (auto r = close_choice(in_); !r) return fail(std::move(r.error()));
    out = std::move(node);
    frames_.pop_back();
    return true;
  }

  JsonIn& in_;
  std::vector<Frame> frames_;
  Want want_{0, 0, 0};
};

}  // namespace

// --- Writing ------------------------------------------------------------------------------

void json_write(JsonWriter& w, const Expr& tree) {
  write_tree(w, tree);
}

void json_write(JsonWriter& w, const Anchor& a) {
  w.begin_object();
  w.field("row", a.row);
  w.field("col", a.col);
  w.field("row_abs", a.row_abs);
  w.field("col_abs", a.col_abs);
  w.end_object();
}

void json_write(JsonWriter& w, const SheetSel& sheet) {
  if (sheet.is_current()) {
    w.string("Current");
  } else if (const auto* n = sheet.as_named()) {
    w.begin_object();
    w.key("Named");
    w.string(n->name);
    w.end_object();
  } else if (const auto* s = sheet.as_span()) {
    w.begin_object();
    w.key("Span");
    w.begin_array();
    w.string(s->first);
    w.string(s->last);
    w.end_array();
    w.end_object();
  }
}

void json_write(JsonWriter& w, const RefKind& kind) {
  w.begin_object();
  if (const auto* c = std::get_if<RefKind::Cell>(&kind)) {
    w.key("Cell");
    json_write(w, c->anchor);
  } else if (const auto* r = std::get_if<RefKind::Range>(&kind)) {
    w.key("Range");
    w.begin_array();
    json_write(w, r->first);
    json_write(w, r->last);
    w.end_array();
  } else {
    auto lines = [&](std::string_view key, const auto& l) {
      w.key(key);
      w.begin_array();
      w.integer(l.first);
      w.boolean(l.first_abs);
      w.integer(l.last);
      w.boolean(l.last_abs);
      w.end_array();
    };
    if (const auto* rows = std::get_if<RefKind::Rows>(&kind))
      lines("Rows", *rows);
    else if (const auto* cols = std::get_if<RefKind::Cols>(&kind))
      lines("Cols", *cols);
  }
  w.end_object();
}

void json_write(JsonWriter& w, const Reference& ref) {
  w.begin_object();
  w.key("sheet");
  json_write(w, ref.sheet);
  w.key("kind");
  json_write(w, ref.kind);
  w.end_object();
}

void json_write(JsonWriter& w, StructItem item) {
  w.string(kStructItemNames[static_cast<std::size_t>(item)]);
}

void json_write(JsonWriter& w, const StructRef& ref) {
  w.begin_object();
  w.field("table", ref.table);
  w.key("specifiers");
  w.begin_array();
  for (StructItem i : ref.specifiers) json_write(w, i);
  w.end_array();
  w.field("col_start", ref.col_start);
  w.field("col_end", ref.col_end);
  w.end_object();
}

void json_write(JsonWriter& w, UnOp op) {
  write_unop(w, op);
}

void json_write(JsonWriter& w, BinOp op) {
  w.string(kBinOpNames[static_cast<std::size_t>(op)]);
}

void json_write(JsonWriter& w, TrimMode mode) {
  w.string(kTrimNames[static_cast<std::size_t>(mode)]);
}

JsonResult<std::string> expr_to_json(const Expr& tree) {
  std::string out;
  JsonWriter w(out);
  write_tree(w, tree);
  if (auto r = w.finish(); !r) return fail(std::move(r.error()));
  return out;
}

void write_entry_tree(JsonWriter& w, const core::Shared<Expr>& tree) {
  if (tree)
    write_tree(w, *tree);
  else
    w.null();
}

// --- Reading ------------------------------------------------------------------------------

JsonResult<Expr> read_expr(JsonIn& in) {
  return TreeReader(in).run();
}

JsonResult<core::Shared<Expr>> read_shared_expr(JsonIn& in) {
  auto e = read_expr(in);
  if (!e) return fail(std::move(e.error()));
  return core::Shared<Expr>::make(std::move(*e));
}

JsonResult<Box<Expr>> read_boxed_expr(JsonIn& in) {
  auto e = read_expr(in);
  if (!e) return fail(std::move(e.error()));
  return Box<Expr>(std::move(*e));
}

JsonResult<core::Shared<Expr>> read_entry_tree(JsonIn& in) {
  auto t = in.peek();
  if (!t) return fail(std::move(t.error()));
  if (*t == JsonType::Null) {
    if (auto s = in.take_scalar(); !s) return fail(std::move(s.error()));
    return core::Shared<Expr>();
  }
  return read_shared_expr(in);
}

JsonResult<void> json_read(JsonIn& in, Expr& out) {
  auto e = read_expr(in);
  if (!e) return fail(std::move(e.error()));
  out = std::move(*e);
  return {};
}

JsonResult<Anchor> read_anchor(JsonIn& in) {
  Anchor a;
  auto r = core::read_json_struct(
      in, "Anchor", core::json_field("row", a.row), core::json_field("col", a.col),
      core::json_field("row_abs", a.row_abs), core::json_field("col_abs", a.col_abs));
  if (!r) return fail(std::move(r.error()));
  return a;
}

JsonResult<SheetSel> read_sheet_sel(JsonIn& in) {
  auto tag = read_tag(in, kSheetSelNames, kSheetSelArity);
  if (!tag) return fail(std::move(tag.error()));
  SheetSel out;
  switch (tag->index) {
    case 0:
      if (auto r = finish_unit(in, *tag); !r) return fail(std::move(r.error()));
      return out;
    case 1: {
      auto name = read_string(in);
      if (!name) return fail(std::move(name.error()));
      out = SheetSel::named(std::move(*name));
      break;
    }
    default: {
      constexpr std::string_view kSpan = "SheetSel::Span";
      if (auto r = open_tuple(in, kSpan); !r) return fail(std::move(r.error()));
      if (auto r = tuple_element(in, kSpan, 0, 2); !r) return fail(std::move(r.error()));
      auto first = read_string(in);
      if (!first) return fail(std::move(first.error()));
      if (auto r = tuple_element(in, kSpan, 1, 2); !r) return fail(std::move(r.error()));
      auto last = read_string(in);
      if (!last) return fail(std::move(last.error()));
      if (auto r = in.finish_array(2); !r) return fail(std::move(r.error()));
      out = SheetSel::span(std::move(*first), std::move(*last));
      break;
    }
  }
  if (auto r = close_choice(in); !r) return fail(std::move(r.error()));
  return out;
}

// The choice's closing, then the kind read inside it.
JsonResult<RefKind> closed_kind(JsonIn& in, RefKind kind) {
  if (auto r = close_choice(in); !r) return fail(std::move(r.error()));
  return kind;
}

JsonResult<RefKind> read_ref_kind(JsonIn& in) {
  auto tag = read_tag(in, kRefKindNames, kRefKindArity);
  if (!tag) return fail(std::move(tag.error()));
  switch (tag->index) {
    case 0: {
      auto a = read_anchor(in);
      if (!a) return fail(std::move(a.error()));
      return closed_kind(in, RefKind::Cell{*a});
    }
    case 1: {
      constexpr std::string_view kRange = "RefKind::Range";
      if (auto r = open_tuple(in, kRange); !r) return fail(std::move(r.error()));
      if (auto r = tuple_element(in, kRange, 0, 2); !r) return fail(std::move(r.error()));
      auto first = read_anchor(in);
      if (!first) return fail(std::move(first.error()));
      if (auto r = tuple_element(in, kRange, 1, 2); !r) return fail(std::move(r.error()));
      auto last = read_anchor(in);
      if (!last) return fail(std::move(last.error()));
      if (auto r = in.finish_array(2); !r) return fail(std::move(r.error()));
      return closed_kind(in, RefKind::Range{*first, *last});
    }
    case 2: {
      auto rows = read_lines<RefKind::Rows>(in, "RefKind::Rows");
      if (!rows) return fail(std::move(rows.error()));
      return closed_kind(in, *rows);
    }
    default: {
      auto cols = read_lines<RefKind::Cols>(in, "RefKind::Cols");
      if (!cols) return fail(std::move(cols.error()));
      return closed_kind(in, *cols);
    }
  }
}

JsonResult<Reference> read_reference(JsonIn& in) {
  Reference ref;
  auto sheet = [&](JsonIn& i) -> JsonResult<void> {
    auto s = read_sheet_sel(i);
    if (!s) return fail(std::move(s.error()));
    ref.sheet = std::move(*s);
    return {};
  };
  auto kind = [&](JsonIn& i) -> JsonResult<void> {
    auto k = read_ref_kind(i);
    if (!k) return fail(std::move(k.error()));
    ref.kind = *k;
    return {};
  };
  auto r = core::read_json_struct(in, "Reference", core::json_field_with("sheet", sheet),
                                  core::json_field_with("kind", kind));
  if (!r) return fail(std::move(r.error()));
  return ref;
}

JsonResult<StructItem> read_struct_item(JsonIn& in) {
  constexpr std::array<std::uint8_t, 5> kUnits{};
  auto tag = read_tag(in, kStructItemNames, kUnits);
  if (!tag) return fail(std::move(tag.error()));
  if (auto r = finish_unit(in, *tag); !r) return fail(std::move(r.error()));
  return static_cast<StructItem>(tag->index);
}

JsonResult<StructRef> read_struct_ref(JsonIn& in) {
  auto t = in.peek();
  if (!t) return fail(std::move(t.error()));
  // The columns may be left out of the object form; the array form lists every member.
  const bool optional = *t != JsonType::Array;
  StructRef out;
  auto specifiers = [&](JsonIn& i) -> JsonResult<void> {
    out.specifiers.clear();
    return core::read_json_list(i, [&](JsonIn& e) -> JsonResult<void> {
      auto item = read_struct_item(e);
      if (!item) return fail(std::move(item.error()));
      out.specifiers.push_back(*item);
      return {};
    });
  };
  auto col_start = [&](JsonIn& i) { return core::json_read(i, out.col_start); };
  auto col_end = [&](JsonIn& i) { return core::json_read(i, out.col_end); };
  auto r = core::read_json_struct(in, "StructRef", core::json_field("table", out.table),
                                  core::json_field_with("specifiers", specifiers),
                                  core::json_field_with("col_start", col_start, optional),
                                  core::json_field_with("col_end", col_end, optional));
  if (!r) return fail(std::move(r.error()));
  return out;
}

JsonResult<UnOp> read_unop(JsonIn& in) {
  auto tag = read_tag(in, kUnOpNames, kUnOpArity);
  if (!tag) return fail(std::move(tag.error()));
  const auto kind = static_cast<UnOp::Kind>(tag->index);
  if (kind != UnOp::Kind::Trim) {
    if (auto r = finish_unit(in, *tag); !r) return fail(std::move(r.error()));
    return UnOp{kind};
  }
  auto mode = read_trim_mode(in);
  if (!mode) return fail(std::move(mode.error()));
  if (auto r = close_choice(in); !r) return fail(std::move(r.error()));
  return UnOp::Trim(*mode);
}

JsonResult<BinOp> read_binop(JsonIn& in) {
  constexpr std::array<std::uint8_t, 15> kUnits{};
  auto tag = read_tag(in, kBinOpNames, kUnits);
  if (!tag) return fail(std::move(tag.error()));
  if (auto r = finish_unit(in, *tag); !r) return fail(std::move(r.error()));
  return static_cast<BinOp>(tag->index);
}

JsonResult<TrimMode> read_trim_mode(JsonIn& in) {
  constexpr std::array<std::uint8_t, 3> kUnits{};
  auto tag = read_tag(in, kTrimNames, kUnits);
  if (!tag) return fail(std::move(tag.error()));
  if (auto r = finish_unit(in, *tag); !r) return fail(std::move(r.error()));
  return static_cast<TrimMode>(tag->index);
}

JsonResult<Expr> expr_from_json(std::string_view text) {
  // The tree reader keeps its own stack on the heap and counts what the parser limits, so
  // the input needs no nesting limit of its own: every tree the system writes reads back.
  return core::json_from_text(text, read_expr, core::kJsonNoDepthLimit);
}

}  // namespace tabrix::formula
