// Number-format commands. To them a code is plain text: nothing is parsed or validated, and
// every command ends in `set_fmt`, which stores one shared code without a built-in id (so a
// short date set here is shown as written, never in the display locale's variant).
#include <array>
#include <nlohmann/json.hpp>

#include "format_internal.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/numfmt/format.hpp"

namespace tabrix::engine::cmd::format {
namespace {

struct Named {
  std::string_view name;
  std::string_view code;
};

constexpr std::string_view kAccounting =
    R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))";

constexpr std::array<Named, 12> kNamed{{
    {"General", "General"},
    {"Number", "0.00"},
    {"Currency", R"("$"#,##0.00)"},
    {"Accounting", kAccounting},
    {"Short Date", "m/d/yyyy"},
    {"Long Date", "[$-F800]dddd, mmmm dd, yyyy"},
    {"Time", "[$-F400]h:mm:ss AM/PM"},
    {"Percentage", "0.00%"},
    {"Fraction", "# ?/?"},
    {"Scientific", "0.00E+00"},
    {"Text", "@"},
    {"Comma", R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))"},
}};

// The ribbon lists the first eleven; "Comma" has a button of its own.
constexpr std::size_t kListed = 11;

bool bad_symbol(std::string_view symbol) {
  for (std::size_t i = 0; i < symbol.size(); ++i) {
    const auto b = static_cast<unsigned char>(symbol[i]);
    if (b == '"' || b == '\\' || b < 0x20 || b == 0x7F) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (b == 0xC2 && i + 1 < symbol.size()) {
      const auto next = static_cast<unsigned char>(symbol[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::string adjust_section(std::string section, bool increase) {
  bool in_quotes = false;
  bool in_brackets = false;
  std::size_t last_placeholder = std::string::npos;
  std::size_t point = std::string::npos;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '"') {
      in_quotes = !in_quotes;
      continue;
    }
    if (!in_quotes && c == '[') {
      in_brackets = true;
      continue;
    }
    if (!in_quotes && c == ']') {
      in_brackets = false;
      continue;
    }
    if (in_quotes || in_brackets) continue;
    if (c == '#' || c == '0' || c == '?')
      last_placeholder = i;
    else if (c == '.' && point == std::string::npos)
      point = i;
    else if (c == 'E' || c == 'e')
      break;  // the exponent's placeholders never count
  }
  if (last_placeholder == std::string::npos) return section;
  if (increase) {
    section.insert(last_placeholder + 1, point == std::string::npos ? ".0" : "0");
  } else if (point != std::string::npos && point < last_placeholder) {
    section.erase(last_placeholder, 1);
    if (last_placeholder == point + 1) section.erase(point, 1);
  }
  return section;
}

// The text after the last "|" context separator: what the catalogue falls back to.
std::string untranslated(std::string_view text) {
  const std::size_t bar = text.rfind('|');
  return std::string(bar == std::string_view::npos ? text : text.substr(bar + 1));
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

std::string format_code_for(std::string_view name) {
  for (const Named& n : kNamed)
    if (n.name == name) return std::string(n.code);
  return std::string(name);
}

std::string accounting_code(std::string_view symbol) {
  std::string out;
  std::string_view rest = kAccounting;
  for (std::size_t at; (at = rest.find(R"("$")")) != std::string_view::npos;) {
    out.append(rest.substr(0, at));
    out += '"';
    out.append(symbol);
    out += '"';
    rest.remove_prefix(at + 3);
  }
  out.append(rest);
  return out;
}

std::string adjust_decimals(std::string_view code, const core::Value& value, int step) {
  if (code == "General") {
    const std::string t = value.is_number() ? core::number_to_text(value.as_number()) : "";
    const std::size_t point = t.find('.');
    const long long decimals =
        point == std::string::npos ? 0 : static_cast<long long>(t.size() - point - 1);
    const long long n = step + decimals;
    if (n < 1) return "0";
    return "0." + std::string(static_cast<std::size_t>(n), '0');
  }
  // A plain cut at every ";", quoted or not.
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t semi = code.find(';', start);
    out += adjust_section(std::string(code.substr(start, semi - start)), step > 0);
    if (semi == std::string_view::npos) break;
    out += ';';
    start = semi + 1;
  }
  return out;
}

Result set_fmt(Session& session, const Json& params, std::string_view code) {
  const model::NumFmt shared = model::NumFmt::make(code);
  return restyle(session, params, [&](model::Style& s) {
    s.num_fmt = shared;
    s.num_fmt_builtin.reset();
  });
}

Result number_format(Session& session, const Json& params) {
  std::string code;
  if (auto c = str_param(params, "code"))
    code = *c;
  else if (auto f = str_param(params, "format"))
    code = format_code_for(*f);
  else
    return std::unexpected(bad("home.numberFormat", "missing `format` or `code`"));
  return set_fmt(session, params, code);
}

Result accounting(Session& session, const Json& params) {
  const std::string_view symbol = str_param(params, "symbol").value_or("$");
  if (bad_symbol(symbol))
    return std::unexpected(bad("home.accounting",
                               "the symbol can't contain a quote, a backslash or a control "
                               "character"));
  return set_fmt(session, params, accounting_code(symbol));
}

Result decimals(Session& session, const Json& params, int step) {
  auto active = active_cell(session);
  if (!active) return std::unexpected(active.error());
  const model::Cell* cell = active->sheet.cells.get(active->at);
  const std::string code = adjust_decimals(active->wb.styles.get(active->style_id).num_fmt.text(),
                                           cell ? cell->value : core::Value(), step);
  return set_fmt(session, params, code);
}

std::vector<std::pair<std::string, std::string>> number_format_entries(const Session& session,
                                                                       const core::Value& value,
                                                                       const Translate& translate) {
  const DocState* doc = session.active_doc();
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i < kListed; ++i) {
    const Named& n = kNamed[i];
    std::string label = translate ? translate(n.name) : untranslated(n.name);
    const std::size_t chars = char_count(label);
    if (chars < 12) label.append(12 - chars, ' ');
    label += "   ";
    if (doc)
      label +=
          numfmt::format_value(value, display::parsed(n.code), doc->workbook->date_system).text;
    out.emplace_back(std::string(n.name), std::move(label));
  }
  return out;
}

}  // namespace tabrix::engine::cmd::format
