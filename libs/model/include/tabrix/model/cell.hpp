#pragma once
// What a sheet stores for one cell: its value, formula, style id, rich text and error
// detail; the formula record that keeps canonical text beside its parsed tree; and the
// picture placed in a cell (which the sheet keeps in its own map, not in the cell).
//
// Cells are copied whenever a band of the cell store is made private, so a copy must be
// cheap: the value shares its text or array, and everything rarer than a value and a style
// id sits behind one shared pointer. A cell holding only a number is 32 bytes and owns no
// heap memory.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/workbook_min.hpp"

namespace tabrix::model {

// Formatted runs of a text value (rich_text.hpp). Cells only hold and compare it.
struct RichText;
// The cell style a style id denotes (style.hpp).
struct Style;

// --- Formula --------------------------------------------------------------------------------

// A formula as files store it: text taken as written, not re-printed.
struct SavedFormula {
  std::string text;
  std::optional<core::RangeRef> array;
  bool implicit_intersection = false;
  bool dynamic = false;

  friend bool operator==(const SavedFormula&, const SavedFormula&) = default;
};

// Formula text (without "=") together with the tree it parsed to, when it parsed. The tree
// is fixed when the formula is made: a changed formula is a new `Formula`. Evaluation,
// reference collection and rewriting reach the tree through `expr_arc` or `visit_expr`
// without copying it.
class Formula {
 public:
  std::optional<core::RangeRef> array;  // the range of an array formula
  bool implicit_intersection = false;
  bool dynamic = false;

  // Empty text, no tree.
  Formula() = default;

  // From typed or stored text: one leading "=" is dropped; text that parses is kept in
  // its canonical A1 spelling with its tree, other text is kept as given without a tree.
  static Formula make(std::string_view text);
  // Holds `tree` as given (a caller's re-cased call names survive) with its A1 text.
  static Formula from_expr(formula::Expr tree);
  // Keeps the stored text exactly; holds the tree when that text parses.
  static Formula from_saved(SavedFormula saved);
  // Keeps the stored text and holds no tree: for a reader that receives the tree beside
  // the text (the native snapshot), so nothing is parsed twice.
  static Formula from_saved_text(SavedFormula saved);
  // The same formula holding `tree` (or no tree, for an empty handle) in place of its own:
  // a snapshot brings back the trees a workbook had, whatever its texts parse to today.
  // The tree must come from the parser or from a reader that applies the parser's nesting
  // limit, since evaluation walks it recursively.
  Formula with_tree(core::Shared<formula::Expr> tree) const;

  const std::string& text() const noexcept { return text_; }
  // The tree parsed when the formula was made; an empty handle when there is none.
  const core::Shared<formula::Expr>& held_expr() const noexcept { return expr_; }

  // A copy of the held tree, or the result of parsing the text now.
  std::expected<formula::Expr, formula::ParseError> expr() const;
  // The held tree shared, else a freshly parsed one; an empty handle when the text does
  // not parse. Nothing is stored either way.
  core::Shared<formula::Expr> expr_arc() const;

  // Calls `f(const formula::Expr&)` with the held tree, or with a tree parsed for the call
  // and dropped afterwards. When there is no tree to give, `f` is not called and the result
  // is nothing: `std::optional` of f's result, or `false` for an `f` returning void.
  template <class F>
  auto visit_expr(F&& f) const {
    using R = std::invoke_result_t<F&, const formula::Expr&>;
    if constexpr (std::is_void_v<R>) {
      if (expr_) {
        f(*expr_);
        return true;
      }
      auto parsed = parse_text();
      if (!parsed) return false;
      f(*parsed);
      return true;
    } else {
      if (expr_) return std::optional<R>(f(*expr_));
      auto parsed = parse_text();
      if (!parsed) return std::optional<R>();
      return std::optional<R>(f(*parsed));
    }
  }

  // Text, held trees (both absent or equal), array range and both flags.
  friend bool operator==(const Formula& a, const Formula& b) noexcept;

 private:
  std::optional<formula::Expr> parse_text() const;

  std::string text_;
  core::Shared<formula::Expr> expr_;
};

// --- Error detail ---------------------------------------------------------------------------

// The detail of an error value as spreadsheet files keep it.
struct RichError {
  core::CellError error = core::CellError::Value;
  std::optional<std::int32_t> subtype;
  // For #SPILL!: the column offset, then the row offset.
  std::optional<std::pair<std::int32_t, std::int32_t>> spill_offset;
  // The text of the formula the detail was made for.
  std::optional<std::string> formula;

  friend bool operator==(const RichError&, const RichError&) = default;
};

// --- Cell -----------------------------------------------------------------------------------

class Cell {
 public:
  // For a formula cell, the value computed for it.
  core::Value value;
  // 0 is the default style.
  std::uint32_t style = 0;

  Cell() noexcept = default;
  explicit Cell(core::Value v, std::uint32_t style_id = 0) noexcept
      : value(std::move(v)), style(style_id) {}
  Cell(core::Value v, core::Shared<Formula> f, std::uint32_t style_id = 0)
      : value(std::move(v)), style(style_id) {
    set_formula(std::move(f));
  }
  Cell(const Cell&) = default;
  Cell(Cell&&) noexcept = default;
  // Assignment replaces the record and keeps the slot's column (see `slot_col_`), so a
  // cell assigned through a store's write access stays where it is.
  Cell& operator=(const Cell& o) {
    value = o.value;
    style = o.style;
    extras_ = o.extras_;
    return *this;
  }
  Cell& operator=(Cell&& o) noexcept {
    value = std::move(o.value);
    style = o.style;
    extras_ = std::move(o.extras_);
    return *this;
  }
  ~Cell() = default;

