#pragma once
// The root record of one document: its sheets, defined names, date system, calculation
// settings and the workbook-wide lists, plus the few fields that tie it to the file and
// package it came from.
//
// A workbook lives in immutable snapshots shared by reference count. Copying one copies the
// sheet list but shares every sheet (and through them the cell bands), the source package
// identity, the kept package content and the macro project; everything else is duplicated.
// A writer of a sheet makes it exclusive first (`sheet_mut`, or `make_exclusive` of the
// sheet handle), so the snapshots that still hold the old sheet never see the change.
//
// Names of sheets, defined names and tables are compared by one rule everywhere: equal byte
// lengths, and equal bytes once A-Z are mapped to a-z. Nothing else is folded, so a lookup
// never depends on the C locale or on Unicode case tables.
//
// Indexes into `sheets` (the active sheet, a defined name's scope) are not checked by this
// record, nor by its JSON reader: files may carry any number there. Every lookup here treats
// an index past the last sheet as naming no sheet; code that indexes `sheets` directly checks
// the index first (`sheet`, `sheet_mut`), and an opener that must refuse such a workbook
// asks `check_sheet_indexes`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/base64.hpp"
#include "tabrix/model/data_model.hpp"
#include "tabrix/model/defined_names.hpp"
#include "tabrix/model/doc_props.hpp"
#include "tabrix/model/external_cache.hpp"
#include "tabrix/model/pivot_dxf.hpp"
#include "tabrix/model/protection.hpp"
#include "tabrix/model/queries.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/theme.hpp"

namespace tabrix::formula {
class Expr;
}

namespace tabrix::model {

struct Sheet;
struct Preserved;

// --- Calculation settings ------------------------------------------------------------------

enum class CalcMode : std::uint8_t { Automatic, AutomaticExceptTables, Manual };
// The modes' texts, in the order of the enumeration.
inline constexpr std::array<std::string_view, 3> kCalcModeNames = {
    "Automatic", "AutomaticExceptTables", "Manual"};

// "Automatic", "AutomaticExceptTables" or "Manual": the text the calculation-options command
// and document inspection use.
std::string_view calc_mode_text(CalcMode mode) noexcept;
// The mode of exactly one of those texts (case included); nothing for any other text.
std::optional<CalcMode> calc_mode_from_text(std::string_view text) noexcept;

struct CalcSettings {
  CalcMode mode = CalcMode::Automatic;
  bool iterative = false;  // circular references are iterated
  std::uint32_t max_iterations = 100;
  double max_change = 0.001;
  bool precision_as_displayed = false;

  // Every field; `max_change` by IEEE equality (a NaN equals nothing).
  friend bool operator==(const CalcSettings&, const CalcSettings&) = default;
};

// How drawing objects are shown.
enum class ShowObjects : std::uint8_t { All, Placeholders, None };

// --- Phonetic guide texts ------------------------------------------------------------------

// The reading of a stretch of the base text.
struct PhoneticRun {
  std::uint32_t start = 0;  // positions in the base text the reading covers
  std::uint32_t end = 0;
  std::string text;

  friend bool operator==(const PhoneticRun&, const PhoneticRun&) = default;
};

struct PhoneticProps {
  std::uint32_t font_id = 0;
  std::optional<std::string> kind;
  std::optional<std::string> alignment;

  friend bool operator==(const PhoneticProps&, const PhoneticProps&) = default;
};

struct PhoneticString {
  std::string text;  // the base text
  std::vector<PhoneticRun> runs;
  std::optional<PhoneticProps> props;

  friend bool operator==(const PhoneticString&, const PhoneticString&) = default;
};

// --- Defined names -------------------------------------------------------------------------

// A text given a formula, for the whole workbook or for one sheet. Several entries may share
// a spelling when their scopes differ; one local to a sheet shadows a workbook-wide one for
// that sheet only.
struct DefinedName {
  std::string name;  // as the user spelled it
  // The index in `sheets` of the sheet the name belongs to; none for a workbook-wide name.
  std::optional<std::size_t> scope;
  std::string formula;  // normally without a leading "="
  std::string comment;  // empty when there is none
  bool hidden = false;

  // Every field, texts byte for byte (case matters here, unlike in lookups).
  friend bool operator==(const DefinedName&, const DefinedName&) = default;
};

// --- Report styles -------------------------------------------------------------------------

// A named table, PivotTable, slicer or timeline style. What each of its elements formats is
// not modelled yet: the element list stays in its JSON text and is written back unchanged.
struct ReportStyle {
  std::string name;
  bool pivot = false;
  bool table = false;
  bool slicer = false;
  bool timeline = false;
  std::string elements = "[]";  // JSON text of the element list
  // In memory: the original differential format of each element, by the element's position
  // in `elements`; empty slots for elements without one.
  std::vector<core::Shared<report_style::OriginalDxf>> original_dxfs;

