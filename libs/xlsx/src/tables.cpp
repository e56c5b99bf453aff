#include "tabrix/xlsx/tables.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "tabrix/core/ascii.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::tables {

namespace {

constexpr std::pair<std::uint32_t, std::string_view> kPapers[] = {
    {1, "Letter"},
    {3, "Tabloid"},
    {4, "Ledger"},
    {5, "Legal"},
    {6, "Statement"},
    {7, "Executive"},
    {8, "A3"},
    {9, "A4"},
    {11, "A5"},
    {12, "B4"},
    {13, "B5"},
    {20, "Envelope #10"},
    {27, "Envelope DL"},
    {34, "Envelope B5"},
    {42, "B4 (ISO)"},
    {43, "Japanese Postcard"},
    {66, "A2"},
    {69, "Japanese Double Postcard"},
    {70, "A6"},
    {71, "Japanese Envelope Kaku #2"},
    {72, "Japanese Envelope Kaku #3"},
    {73, "Japanese Envelope #3"},
    {74, "Japanese Envelope #4"},
    {88, "B6"},
};

constexpr std::pair<std::string_view, std::string_view> kPaperSynonyms[] = {
    {"b4jis", "b4"},
    {"b5jis", "b5"},
    {"b6jis", "b6"},
    {"chou#3", "japaneseenvelope#3"},
    {"chou#4", "japaneseenvelope#4"},
    {"kaku#2", "japaneseenvelopekaku#2"},
    {"kaku#3", "japaneseenvelopekaku#3"},
    {"postcard", "japanesepostcard"},
    {"doublepostcard", "japanesedoublepostcard"},
};

constexpr std::pair<std::uint32_t, std::string_view> kBuiltinFormats[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, R"("$"#,##0_);\("$"#,##0\))"},
    {6, R"("$"#,##0_);[Red]\("$"#,##0\))"},
    {7, R"("$"#,##0.00_);\("$"#,##0.00\))"},
    {8, R"("$"#,##0.00_);[Red]\("$"#,##0.00\))"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "m/d/yyyy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yyyy h:mm"},
    {37, "#,##0 ;(#,##0)"},
    {38, "#,##0 ;[Red](#,##0)"},
    {39, "#,##0.00;(#,##0.00)"},
    {40, "#,##0.00;[Red](#,##0.00)"},
    {41, R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))"},
    {42, R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))"},
    {43, R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))"},
    {44, R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mmss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

constexpr std::string_view kPrefixed[] = {
    "IMAGE",
    "TRANSLATE",
    "DETECTLANGUAGE",
    "STOCKHISTORY",
    "_xlws.FILTER",
    "_xlws.SORT",
    "ACOT",
    "ACOTH",
    "AGGREGATE",
    "ARABIC",
    "ARRAYTOTEXT",
    "BASE",
    "BETA.DIST",
    "BETA.INV",
    "BINOM.DIST",
    "BINOM.DIST.RANGE",
    "BINOM.INV",
    "BITAND",
    "BITLSHIFT",
    "BITOR",
    "BITRSHIFT",
    "BITXOR",
    "BYCOL",
    "BYROW",
    "CEILING.MATH",
    "CEILING.PRECISE",
    "CHISQ.DIST",
    "CHISQ.DIST.RT",
    "CHISQ.INV",
    "CHISQ.INV.RT",
    "CHISQ.TEST",
    "CHOOSECOLS",
    "CHOOSEROWS",
    "COMBINA",
    "CONCAT",
    "CONFIDENCE.NORM",
    "CONFIDENCE.T",
    "COT",
    "COTH",
    "COVARIANCE.P",
    "COVARIANCE.S",
    "CSC",
    "CSCH",
    "DAYS",
    "DECIMAL",
    "DETECTLANGUAGE",
    "DROP",
    "ENCODEURL",
    "ERF.PRECISE",
    "ERFC.PRECISE",
    "EXPAND",
    "EXPON.DIST",
    "F.DIST",
    "F.DIST.RT",
    "F.INV",
    "F.INV.RT",
    "F.TEST",
    "FIELDVALUE",
    "FILTERXML",
    "FLOOR.MATH",
    "FLOOR.PRECISE",
    "FORECAST.ETS",
    "FORECAST.ETS.CONFINT",
    "FORECAST.ETS.SEASONALITY",
    "FORECAST.ETS.STAT",
    "FORECAST.LINEAR",
    "FORMULATEXT",
    "GAMMA",
    "GAMMA.DIST",
    "GAMMA.INV",
    "GAMMALN.PRECISE",
    "GAUSS",
    "GROUPBY",
    "HSTACK",
    "HYPGEOM.DIST",
    "IFNA",
    "IFS",
    "IMAGE",
    "IMCOSH",
    "IMCOT",
    "IMCSC",
    "IMCSCH",
    "IMSEC",
    "IMSECH",
    "IMSINH",
    "IMTAN",
    "ISFORMULA",
    "ISOMITTED",
    "ISOWEEKNUM",
    "LAMBDA",
    "LET",
    "LOGNORM.DIST",
    "LOGNORM.INV",
    "MAKEARRAY",
    "MAP",
    "MAXIFS",
    "MINIFS",
    "MODE.MULT",
    "MODE.SNGL",
    "MUNIT",
    "NEGBINOM.DIST",
    "NORM.DIST",
    "NORM.INV",
    "NORM.S.DIST",
    "NORM.S.INV",
    "NUMBERVALUE",
    "PDURATION",
    "PERCENTILE.EXC",
    "PERCENTILE.INC",
    "PERCENTOF",
    "PERCENTRANK.EXC",
    "PERCENTRANK.INC",
    "PERMUTATIONA",
    "PHI",
    "PIVOTBY",
    "POISSON.DIST",
    "QUARTILE.EXC",
    "QUARTILE.INC",
    "RANDARRAY",
    "RANK.AVG",
    "RANK.EQ",
    "REDUCE",
    "REGEXEXTRACT",
    "REGEXREPLACE",
    "REGEXTEST",
    "RRI",
    "SCAN",
    "SEC",
    "SECH",
    "SEQUENCE",
    "SHEET",
    "SHEETS",
    "SINGLE",
    "SKEW.P",
    "SORTBY",
    "STDEV.P",
    "STDEV.S",
    "STOCKHISTORY",
    "SWITCH",
    "T.DIST",
    "T.DIST.2T",
    "T.DIST.RT",
    "T.INV",
    "T.INV.2T",
    "T.TEST",
    "TAKE",
    "TEXTAFTER",
    "TEXTBEFORE",
    "TEXTJOIN",
    "TEXTSPLIT",
    "TOCOL",
    "TOROW",
    "TRANSLATE",
    "TRIMRANGE",
    "UNICHAR",
    "UNICODE",
    "UNIQUE",
    "VALUETOTEXT",
    "VAR.P",
    "VAR.S",
    "VSTACK",
    "WEBSERVICE",
    "WEIBULL.DIST",
    "WRAPCOLS",
    "WRAPROWS",
    "XLOOKUP",
    "XMATCH",
    "XOR",
    "Z.TEST",
};
static_assert(std::size(kPrefixed) == 169);

std::string normalize_paper(std::string_view s) {
  std::string out;
  for (char c : xml::trim_ascii(s)) {
    if (c == ' ' || c == '-' || c == '_' || c == '(' || c == ')') continue;
    out += core::ascii_lower(c);
  }
  return out;
}

}  // namespace

