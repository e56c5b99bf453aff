#include "tabrix/model/sheet_names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {

namespace {

constexpr std::uint32_t kLastId = std::numeric_limits<std::uint32_t>::max();

// The id of an object record. Records not modelled yet are kept as their JSON text; their id
// is the text's top-level "id" member, and a text without one holds no id.
std::optional<std::uint32_t> kept_id(std::string_view json) {
  std::optional<std::uint32_t> id;
  auto read = [&id](JsonIn& in) -> JsonResult<void> {
    auto t = in.peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t != JsonType::Object) return in.skip_value();
    if (auto r = in.begin_object(); !r) return r;
    for (;;) {
      auto key = in.next_key();
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) return {};
      if (**key == "id" && !id) {
        auto v = core::read_json_unsigned(in, kLastId, "u32");
        if (!v) return std::unexpected(std::move(v.error()));
        id = static_cast<std::uint32_t>(*v);
      } else if (auto r = in.skip_value(); !r) {
        return r;
      }
    }
  };
  if (!read_record_text(json, read)) return std::nullopt;
  return id;
}

template <class T>
std::optional<std::uint32_t> object_id(const T& object) {
  if constexpr (requires { object.id; })
    return object.id;
  else
    return kept_id(object.json);
}

// Calls `f(id)` for every object id of every sheet, sheets in order.
template <class F>
void for_each_object_id(const Workbook& wb, F&& f) {
  auto each = [&f](const auto& list) {
    for (const auto& object : list)
      if (auto id = object_id(object)) f(*id);
  };
  for (const auto& sheet : wb.sheets) {
    each(sheet->charts);
    each(sheet->images);
    each(sheet->shapes);
    each(sheet->models3d);
    each(sheet->slicers);
    each(sheet->tables);
  }
}

bool has_forbidden_char(std::string_view name) noexcept {
  return name.find_first_of(kSheetNameForbiddenChars) != std::string_view::npos;
}

// n when `name` is "Sheet" and n written without leading zeros (ASCII case ignored) and n is
// at most `limit`; otherwise 0.
std::size_t default_name_number(std::string_view name, std::size_t limit) noexcept {
  if (!core::ascii_istarts_with(name, kDefaultSheetNamePrefix)) return 0;
  const std::string_view digits = name.substr(kDefaultSheetNamePrefix.size());
  if (digits.empty() || digits.front() == '0') return 0;
  std::size_t n = 0;
  for (char c : digits) {
    if (!core::is_ascii_digit(c)) return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
    if (n > limit) return 0;
  }
  return n;
}

}  // namespace

std::optional<std::string_view> Workbook::check_sheet_name(
    std::string_view name, std::optional<std::size_t> renamed) const noexcept {
  if (name.empty()) return kSheetNameBlank;
  if (core::utf8_char_count(name) > kMaxSheetNameChars) return kSheetNameTooLong;
  if (has_forbidden_char(name)) return kSheetNameBadChar;
  if (name.front() == '\'' || name.back() == '\'') return kSheetNameApostrophe;
  if (core::ascii_iequals(name, kReservedSheetName)) return kSheetNameReserved;
  if (const auto taken = sheet_index(name); taken && taken != renamed) return kSheetNameTaken;
  return std::nullopt;
}

std::string Workbook::next_sheet_name() const {
  // With n sheets one of the numbers 1 to n + 1 is free, so only those need marking.
  const std::size_t limit = sheets.size() + 1;
  std::vector<bool> used(limit + 1, false);
  for (const auto& sheet : sheets)
    if (const std::size_t n = default_name_number(sheet->name, limit)) used[n] = true;
  std::size_t n = 1;
  while (used[n]) ++n;
  return fmt::format("{}{}", kDefaultSheetNamePrefix, n);
}

std::uint32_t Workbook::next_object_id() const {
  bool any = false;
  std::uint32_t largest = 0;
  for_each_object_id(*this, [&](std::uint32_t id) {
    any = true;
    largest = std::max(largest, id);
  });
  if (!any) return 1;
  if (largest < kLastId) return largest + 1;
  // The top id is taken: fill the lowest gap instead.
  std::vector<std::uint32_t> ids;
  for_each_object_id(*this, [&ids](std::uint32_t id) { ids.push_back(id); });
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::uint32_t want = 1;
  for (std::uint32_t id : ids) {
    if (id < want) continue;  // 0
    if (id > want) return want;
    if (want == kLastId) return 0;
    ++want;
  }
  return want;
}

}  // namespace tabrix::model
