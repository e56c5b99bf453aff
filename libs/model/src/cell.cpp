#include "tabrix/model/cell.hpp"

#include <algorithm>
#include <cmath>

#include "json_helpers_min.hpp"
#include "tabrix/core/value_json.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/base64.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::model {

using core::CellError;
using core::Shared;
using core::Value;

// ---------------------------------------------------------------------------------------
// Formula

namespace {

Shared<formula::Expr> share(formula::Expr tree) {
  return Shared<formula::Expr>::make(std::move(tree));
}

}  // namespace

Formula Formula::make(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  Formula f;
  auto parsed = formula::parse_top(text);
  if (parsed) {
    f.text_ = formula::print(*parsed);
    f.expr_ = share(std::move(*parsed));
  } else {
    f.text_.assign(text);
  }
  return f;
}

Formula Formula::from_expr(formula::Expr tree) {
  Formula f;
  f.text_ = formula::print(tree);
  f.expr_ = share(std::move(tree));
  return f;
}

Formula Formula::from_saved(SavedFormula saved) {
  Formula f;
  // The parser's limits (length, nesting) hold for stored text as for typed text, so a tree
  // read from a file is never deeper than one typed in.
  if (auto parsed = formula::parse_top(saved.text)) f.expr_ = share(std::move(*parsed));
  f.text_ = std::move(saved.text);
  f.array = saved.array;
  f.implicit_intersection = saved.implicit_intersection;
  f.dynamic = saved.dynamic;
  return f;
}

Formula Formula::from_saved_text(SavedFormula saved) {
  Formula f;
  f.text_ = std::move(saved.text);
  f.array = saved.array;
  f.implicit_intersection = saved.implicit_intersection;
  f.dynamic = saved.dynamic;
  return f;
}

Formula Formula::with_tree(Shared<formula::Expr> tree) const {
  Formula f = *this;
  f.expr_ = std::move(tree);
  return f;
}

