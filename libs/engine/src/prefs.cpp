#include "tabrix/engine/prefs.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace tabrix::engine {
namespace {

using nlohmann::json;

std::string float_text(float value) {
  if (!std::isfinite(value)) return "null";
  std::array<char, 32> buf{};
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  std::string text(buf.data(), end);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(std::string text) {
  throw ReadError(std::move(text));
}

[[noreturn]] void type_error(std::string_view key, std::string_view expected) {
  fail(fmt::format("invalid type for `{}`: expected {}", key, expected));
}

bool read_bool(const json& v, std::string_view key) {
  if (!v.is_boolean()) type_error(key, "a boolean");
  return v.get<bool>();
}

std::string read_text(const json& v, std::string_view key) {
  if (!v.is_string()) type_error(key, "a string");
  return v.get<std::string>();
}

void read_status_bar(const json& v, StatusBarStats& out) {
  if (!v.is_object()) type_error("statusBar", "an object");
  for (const auto& [key, value] : v.items()) {
    if (key == "average")
      out.average = read_bool(value, key);
    else if (key == "count")
      out.count = read_bool(value, key);
    else if (key == "numericalCount")
      out.numerical_count = read_bool(value, key);
    else if (key == "minimum")
      out.minimum = read_bool(value, key);
    else if (key == "maximum")
      out.maximum = read_bool(value, key);
    else if (key == "sum")
      out.sum = read_bool(value, key);
  }
}

}  // namespace

std::string write_prefs(const Prefs& p) {
  auto text = [](std::string_view t) { return json(std::string(t)).dump(); };
  auto boolean = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string words = "[]";
  if (!p.user_dictionary.empty()) {
    words = "[\n";
    for (std::size_t i = 0; i < p.user_dictionary.size(); ++i)
      words +=
          "    " + text(p.user_dictionary[i]) + (i + 1 < p.user_dictionary.size() ? ",\n" : "\n");
    words += "  ]";
  }
  const StatusBarStats& s = p.status_bar;
  const std::string status = fmt::format(
      "{{\n    \"average\": {},\n    \"count\": {},\n    \"numericalCount\": {},\n    \"minimum\": "
      "{},\n    \"maximum\": {},\n    \"sum\": {}\n  }}",
      boolean(s.average), boolean(s.count), boolean(s.numerical_count), boolean(s.minimum),
      boolean(s.maximum), boolean(s.sum));
  // Keys in field order, which a JSON object value (sorted keys) would not keep.
  const std::pair<std::string_view, std::string> fields[] = {
      {"enterDirection", text(p.enter_direction)},
      {"autocomplete", boolean(p.autocomplete)},
      {"userName", text(p.user_name)},
      {"defaultFont", text(p.default_font)},
      {"defaultFontSize", float_text(p.default_font_size)},
      {"sheetsInNewWorkbook", std::to_string(p.sheets_in_new_workbook)},
      {"r1c1", boolean(p.r1c1)},
      {"userDictionary", words},
      {"formulaBar", boolean(p.formula_bar)},
      {"formatLocale", text(p.format_locale)},
      {"formatNumberDigits",
       p.format_number_digits ? std::to_string(*p.format_number_digits) : "null"},
      {"statusBar", status},
  };
  std::string out = "{\n";
  for (std::size_t i = 0; i < std::size(fields); ++i)
    out += "  " + text(fields[i].first) + ": " + fields[i].second +
           (i + 1 < std::size(fields) ? ",\n" : "\n");
  return out + "}";
}

std::expected<Prefs, std::string> read_prefs(std::string_view text) {
  // nlohmann keeps the last of two equal keys silently; the key events of its parser let a
  // repeated key fail the read instead, at any depth.
  std::vector<std::set<std::string>> seen;
  std::string duplicate;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      seen.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!seen.empty()) seen.pop_back();
    } else if (event == json::parse_event_t::key && !seen.empty()) {
      const auto& k = parsed.get_ref<const std::string&>();
      if (!seen.back().insert(k).second && duplicate.empty()) duplicate = k;
    }
    return true;
  };
  json doc = json::parse(text.begin(), text.end(), watch, false);
  if (doc.is_discarded()) return std::unexpected(std::string("prefs.json is not valid JSON"));
  if (!duplicate.empty()) return std::unexpected(fmt::format("duplicate field `{}`", duplicate));
  if (!doc.is_object()) return std::unexpected(std::string("invalid type: expected an object"));
  Prefs p;
  try {
    for (const auto& [key, v] : doc.items()) {
      if (key == "enterDirection") {
        p.enter_direction = read_text(v, key);
      } else if (key == "autocomplete") {
        p.autocomplete = read_bool(v, key);
      } else if (key == "userName") {
        p.user_name = read_text(v, key);
      } else if (key == "defaultFont") {
        p.default_font = read_text(v, key);
      } else if (key == "defaultFontSize") {
        if (!v.is_number()) type_error(key, "a number");
        p.default_font_size = static_cast<float>(v.get<double>());
      } else if (key == "sheetsInNewWorkbook") {
        if (!v.is_number_unsigned()) type_error(key, "an unsigned integer");
        p.sheets_in_new_workbook = v.get<std::uint64_t>();
      } else if (key == "r1c1") {
        p.r1c1 = read_bool(v, key);
      } else if (key == "userDictionary") {
        if (!v.is_array()) type_error(key, "a list of strings");
        p.user_dictionary.clear();
        for (const json& word : v) p.user_dictionary.push_back(read_text(word, key));
      } else if (key == "formulaBar") {
        p.formula_bar = read_bool(v, key);
      } else if (key == "formatLocale") {
        p.format_locale = read_text(v, key);
      } else if (key == "formatNumberDigits") {
        if (v.is_null()) {
          p.format_number_digits.reset();
        } else {
          if (!v.is_number_unsigned() || v.get<std::uint64_t>() > 255)
            type_error(key, "an integer from 0 to 255 or null");
          p.format_number_digits = static_cast<std::uint8_t>(v.get<std::uint64_t>());
        }
      } else if (key == "statusBar") {
        p.status_bar = StatusBarStats{};
        read_status_bar(v, p.status_bar);
      }
    }
  } catch (const ReadError& e) {
    return std::unexpected(std::string(e.what()));
  }
  return p;
}

}  // namespace tabrix::engine
