#pragma once
// The worksheet part writer: one sheet of a workbook to the text of its part and the
// relationships of that part, adding shared strings, rich values and flags to the save's
// `Out` as it goes.
//
// The sheet is walked once, row-major, straight from the cell store; pictures and spilled
// values are merged in only when the sheet has them. Every formula carries its whole text
// (no shared formulas), and a cached value the file cannot carry asks for a full
// calculation on load instead of being invented.
//
// Not written yet: tables, conditional formats, validation, filters, hyperlinks, comments
// and drawings (their writers live elsewhere); a chart sheet gets its frame and page setup
// only.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/model/print_min.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/error.hpp"
#include "tabrix/xlsx/write.hpp"

namespace tabrix::model {
struct Sheet;
}

namespace tabrix::xlsx::sheet_write {

// The part text comes in pieces of a few megabytes, so a large sheet is never held twice
// while its buffer grows.
struct Written {
  std::vector<std::string> text;
  write::Rels rels;

  std::string joined() const;
};

// An index past the last sheet gives the empty text and no relationships.
Result<Written> write_sheet(const model::Workbook& workbook, std::size_t index, bool selected,
                            write::Out& out);

// The "v" element of a cached text value.
void write_cached_text(std::string& out, std::string_view text);

// A height in points as the file holds it: pixels × 0.75, two decimals, halves away from
// zero.
double points_2dp(float px);

// The ranges in A1 form, joined by single spaces.
std::string sqref(std::span<const core::RangeRef> ranges);

// The kept "pageSetup" attributes (only those a source file's printer settings need), then
// the paper: a paper code when one is known (Letter left out unless `force`), else an
// explicit size. Kept explicit sizes are dropped once the paper was changed.
void write_paper(std::string& out, const model::PrintSettings& print, std::string_view kept,
                 bool force);

// The elements between the root and "sheetData", and the print settings after it; each
// appends its text (nothing when the element is left out).
void write_sheet_pr(std::string& out, const model::Sheet& sheet);
void write_sheet_views(std::string& out, const model::Sheet& sheet, bool selected);
void write_sheet_format(std::string& out, const model::Sheet& sheet);
void write_cols(std::string& out, const model::Sheet& sheet, std::uint32_t style_count);
void write_print(std::string& out, const model::Sheet& sheet, bool chart_sheet);

namespace parts {

// Password attributes of a protection element, each with a leading space; `prefix` names
// the workbook form ("workbook" gives workbookHashValue …).
std::string password_attrs(const model::PasswordHash& hash, std::string_view prefix);
// The whole "protectedRanges" element, or the empty text when no range is written.
std::string protected_ranges_xml(const model::Sheet& sheet);

}  // namespace parts

}  // namespace tabrix::xlsx::sheet_write
