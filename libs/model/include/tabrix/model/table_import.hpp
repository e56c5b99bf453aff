#pragma once
// The values that an import of delimited text (or of a range written out as such text)
// hands to the value-setting command: the first sheet of the workbook read from the text,
// as a matrix of plain JSON values over its used range.
//
// The matrix is dense while the sheet is sparse: one text line far down and one field far
// right make a used range of billions of positions out of a few megabytes of input. The
// cell budget refuses such a matrix before anything is built, so a hostile file gets an
// error instead of exhausting memory.

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tabrix::model {

struct Sheet;

// Far more than a text file of sensible size fills, far less than memory allows.
inline constexpr std::uint64_t kImportMaxCells = 10'000'000;

// An array with one array per row of `Sheet::used_range`, one element per column, each the
// plain JSON value of `Sheet::value` there (null, a number, a boolean or a string; errors
// as their literal text, arrays as their display, non-finite numbers as null). A sheet with
// no used range gives an empty array. A used range of more than `max_cells` positions fails
// with "The imported data has too many cells: {rows} rows by {columns} columns (at most
// {max_cells})" and leaves `out` unchanged.
std::expected<void, std::string> import_matrix(const Sheet& sheet, nlohmann::json& out,
                                               std::uint64_t max_cells = kImportMaxCells);

}  // namespace tabrix::model
