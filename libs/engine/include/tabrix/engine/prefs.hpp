#pragma once
// The user's engine preferences, persisted as "prefs.json" in the profile root.
//
// The file is read strictly: a wrong type, a repeated key or a bad number fails the whole
// read and the caller keeps the defaults, so a half-understood file never mixes with
// defaults. Unknown keys are skipped, so a file written by a later version still reads.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::engine {

struct StatusBarStats {
  bool average = true;
  bool count = true;
  bool numerical_count = false;
  bool minimum = false;
  bool maximum = false;
  bool sum = true;

  friend bool operator==(const StatusBarStats&, const StatusBarStats&) = default;
};

struct Prefs {
  // Fields in their JSON key order.
  std::string enter_direction = "down";
  bool autocomplete = true;
  std::string user_name = "QARN DORU User";
  std::string default_font = "Calibri";
  float default_font_size = 11.0F;
  std::uint64_t sheets_in_new_workbook = 1;
  bool r1c1 = false;
  std::vector<std::string> user_dictionary;
  bool formula_bar = true;
  std::string format_locale = "en-US";
  std::optional<std::uint8_t> format_number_digits;
  StatusBarStats status_bar;

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

// The JSON text, keys in field order, two-space indent; the font size always with a
// fraction (11.0), a non-finite one as null.
std::string write_prefs(const Prefs& prefs);
// The preferences of a "prefs.json" text, or the reader's message ("duplicate field `{}`"
// and the type errors).
std::expected<Prefs, std::string> read_prefs(std::string_view text);

}  // namespace tabrix::engine
