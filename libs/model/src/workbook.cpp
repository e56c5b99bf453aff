#include "tabrix/model/workbook.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tabrix/core/ascii.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {

namespace {

// Tags such as "en-US"; longer texts are no locale tag and would only be carried around.
constexpr std::size_t kMaxLocaleTagBytes = 64;

}  // namespace

std::string_view calc_mode_text(CalcMode mode) noexcept {
  return kCalcModeNames[static_cast<std::size_t>(mode)];
}

std::optional<CalcMode> calc_mode_from_text(std::string_view text) noexcept {
  for (std::size_t i = 0; i < std::size(kCalcModeNames); ++i)
    if (kCalcModeNames[i] == text) return static_cast<CalcMode>(i);
  return std::nullopt;
}

bool operator==(const XlsxSource& a, const XlsxSource& b) noexcept {
  if (!a.bytes.same(b.bytes)) {
    if (!a.bytes || !b.bytes) return false;
    if (*a.bytes != *b.bytes) return false;
  }
  return a.metadata == b.metadata && a.sheets == b.sheets;
}

// ---------------------------------------------------------------------------------------
// Construction

Workbook::Workbook() {
  sheets.push_back(core::Shared<Sheet>::make("Sheet1"));
}
Workbook::Workbook(const Workbook&) = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(const Workbook&) = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;
Workbook::~Workbook() = default;

// ---------------------------------------------------------------------------------------
// Equality

namespace {

// Shared parts that may be skipped when both hold the very same block: none of them holds a
// float, so a block always equals itself.
template <class T>
bool same_or_equal(const core::Shared<T>& a, const core::Shared<T>& b) {
  if (!a || !b) return !a && !b;
  return a.same(b) || *a == *b;
}

bool sheets_equal(const std::vector<core::Shared<Sheet>>& a,
                  const std::vector<core::Shared<Sheet>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(*a[i] == *b[i])) return false;  // by content, shared or not
  return true;
}

// The style lists style by style first: a table shared by both workbooks still holds floats
// (sizes, tints) that must take part. Then the tables themselves, for their indexes.
bool style_tables_equal(const StyleTable& a, const StyleTable& b) {
  const auto sa = a.styles();
  const auto sb = b.styles();
  return std::equal(sa.begin(), sa.end(), sb.begin(), sb.end()) && a == b;
}

}  // namespace

bool operator==(const Workbook& a, const Workbook& b) {
  return a.protected_structure == b.protected_structure &&
         same_or_equal(a.xlsx_source, b.xlsx_source) && a.data_model == b.data_model &&
         a.external_data == b.external_data && a.queries == b.queries &&
         sheets_equal(a.sheets, b.sheets) && a.names == b.names &&
         style_tables_equal(a.styles, b.styles) && a.theme == b.theme &&
         a.date_system == b.date_system && a.calc == b.calc && a.show_objects == b.show_objects &&
         a.active_sheet == b.active_sheet && a.props == b.props &&
         a.structure_password == b.structure_password && a.custom_lists == b.custom_lists &&
         a.cell_styles == b.cell_styles && a.phonetics == b.phonetics &&
         a.report_styles == b.report_styles && same_or_equal(a.vba_project, b.vba_project) &&
         a.vba_code_name == b.vba_code_name && a.csv_delimiter == b.csv_delimiter &&
         same_or_equal(a.preserved, b.preserved) && a.source_dir == b.source_dir &&
         a.source_path == b.source_path;
}

// ---------------------------------------------------------------------------------------
// Access by index

const Sheet* Workbook::sheet(std::size_t index) const noexcept {
  return index < sheets.size() ? sheets[index].get() : nullptr;
}

Sheet* Workbook::sheet_mut(std::size_t index) {
  return index < sheets.size() ? &make_exclusive(sheets[index]) : nullptr;
}

std::expected<void, std::string> Workbook::check_sheet_indexes() const {
  if (active_sheet >= sheets.size()) return std::unexpected(std::string("Invalid active sheet"));
  for (const DefinedName& n : names)
    if (n.scope && *n.scope >= sheets.size())
      return std::unexpected(fmt::format(
          "Invalid scope of defined name {}: the workbook has no sheet {}", n.name, *n.scope + 1));
  return {};
}

// ---------------------------------------------------------------------------------------
// Lookups

std::optional<std::size_t> Workbook::sheet_index(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < sheets.size(); ++i)
    if (core::ascii_iequals(sheets[i]->name, name)) return i;
  return std::nullopt;
}

const DefinedName* Workbook::name(std::string_view text, std::size_t sheet) const noexcept {
  for (const DefinedName& n : names)
    if (n.scope == sheet && core::ascii_iequals(n.name, text)) return &n;
  for (const DefinedName& n : names)
    if (!n.scope && core::ascii_iequals(n.name, text)) return &n;
  return nullptr;
}

std::optional<TablePosition> Workbook::table(std::string_view text) const noexcept {
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    const auto& tables = sheets[s]->tables;
    for (std::size_t t = 0; t < tables.size(); ++t)
      if (core::ascii_iequals(tables[t].name, text)) return TablePosition{s, t};
  }
  return std::nullopt;
}

void Workbook::set_display_locale(std::string_view tag) {
  if (tag.size() > kMaxLocaleTagBytes) return;
  if (std::any_of(tag.begin(), tag.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    return;
  if (tag == display_locale) return;
  display_locale.assign(tag);
}

}  // namespace tabrix::model