std::optional<formula::Expr> Formula::parse_text() const {
  auto parsed = formula::parse_top(text_);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::expected<formula::Expr, formula::ParseError> Formula::expr() const {
  if (expr_) return *expr_;
  return formula::parse_top(text_);
}

Shared<formula::Expr> Formula::expr_arc() const {
  if (expr_) return expr_;
  auto parsed = formula::parse_top(text_);
  if (!parsed) return {};
  return share(std::move(*parsed));
}

bool operator==(const Formula& a, const Formula& b) noexcept {
  if (a.text_ != b.text_ || a.array != b.array ||
      a.implicit_intersection != b.implicit_intersection || a.dynamic != b.dynamic)
    return false;
  if (!a.expr_ || !b.expr_) return !a.expr_ && !b.expr_;
  return *a.expr_ == *b.expr_;
}

// ---------------------------------------------------------------------------------------
// Cell

Cell::Extras::Extras() noexcept = default;
Cell::Extras::Extras(const Extras& o) noexcept = default;
Cell::Extras::~Extras() = default;

const Shared<Formula>& Cell::none_formula() noexcept {
  static const Shared<Formula> none;
  return none;
}
const Shared<RichText>& Cell::none_rich_text() noexcept {
  static const Shared<RichText> none;
  return none;
}
const Shared<RichError>& Cell::none_rich_error() noexcept {
  static const Shared<RichError> none;
  return none;
}

Cell::Extras& Cell::extras_mut() {
  return extras_.make_mut();
}

void Cell::drop_empty_extras() noexcept {
  if (extras_ && extras_->empty()) extras_ = Shared<Extras>();
}

void Cell::set_formula(Shared<Formula> f) {
  if (!f && !extras_) return;
  extras_mut().formula = std::move(f);
  drop_empty_extras();
}

void Cell::set_rich_text(Shared<RichText> r) {
  if (!r && !extras_) return;
  extras_mut().rich_text = std::move(r);
  drop_empty_extras();
}

void Cell::set_rich_error(Shared<RichError> e) {
  if (!e && !extras_) return;
  extras_mut().rich_error = std::move(e);
  drop_empty_extras();
}

Shared<RichText> Cell::rich_text() const {
  const Shared<RichText>& rt = held_rich_text();
  if (!rt || has_formula() || !value.is_text()) return {};
  if (rt->plain() != value.as_text()) return {};
  if (!rt->is_valid()) return {};
  return rt;
}

void Cell::normalize_rich_text() {
  if (held_rich_text() && !rich_text()) set_rich_text({});
}

namespace {

bool detail_kind(CellError e) noexcept {
  switch (e) {
    case CellError::Value:
    case CellError::Spill:
    case CellError::Calc:
    case CellError::Connect:
    case CellError::Blocked:
      return true;
    default:
      return false;
  }
}

}  // namespace

Shared<RichError> Cell::rich_error() const {
  const Shared<RichError>& d = held_rich_error();
  if (!d || !detail_kind(d->error)) return {};
  const Value* v = &value;
  if (v->is_array()) {
    const core::Array& a = v->as_array();
    if (a.data().empty()) return {};
    v = &a.data().front();
  }
  if (!v->is_error() || v->as_error() != d->error) return {};
  if (const Shared<Formula>& f = formula()) {
    if (!d->formula || *d->formula != f->text()) return {};
  } else if (d->formula) {
    return {};
  }
  return d;
}

void Cell::normalize_rich_error() {
  if (held_rich_error() && !rich_error()) set_rich_error({});
}

float Cell::max_font_size(float style_font_size) const {
  // Row fitting asks this of every cell of a row; plain cells hold no runs.
  if (!has_extras()) return style_font_size;
  Shared<RichText> rt = rich_text();
  if (!rt || rt->runs.empty()) return style_font_size;
  float best = 0;
  bool first = true;
  for (const RichTextRun& run : rt->runs) {
    const float size = run.font.size ? *run.font.size : style_font_size;
    if (first || size > best) best = size;
    first = false;
  }
  return best;
}

float Cell::max_font_size(const Style& style) const {
  return max_font_size(style.font.size);
}

std::string Cell::input_text() const {
  if (const Shared<Formula>& f = formula()) {
    std::string out;
    out.reserve(f->text().size() + 1);
    out.push_back('=');
    out.append(f->text());
    return out;
  }
  if (value.is_text()) return std::string(value.as_text());
  return value.display();
}

bool operator==(const Cell& a, const Cell& b) noexcept {
  if (a.style != b.style || !(a.value == b.value)) return false;
  // Plain cells, the usual case, hold no formula, rich text or error detail to compare.
  if (!a.has_extras() && !b.has_extras()) return true;
  // A shared formula or rich text is still compared by content: either may hold a NaN (a
  // number in a built tree, a run's size), which equals nothing, itself included. Only the
  // error detail, which holds no float, is equal to itself at once.
  const auto& fa = a.formula();
  const auto& fb = b.formula();
  if (!fa != !fb || (fa && !(*fa == *fb))) return false;
  const auto& ra = a.held_rich_text();
  const auto& rb = b.held_rich_text();
  if (!ra != !rb || (ra && !(*ra == *rb))) return false;
  const auto& ea = a.held_rich_error();
  const auto& eb = b.held_rich_error();
  return !ea == !eb && (!ea || ea.same(eb) || *ea == *eb);
}

// ---------------------------------------------------------------------------------------
// JSON forms

void json_write(core::JsonWriter& w, const Formula& f) {
  w.begin_object();
  w.field("text", f.text());
  w.key("array");
  if (f.array)
    core::json_write(w, *f.array);
  else
    w.null();
  w.field("implicit_intersection", f.implicit_intersection);
  if (f.dynamic) w.field("dynamic", true);
  w.end_object();
}

void json_write(core::JsonWriter& w, const RichError& d) {
  w.begin_object();
  w.key("error");
  core::json_write(w, d.error);
  w.field("subtype", d.subtype);
  w.key("spill_offset");
  if (d.spill_offset) {
    w.begin_array();
    w.integer(d.spill_offset->first);
    w.integer(d.spill_offset->second);
    w.end_array();
  } else {
    w.null();
  }
  w.field("formula", d.formula);
  w.end_object();
}

namespace {

bool negative_zero(const core::Value& v) noexcept {
  return v.is_number() && v.as_number() == 0 && std::signbit(v.as_number());
}

// -0 and 0 are equal values, so cells holding them must give the same text: the per-cell
// digests of the minimal-change save compare texts. Reading back gives 0, which is equal.
void write_cell_value(core::JsonWriter& w, const core::Value& v) {
  if (negative_zero(v)) return core::json_write(w, core::Value::number(0.0));
  if (v.is_array()) {
    const auto& data = v.as_array().data();
    if (std::any_of(data.begin(), data.end(), negative_zero)) {
      std::vector<core::Value> zeroed(data);
      for (core::Value& x : zeroed)
        if (negative_zero(x)) x = core::Value::number(0.0);
      if (auto a = core::Array::make(v.as_array().rows(), v.as_array().cols(), std::move(zeroed)))
        return core::json_write(w, core::Value::array(std::move(*a)));
    }
  }
  core::json_write(w, v);
}

}  // namespace

void json_write(core::JsonWriter& w, const Cell& cell) {
  w.begin_object();
  w.key("value");
  write_cell_value(w, cell.value);
  w.key("formula");
  if (const auto& f = cell.formula())
    json_write(w, *f);
  else
    w.null();
  w.field("style", cell.style);
  if (const auto& rt = cell.held_rich_text()) {
    w.key("rich_text");
    json_write(w, *rt);
  }
  if (const auto& d = cell.held_rich_error()) {
    w.key("rich_error");
    json_write(w, *d);
  }
  w.end_object();
}

void json_write(core::JsonWriter& w, const CellPicture& p) {
  w.begin_object();
  w.key("data");
  b64::serialize(w, p.data);
  w.field("mime", p.mime);
  w.field("alt", p.alt);
  w.key("options");
  json_write(w, p.options);
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, SavedFormula& out) {
  return read_record(in, "SavedFormula", required_field("text", out.text),
                     optional_field("array", out.array),
                     defaulted_field("implicit_intersection", out.implicit_intersection),
                     defaulted_field("dynamic", out.dynamic));
}

core::JsonResult<void> json_read(core::JsonIn& in, Formula& out) {
  SavedFormula saved;
  if (auto r = json_read(in, saved); !r) return r;
  out = Formula::from_saved(std::move(saved));
  return {};
}

core::JsonResult<void> json_read(core::JsonIn& in, RichError& out) {
  return read_record(in, "RichError", required_field("error", out.error),
                     optional_field("subtype", out.subtype),
                     field_with("spill_offset", Presence::Optional,
                                [&out](core::JsonIn& in) {  // [column offset, row offset]
                                  return json_min::read_optional_pair(in, out.spill_offset);
                                }),
                     optional_field("formula", out.formula));
}

namespace {

core::JsonResult<void> read_cell(core::JsonIn& in, Cell& out, bool parse_formula) {
  Value value;
  Shared<Formula> formula;
  std::uint32_t style = 0;
  Shared<RichText> rich_text;
  Shared<RichError> rich_error;
  auto read_value = [&value](core::JsonIn& in) -> core::JsonResult<void> {
    auto v = core::read_value(in);
    if (!v) return std::unexpected(std::move(v.error()));
    value = std::move(*v);
    return {};
  };
  auto r = read_record(
      in, "Cell", field_with("value", Presence::Required, read_value),
      field_with("formula", Presence::Optional,
                 [&formula, parse_formula](core::JsonIn& in) -> core::JsonResult<void> {
                   auto null = take_null(in);
                   if (!null) return std::unexpected(std::move(null.error()));
                   if (*null) {
                     formula = {};
                     return {};
                   }
                   SavedFormula saved;
                   if (auto r = json_read(in, saved); !r) return r;
                   formula = Shared<Formula>::make(
                       parse_formula ? Formula::from_saved(std::move(saved))
                                     : Formula::from_saved_text(std::move(saved)));
                   return {};
                 }),
      required_field("style", style),
      field_with("rich_text", Presence::Defaulted,
                 [&rich_text](core::JsonIn& in) { return read_optional_shared(in, rich_text); }),
      field_with("rich_error", Presence::Defaulted,
                 [&rich_error](core::JsonIn& in) { return read_optional_shared(in, rich_error); }));
  if (!r) return r;
  out = Cell(std::move(value), std::move(formula), style);
  out.set_rich_text(std::move(rich_text));
  out.set_rich_error(std::move(rich_error));
  return {};
}

}  // namespace

core::JsonResult<void> json_read(core::JsonIn& in, Cell& out) {
  return read_cell(in, out, true);
}
core::JsonResult<void> read_cell_unparsed(core::JsonIn& in, Cell& out) {
  return read_cell(in, out, false);
}

core::JsonResult<void> json_read(core::JsonIn& in, CellPicture& out) {
  return read_record(in, "CellPicture", b64::field("data", out.data),
                     required_field("mime", out.mime), required_field("alt", out.alt),
                     defaulted_field("options", out.options));
}

}  // namespace tabrix::model