  friend bool operator==(const ReportStyle& a, const ReportStyle& b) noexcept {
    return a.name == b.name && a.pivot == b.pivot && a.table == b.table &&
           a.slicer == b.slicer && a.timeline == b.timeline && a.elements == b.elements &&
           report_style::original_slots_equal(a.original_dxfs, b.original_dxfs);
  }
};
// The number of elements of a style: the length of its element list.
std::size_t report_style_element_count(const ReportStyle& style);

// The workbook's report styles in their stored order; none in a new workbook.
struct ReportStyles {
  std::vector<ReportStyle> styles;

  friend bool operator==(const ReportStyles&, const ReportStyles&) = default;
};

// --- Source package identity ---------------------------------------------------------------

// One cell as the opened package held it: digests of its record with and without its value.
struct XlsxCellSource {
  core::CellRef at;
  std::array<std::uint8_t, 32> content{};
  std::array<std::uint8_t, 32> properties{};

  friend bool operator==(const XlsxCellSource&, const XlsxCellSource&) = default;
};

// One sheet as the opened package held it.
struct XlsxSheetSource {
  std::string part;  // the sheet's part name in the package
  std::vector<XlsxCellSource> cells;
  core::CellRef view_active;
  core::CellRef view_top_left;

  friend bool operator==(const XlsxSheetSource&, const XlsxSheetSource&) = default;
};

// The spreadsheet package a workbook was read from, kept so that untouched sheets and cells
// can be written back as they were. Shared between workbook copies.
struct XlsxSource {
  SharedBytes bytes;  // the package itself, shared between copies of this record too
  std::array<std::uint8_t, 32> metadata{};
  std::vector<XlsxSheetSource> sheets;

  // `bytes` by content (the same block at once), then `metadata`, then `sheets` pairwise.
  friend bool operator==(const XlsxSource& a, const XlsxSource& b) noexcept;
};

// --- The workbook --------------------------------------------------------------------------

// (sheet index, index in that sheet's `tables`).
using TablePosition = std::pair<std::size_t, std::size_t>;

struct Workbook {
  // Fields in declared order. `display_locale`, `xlsx_source`, `preserved`, `source_dir` and
  // `source_path` belong to the open document only and are not part of the stored record.

  // Locale tag under which numbers and dates are shown; empty reads as "en-US". Changed
  // only through `set_display_locale`.
  std::string display_locale;
  core::Shared<XlsxSource> xlsx_source;  // empty handle: not read from a package
  DataModel data_model;
  ExternalData external_data;  // results fetched for the functions that need outside data
  std::vector<QueryDefinition> queries;
  // The worksheets and chart sheets in tab order; a position here is the sheet's index
  // everywhere.
  std::vector<core::Shared<Sheet>> sheets;
  std::vector<DefinedName> names;  // in stored order
  StyleTable styles;               // the interned styles cells refer to by style id
  Theme theme;
  core::DateSystem date_system = core::DateSystem::D1900;
  CalcSettings calc;
  ShowObjects show_objects = ShowObjects::All;
  std::size_t active_sheet = 0;  // index into `sheets`; not checked here
  DocProps props;
  bool protected_structure = false;
  std::optional<PasswordHash> structure_password;  // of the structure protection
  std::vector<std::vector<std::string>> custom_lists;
  std::vector<std::pair<std::string, Style>> cell_styles;  // the named cell styles
  std::vector<PhoneticString> phonetics;
  ReportStyles report_styles;
  SharedBytes vba_project;  // the macro project storage; empty handle: none
  std::optional<std::string> vba_code_name;
  std::optional<std::uint8_t> csv_delimiter;         // as detected when read from delimited text
  core::Shared<Preserved> preserved;                 // empty handle: nothing kept
  std::optional<std::filesystem::path> source_dir;   // absolute folder of the file
  std::optional<std::filesystem::path> source_path;  // absolute path of the file

  // A new workbook: one sheet "Sheet1", the default style table and theme, the 1900 date
  // system, automatic calculation (100 iterations, maximum change 0.001 when iterating),
  // empty document properties, an empty external-data cache answering in "en", every list
  // empty.
  Workbook();
  // Shares the sheets and the shared parts, duplicates the rest (see the top).
  Workbook(const Workbook&);
  Workbook(Workbook&&) noexcept;
  Workbook& operator=(const Workbook&);
  Workbook& operator=(Workbook&&) noexcept;
  ~Workbook();

