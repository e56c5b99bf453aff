#include "tabrix/model/workbook.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "tabrix/core/ascii.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {

namespace {

constexpr std::string_view kCalcModeTexts[] = {"Automatic", "AutomaticExceptTables", "Manual"};

// Tags such as "en-US"; longer texts are no locale tag and would only be carried around.
constexpr std::size_t kMaxLocaleTagBytes = 64;

}  // namespace

std::string_view calc_mode_text(CalcMode mode) noexcept {
  return kCalcModeTexts[static_cast<std::size_t>(mode)];
}

std::optional<CalcMode> calc_mode_from_text(std::string_view text) noexcept {
  for (std::size_t i = 0; i < std::size(kCalcModeTexts); ++i)
    if (kCalcModeTexts[i] == text) return static_cast<CalcMode>(i);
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