  // Empty handles stand for "none".
  const core::Shared<Formula>& formula() const noexcept {
    return extras_ ? extras_->formula : none_formula();
  }
  // The rich text as held, whether or not it agrees with the cell (see `rich_text`).
  const core::Shared<RichText>& held_rich_text() const noexcept {
    return extras_ ? extras_->rich_text : none_rich_text();
  }
  // The error detail as held, whether or not it agrees with the cell (see `rich_error`).
  const core::Shared<RichError>& held_rich_error() const noexcept {
    return extras_ ? extras_->rich_error : none_rich_error();
  }
  bool has_formula() const noexcept { return extras_ && extras_->formula; }
  // True when a formula, rich text or error detail is held (the usual cell has none).
  bool has_extras() const noexcept { return static_cast<bool>(extras_); }

  // Setters never touch a part that other cells share: the cell gets its own set of parts
  // first when it has to.
  void set_formula(core::Shared<Formula> f);
  void set_rich_text(core::Shared<RichText> r);
  void set_rich_error(core::Shared<RichError> e);

  // No value, no formula and the default style: nothing a store keeps.
  bool is_blank() const noexcept { return value.is_empty() && style == 0 && !has_formula(); }

  // The rich text when it agrees with the cell: a text value without formula, the same
  // text, and a consistent run list. Otherwise an empty handle.
  core::Shared<RichText> rich_text() const;
  // Drops a rich text that does not agree.
  void normalize_rich_text();
  // The error detail when it agrees with the cell: one of #VALUE!, #SPILL!, #CALC!,
  // #CONNECT!, #BLOCKED!, equal to the value's error (an array's top-left element) and
  // made for this cell's formula text (or for no formula). Otherwise an empty handle.
  core::Shared<RichError> rich_error() const;
  // Drops an error detail that does not agree.
  void normalize_rich_error();

  // The largest font size of the cell's text: the runs' sizes of an agreeing rich text,
  // an unsized run counting as `style_font_size`, else `style_font_size` itself.
  float max_font_size(float style_font_size) const;
  // The same with the size of the font of `style`, the style of the cell's style id.
  float max_font_size(const Style& style) const;

  // What a user edits: "=" and the formula text; a text as it is; else the value's
  // display text (no number format applied).
  std::string input_text() const;

  // All five fields.
  friend bool operator==(const Cell& a, const Cell& b) noexcept;

 private:
  // Formula, rich text and error detail: one pointer in the cell, shared by its copies.
  struct Extras {
    core::Shared<Formula> formula;
    core::Shared<RichText> rich_text;
    core::Shared<RichError> rich_error;

    Extras() noexcept;
    Extras(const Extras& o) noexcept;
    Extras& operator=(const Extras&) = delete;
    ~Extras();
    bool empty() const noexcept { return !formula && !rich_text && !rich_error; }
  };

  static const core::Shared<Formula>& none_formula() noexcept;
  static const core::Shared<RichText>& none_rich_text() noexcept;
  static const core::Shared<RichError>& none_rich_error() noexcept;
  Extras& extras_mut();
  void drop_empty_extras() noexcept;

  friend class CellRow;

  // Not part of the record. The four bytes that would be padding hold the cell's column
  // while it sits in a store row, so a row is one array of 32-byte slots that a walk reads
  // as a single stream. Copies carry it; assignment, equality and JSON ignore it.
  std::uint32_t slot_col_ = 0;
  core::Shared<Extras> extras_;
};

// Store rows are arrays of cells; a wider cell costs every stored cell and every walk.
static_assert(sizeof(Cell) == 32);

// --- Cell picture ---------------------------------------------------------------------------

// A picture placed in a cell; the sheet keeps these by position, shared.
struct CellPicture {
  std::vector<std::uint8_t> data;  // the picture file's bytes
  std::string mime;
  std::string alt;
  ImageOptions options;

  friend bool operator==(const CellPicture&, const CellPicture&) = default;
};

// --- JSON forms -----------------------------------------------------------------------------
// Writers emit every key the form always carries; readers follow the model's record rules.
// A formula is read in its stored form and converted (`Formula::from_saved`).

void json_write(core::JsonWriter& w, const Cell& cell);
void json_write(core::JsonWriter& w, const Formula& formula);
void json_write(core::JsonWriter& w, const RichError& detail);
void json_write(core::JsonWriter& w, const CellPicture& picture);

core::JsonResult<void> json_read(core::JsonIn& in, Cell& out);
// The same record with its formula made by `Formula::from_saved_text`: no text is parsed.
core::JsonResult<void> read_cell_unparsed(core::JsonIn& in, Cell& out);
core::JsonResult<void> json_read(core::JsonIn& in, SavedFormula& out);
core::JsonResult<void> json_read(core::JsonIn& in, Formula& out);
core::JsonResult<void> json_read(core::JsonIn& in, RichError& out);
core::JsonResult<void> json_read(core::JsonIn& in, CellPicture& out);

}  // namespace tabrix::model