  // A copy: shares the sheets, `xlsx_source`, `preserved` and `vba_project`, duplicates the
  // rest. No sheet, band or cell is visited.
  Workbook clone() const { return *this; }

  // Every field but `display_locale`, stopping at the first difference. Sheets are compared
  // by content even when both workbooks hold the same sheet, so a NaN anywhere (a cell, a
  // style, `calc.max_change`) makes a workbook unequal to itself. Only `xlsx_source`,
  // `vba_project` and `preserved` are equal at once when both hold the same block.
  friend bool operator==(const Workbook& a, const Workbook& b);

  // --- Access by index --------------------------------------------------------------------

  // The sheet at `index`, or null past the last sheet.
  const Sheet* sheet(std::size_t index) const noexcept;
  // Write access to the sheet at `index`, made exclusive first (copied when another
  // snapshot still holds it); null past the last sheet.
  Sheet* sheet_mut(std::size_t index);

  // Refuses a workbook whose indexes name sheets it does not have: no sheet at all, or an
  // active sheet past the last one ("Invalid active sheet"), or a defined name scoped to a
  // sheet past the last one. It changes nothing.
  std::expected<void, std::string> check_sheet_indexes() const;

  // --- Lookups by name --------------------------------------------------------------------

  // The first sheet whose name equals `name` under the ASCII case rule.
  std::optional<std::size_t> sheet_index(std::string_view name) const noexcept;
  // The defined name `name` denotes seen from sheet `sheet`: one scoped to that sheet first,
  // else a workbook-wide one, each the first in list order; a name local to another sheet is
  // never found.
  const DefinedName* name(std::string_view name, std::size_t sheet) const noexcept;
  // The first table whose name equals `name`, sheets in order and each sheet's tables in
  // order. Table names are workbook-wide.
  std::optional<TablePosition> table(std::string_view name) const noexcept;

  // Takes `tag` when it is at most 64 bytes, all below 0x80, and differs from the current
  // value; otherwise keeps the current value. The empty tag is taken.
  void set_display_locale(std::string_view tag);

  // --- Sheet names and object ids (sheet_names.cpp) ---------------------------------------

  // Nothing when `name` may become a sheet's name; otherwise the message of the first rule it
  // breaks (sheet_names.hpp). `renamed` is the sheet being renamed, which may keep its own
  // name in another letter case.
  std::optional<std::string_view> check_sheet_name(
      std::string_view name, std::optional<std::size_t> renamed = std::nullopt) const noexcept;
  // "Sheet" and the smallest positive number no sheet's name uses.
  std::string next_sheet_name() const;
  // An id for a new table, chart, picture, shape, 3D model or slicer, unique in the
  // workbook; 0 when every id is taken.
  std::uint32_t next_object_id() const;

  // --- Defined names and name references (defined_names.cpp) ------------------------------

  // Resolves a name text seen from sheet `sheet`: "[0]!Name" looks among workbook-wide names
  // only; "Sheet!Name" names the sheet before the last "!" (compared as written, quotes and
  // all) and looks from there; anything else looks from `sheet`. The bare name views `text`.
  NameRef parsed_name_reference(std::size_t sheet, std::string_view text) const noexcept;
  // The same for a text that must parse as one name, possibly inside parentheses and white
  // space; `Invalid` for anything else.
  NameRefOwned name_reference(std::size_t sheet, std::string_view text) const;
  // The areas a text of references, names, unions and parentheses covers, in text order,
  // names expanded in place; none for anything else, for a sheet that does not exist and
  // beyond 8 levels of names or 64 expansions. Never a partial list.
  std::optional<std::vector<Area>> reference_areas(std::size_t sheet, std::string_view text) const;

  // `expr` with every call of a LAMBDA name spelled as the name is defined.
  formula::Expr name_call_case(formula::Expr expr) const;
  // The same over every cell formula and every defined name's formula. Sheets in which no
  // formula changes stay shared.
  void apply_name_call_case();
  // The spelling of every LAMBDA name, in list order.
  std::vector<std::string> lambda_names() const;
};

// Write access to a shared workbook snapshot: in place when this is the only holder,
// otherwise on a copy (`Workbook::clone`) that replaces this holder's reference.
inline Workbook& make_exclusive(core::Shared<Workbook>& workbook) {
  return workbook.make_mut();
}

}  // namespace tabrix::model