std::optional<std::string_view> paper_name(std::uint32_t code) noexcept {
  for (const auto& [c, n] : kPapers)
    if (c == code) return n;
  return std::nullopt;
}

std::optional<std::uint32_t> paper_id(std::string_view name) {
  std::string n = normalize_paper(name);
  for (const auto& [from, to] : kPaperSynonyms)
    if (n == from) {
      n = std::string(to);
      break;
    }
  for (const auto& [c, p] : kPapers)
    if (normalize_paper(p) == n) return c;
  return std::nullopt;
}

std::optional<std::string_view> builtin_format(std::uint32_t id) noexcept {
  for (const auto& [i, code] : kBuiltinFormats)
    if (i == id) return code;
  return std::nullopt;
}

std::optional<std::string> file_function_name(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = core::ascii_upper(c);
  for (std::string_view entry : kPrefixed) {
    if (entry.starts_with("_xlws.")) {
      if (upper == entry.substr(6)) return "_xlfn._xlws." + upper;
    } else if (entry == upper) {
      return "_xlfn." + upper;
    }
  }
  return std::nullopt;
}

std::optional<float> paper_dimension_pt(std::string_view text) {
  const std::string_view t = xml::trim_ascii(text);
  std::size_t letter = 0;
  while (letter < t.size() && !core::is_ascii_alpha(t[letter])) ++letter;
  if (letter == t.size()) return std::nullopt;
  const std::string_view number = xml::trim_ascii(t.substr(0, letter));
  const std::string_view unit = xml::trim_ascii(t.substr(letter));
  float v = 0;
  const char* b = number.data() + (!number.empty() && number[0] == '+' ? 1 : 0);
  auto [p, ec] = std::from_chars(b, number.data() + number.size(), v);
  if (number.empty() || ec != std::errc() || p != number.data() + number.size())
    return std::nullopt;
  float factor;
  if (unit == "mm")
    factor = 2.8346457F;
  else if (unit == "cm")
    factor = 28.346457F;
  else if (unit == "in")
    factor = 72.0F;
  else if (unit == "pt")
    factor = 1.0F;
  else if (unit == "pc" || unit == "pi")
    factor = 12.0F;
  else
    return std::nullopt;
  const float r = v * factor;
  if (!std::isfinite(r) || r <= 0) return std::nullopt;
  return r;
}

double px_to_col_width_with_digit(std::uint16_t digit_width, float px) {
  const double d = digit_width == 0 ? 1.0 : std::min<double>(digit_width, 256.0);
  double p = std::round(std::max<double>(px, 0.0));
  if (std::isnan(p)) p = 0;
  p = std::min(p, 255.0 * d);
  const double c = p > d + 5 ? std::trunc(((p - 5) / d) * 100 + 0.5) / 100 : p / (d + 5);
  const double w = std::trunc(((c * d + 5) / d) * 256) / 256;
  if (!(w > 0) || !std::isfinite(w)) {
    if (p == 0) return w;
  } else {
    const auto q = static_cast<float>(
        std::trunc(((256 * std::min(w, 255.0) + std::trunc(128 / d)) / 256) * d));
    if (q == static_cast<float>(p)) return w;
  }
  return std::max(std::ceil(p * 256 / d - std::trunc(128 / d)), 0.0) / 256;
}

}  // namespace tabrix::xlsx::tables
