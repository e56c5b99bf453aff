#pragma once
// The workbook's interned cell styles. Cells, rows and columns hold a 32-bit style id, the
// style's position in the table; equal styles share one id, styles are never changed or
// removed, so an id stays valid for the life of the table.
//
// The list and its equality index live in one shared immutable block: copying a table
// (every workbook snapshot does) is one atomic increment, and the first change to a copy
// takes the block for itself, list and index together, so a copy never needs a rebuild.
// Reading a style needs no lock and may run on several threads at once.
//
// The index is either built (an entry for every distinct style) or empty beside a non-empty
// list: a table read from JSON carries its list only, and the first `intern` rebuilds it.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::model {

struct Sheet;

// The shared style standing in for style 0 of a table that holds no style at all; equal to
// `Style{}`, built once on first use.
const Style& default_style() noexcept;

class StyleTable {
 public:
  // One style, the default, as style 0.
  StyleTable();
  // Copies share the list and index until one of them changes.
  StyleTable(const StyleTable& o) noexcept;
  StyleTable(StyleTable&& o) noexcept;
  StyleTable& operator=(const StyleTable& o) noexcept;
  StyleTable& operator=(StyleTable&& o) noexcept;
  ~StyleTable();
  // `first` as style 0, stored exactly as given (none of `intern`'s normalising).
  static StyleTable with_default(Style first);
  // A list as read from JSON: kept as it is, equal styles included; the index is built on
  // the next `intern` (or by `rebuild_index`).
  static StyleTable from_list(std::vector<Style> styles);

  // Never fails: an id past the end reads style 0, a table with no styles the default
  // style. The reference is valid until this table is next changed.
  const Style& get(std::uint32_t id) const noexcept;

  // The id of an equal style, or the style appended. Normalises first: a gradient not in
  // effect is dropped, and a built-in number-format id stays only where it still fits its
  // code (`builtin_id_fits`). A stale index is rebuilt first.
  std::uint32_t intern(Style style);

  // A copy of the style at `id` (as `get` reads it) with `change(Style&)` applied, interned.
  // The style at `id` is never touched.
  template <class F>
  std::uint32_t derive(std::uint32_t id, F&& change) {
    Style copy = get(id);
    std::forward<F>(change)(copy);
    return intern(std::move(copy));
  }

  // Rebuilds the index from the list; of equal styles the last position wins.
  void rebuild_index();

  // The styles in id order.
  std::span<const Style> styles() const noexcept;
  std::uint32_t size() const noexcept;
  // True when the list holds styles and the index is empty.
  bool index_stale() const noexcept;
  // The id the index gives an equal style, without normalising or rebuilding.
  std::optional<std::uint32_t> find(const Style& style) const noexcept;

  // Equal lists, position by position, and indexes with the same entries: a stale table is
  // not equal to the same list with a built index.
  friend bool operator==(const StyleTable& a, const StyleTable& b) noexcept;

  struct Data;  // the list and its index

 private:
  explicit StyleTable(core::Shared<Data> data) noexcept;
  core::Shared<Data> data_;
};

// --- Changes that formatting commands derive -------------------------------------------
// Each is applied to the copy inside `StyleTable::derive`; none can fail.

// Fill colour: Auto clears the fill (pattern None, both colours Auto), any other colour
// gives a solid fill in it over an Auto background; the gradient goes either way.
void set_fill_color(Style& s, Color color);
// Font name: the new face; character set and family no longer apply.
void set_font_name(Style& s, std::string_view name);
// Indent by a signed step, clamped to 0..250; a positive sum turns a General, Center, Fill,
// Justify or CenterAcross alignment into Left.
void step_indent(Style& s, int step);
// A new code (shared) with the built-in id when `builtin` fits it, else none.
void set_num_fmt(Style& s, NumFmt code, std::optional<std::uint32_t> builtin);

// Where a cell lies in the target range of a border command.
struct CellEdges {
  bool first_row = false;
  bool last_row = false;
  bool first_col = false;
  bool last_col = false;
};

// A border preset of "home.borders" ("all", "outside", "thickBottom" ...); an unknown name
// changes nothing.
void apply_border_preset(Style& s, std::string_view preset, Color color, BorderStyle style,
                         CellEdges at);

// One edge of the range-borders command: style None clears the side; otherwise the style is
// set, and the colour when one is given.
struct EdgeSetting {
  std::optional<Color> color;
  BorderStyle style = BorderStyle::None;
};
// Sides look up "top"/"bottom"/"left"/"right" on the range's outer edge, else
// "insideHorizontal"/"insideVertical", and "diagonalDown"/"diagonalUp"; absent names stay.
void apply_range_borders(Style& s, const std::map<std::string, EdgeSetting, std::less<>>& edges,
                         CellEdges at);

// Applies a named cell style. The number-format styles ("Comma", "Comma [0]", "Currency",
// "Currency [0]", "Percent") give only their number format; any other replaces the style,
// except that a named "General" code keeps the cell's own code.
void apply_named_style(Style& s, const Style& named, std::string_view requested_name);

// --- Deleting lines of a protected sheet --------------------------------------------------

inline constexpr std::uint32_t kSheetRows = 1'048'576;
inline constexpr std::uint32_t kSheetCols = 16'384;

// What the line test needs of the lines crossing the checked ones (the columns when rows
// are deleted, the rows when columns are).
struct LockedLines {
  std::vector<std::uint32_t> locked;  // crossing lines whose own line style is locked
  std::uint32_t without_style = 0;    // crossing lines with no line style
  bool columns = false;               // the checked lines are columns

  static LockedLines of(const Sheet& sheet, const StyleTable& styles, bool columns);
};

// True when every cell of the line (a row, or a column when `locked.columns`) is unlocked.
bool line_unlocked(const Sheet& sheet, const StyleTable& styles, const LockedLines& crossing,
                   std::uint32_t line);

inline constexpr std::string_view kProtectedSheetMessage =
    "The cell or chart you're trying to change is on a protected sheet.";

// Passes an unprotected sheet; on a protected one an insertion or move needs the sheet to
// allow inserting the lines, a deletion to allow deleting them and every line from `first`
// on (`count` lines, capped at the grid's edge) to be unlocked. Refuses with
// `kProtectedSheetMessage`.
std::expected<void, std::string> check_lines_protection(const Sheet& sheet,
                                                        const StyleTable& styles, bool columns,
                                                        std::uint32_t first, std::uint32_t count,
                                                        bool insert_or_move);

}  // namespace tabrix::model
