#pragma once
// The workbook package reader: bytes in, a workbook and its read report out, or the one
// error that ends the read.
//
// One context carries everything the part readers share (the package, shared strings,
// style ids, rich values, budgets). Parts are found through relationships, never by name,
// except the workbook part's fallback. Subsystems this library does not hold yet are stood
// in for: no unmodelled content is kept, and report styles, pivots, slicers, queries and the
// data model read as absent.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/error.hpp"
#include "tabrix/xlsx/fmla.hpp"
#include "tabrix/xlsx/package.hpp"
#include "tabrix/xlsx/rich_text.hpp"
#include "tabrix/xlsx/richdata.hpp"

namespace tabrix::xlsx {

struct Ctx {
  ReadReport report;
  std::vector<rich_text::Item> shared_strings;
  std::vector<model::PhoneticString> phonetics;
  std::vector<std::uint32_t> xf_style_ids;
  std::vector<model::Style> dxfs;  // by dxf id
  Palette palette = default_palette();
  model::StyleTable style_table;
  std::vector<std::optional<richdata::RichValue>> rich_values;
  std::vector<std::pair<std::string, std::size_t>> cf_ext_ids;
  Package package;
  std::map<std::string, std::string> persons;
  std::map<std::uint32_t, std::string> num_fmts;
  fmla::KnownFunction known_function;
  std::uint64_t formula_budget = 0;
  std::uint32_t next_table_id = 1;
  bool date1904 = false;
  bool formulas_unwrapped = false;
  // Plain rows and plain shared strings are read by the byte scanners; off, all of them go
  // through elements.
  bool scan_plain = true;
  // The cells of the sheet read last whose formulas carry the implicit-intersection mark,
  // so that the finishing pass visits them alone.
  std::vector<core::CellRef> formula_cells;
  // Rich-data pictures read so far, for the workbook's picture budget.
  std::uint64_t picture_bytes = 0;

  explicit Ctx(Package p) : package(std::move(p)) {}

  // A part read whole: absent or damaged parts warn and give nothing; a size limit, or a
  // cancelled read, ends the read.
  Result<std::optional<xml::El>> optional_xml(std::string_view path);
  void keep_phonetics(std::vector<model::PhoneticString> readings);
};

const Rel* find_rel(const std::vector<Rel>& rels, std::string_view kind);

struct ReadResult {
  model::Workbook workbook;
  ReadReport report;
};

Result<ReadResult> read_xlsx(std::span<const std::uint8_t> bytes,
                             fmla::KnownFunction known_function, bool keep_array_values);

struct ReadOptions {
  fmla::KnownFunction known_function;
  bool keep_array_values = false;
  bool scan_plain = true;
  // Large parts inflate on a helper thread while they are parsed; off, all in one thread.
  bool inflate_ahead = true;
};
Result<ReadResult> read_xlsx(std::span<const std::uint8_t> bytes, ReadOptions options);

// A sheet name made legal and unique among the sheets read so far.
std::string unique_name(const model::Workbook& wb, std::string_view wanted, std::size_t position);
std::optional<core::RangeRef> parse_print_area(std::string_view text);
struct PrintTitles {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> rows;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> cols;
};
PrintTitles parse_print_titles(std::string_view text);

// True when the failure came from the reading thread's cancelled work: such a failure ends
// the whole read instead of becoming a warning.
bool is_cancellation(const IoError& e);

}  // namespace tabrix::xlsx
