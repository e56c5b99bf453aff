// Reading syntax texts into parameters for the function-arguments dialog.

#include "tabrix/functions/syntax_params.hpp"

#include <algorithm>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::functions::params {

namespace {

constexpr std::size_t kMaxTexts = 255;

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// The digits at the end of a name, possibly empty.
std::string_view trailing_digits(std::string_view name) noexcept {
  std::size_t i = name.size();
  while (i > 0 && is_digit(name[i - 1])) --i;
  return name.substr(i);
}

std::string_view stem(std::string_view name) noexcept {
  return name.substr(0, name.size() - trailing_digits(name).size());
}

std::string_view trim(std::string_view s) noexcept {
  return core::trim_white_space(s);
}

// Decimal digits plus a small number, written without leading zeros. Done on the digits so
// that a number of any length moves on instead of wrapping around.
std::string add_decimal(std::string_view digits, std::size_t k) {
  std::string out(digits);
  std::size_t carry = k;
  for (std::size_t i = out.size(); i-- > 0 && carry > 0;) {
    std::size_t d = static_cast<std::size_t>(out[i] - '0') + carry;
    out[i] = static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  if (carry > 0) out.insert(0, std::to_string(carry));
  const std::size_t nz = out.find_first_not_of('0');
  return nz == std::string::npos ? std::string("0") : out.substr(nz);
}

bool blank(std::string_view s) noexcept {
  return trim(s).empty();
}

}  // namespace

std::optional<std::uint64_t> index(std::string_view name) {
  std::string_view digits = trailing_digits(name);
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : digits) {
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

Param instance(const Param& param, std::size_t k) {
  if (k == 0) return param;
  std::string_view digits = trailing_digits(param.name);
  std::string name(stem(param.name));
  name += add_decimal(digits.empty() ? std::string_view("1") : digits, k);
  return Param{std::move(name), true};
}

Params Params::parse(std::string_view syntax) {
  Params out;
  const std::size_t open = syntax.find('(');
  if (open == std::string_view::npos) return out;
  std::string_view rest = syntax.substr(open + 1);
  // Only white space at the end goes: a blank after "(" belongs to the first piece.
  const std::string_view t = trim(rest);
  rest = t.empty() ? std::string_view()
                   : rest.substr(0, static_cast<std::size_t>(t.data() - rest.data()) + t.size());
  if (!rest.ends_with(')')) return out;
  rest.remove_suffix(1);

  std::size_t depth = 0;
  std::optional<std::size_t> marker;
  for (;;) {
    const std::size_t comma = rest.find(',');
    std::string_view piece = rest.substr(0, comma);
    bool optional = depth > 0;
    piece = trim(piece);
    if (piece.starts_with('[')) {
      ++depth;
      optional = true;
      piece.remove_prefix(1);
      if (piece.ends_with(']')) {
        piece.remove_suffix(1);
        --depth;
      }
    } else if (piece.ends_with(']')) {
      piece.remove_suffix(1);
      if (depth > 0) --depth;
    }
    piece = trim(piece);
    if (piece == "...") {
      if (!marker) marker = out.params.size();
    } else if (!piece.empty()) {
      out.params.push_back(Param{std::string(piece), optional});
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }

  if (marker && *marker >= 1) {
    const std::size_t last = *marker - 1;
    std::size_t start = last;
    if (auto n = index(out.params[last].name)) {
      while (start > 0 && index(out.params[start - 1].name) == n) --start;
    }
    out.repeat = std::pair{start, *marker - start};
  }
  return out;
}

std::vector<Param> Params::fields(std::size_t count) const {
  count = std::min(count, kMaxTexts);
  const std::size_t c = params.size();
  std::vector<Param> out;
  if (!repeat || repeat->second == 0) {
    out = params;
    for (std::size_t pos = c + 1; pos <= count; ++pos)
      out.push_back(Param{"arg" + std::to_string(pos), true});
    return out;
  }
  const auto [s, b] = *repeat;
  const std::size_t group_end = std::min(s + b, c);
  const std::size_t fixed = s + b > c ? s : c - b;
  const std::size_t beyond = count > fixed ? count - fixed : 0;
  const std::size_t groups = std::max<std::size_t>(1, (beyond + b - 1) / b);
  out.assign(params.begin(), params.begin() + static_cast<std::ptrdiff_t>(std::min(s, c)));
  for (std::size_t k = 0; k < groups; ++k)
    for (std::size_t i = s; i < group_end; ++i) out.push_back(instance(params[i], k));
  for (std::size_t i = group_end; i < c; ++i) out.push_back(params[i]);
  return out;
}

void Params::arrange(std::vector<std::string>& texts) const {
  if (texts.size() > kMaxTexts) texts.resize(kMaxTexts);
  const std::size_t c = params.size();
  if (texts.size() < c) texts.resize(c);
  if (!repeat || repeat->second == 0) return;
  const auto [s, b] = *repeat;
  const std::size_t tail = c > s + b ? c - s - b : 0;

  // The repeating section runs from s up to `tail` texts before the end.
  auto section_end = [&] { return texts.size() - std::min(tail, texts.size()); };
  auto section_size = [&] {
    const std::size_t end = section_end();
    return end > s ? end - s : 0;
  };
  while (section_size() % b != 0)
    texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(section_end()), std::string());

  const std::size_t end = section_end();
  const std::size_t last = std::min(b, section_size());
  bool empty = true;
  for (std::size_t i = end - last; i < end && empty; ++i) empty = blank(texts[i]);
  if (empty) return;
  if (texts.size() >= 256 - std::min<std::size_t>(b, 256)) return;
  texts.insert(texts.begin() + static_cast<std::ptrdiff_t>(end), b, std::string());
}

std::vector<std::string> Params::written_keeping(std::span<const std::string> texts,
                                                 std::size_t given) const {
  const std::size_t c = params.size();
  std::size_t tail = 0;
  if (repeat && texts.size() >= c && repeat->first + repeat->second <= c)
    tail = c - repeat->first - repeat->second;
  const std::size_t head = texts.size() - tail;

  std::size_t head_min = 0, tail_min = 0;
  if (given < c) {
    head_min = given;
  } else {
    head_min = tail == 0 ? given : (given > tail ? given - tail : 0);
    tail_min = tail;
  }
  head_min = std::min(head_min, head);

  auto kept = [](std::span<const std::string> part, std::size_t keep) {
    std::vector<std::string> out;
    out.reserve(part.size());
    for (const std::string& t : part) out.emplace_back(trim(t));
    while (out.size() > keep && out.back().empty()) out.pop_back();
    return out;
  };
  std::vector<std::string> out = kept(texts.first(head), head_min);
  std::vector<std::string> after = kept(texts.last(tail), tail_min);
  out.insert(out.end(), std::make_move_iterator(after.begin()),
             std::make_move_iterator(after.end()));
  return out;
}

// ---- help sentences ------------------------------------------------------------------------

namespace {

struct Entry {
  std::string_view param;
  std::string_view sentence;
};

struct Help {
  std::string_view function;
  std::span<const Entry> entries;
};

constexpr std::string_view kCriteria =
    "The condition a cell must meet, such as 10, \">5\", \"<>\" or \"a*\".";
constexpr std::string_view kPairedCriteria =
    "The condition for the range before it, such as 10, \">5\", \"<>\" or \"a*\".";
constexpr std::string_view kCriteriaRange = "A range to test against the criteria after it.";
constexpr std::string_view kNumDigits =
    "The number of decimal places; a negative number rounds to the left of the decimal point.";
constexpr std::string_view kXMatchMode =
    "0 or left out: exact match. -1: exact match or the next smaller value. 1: exact match or "
    "the next larger value. 2: wildcards *, ? and ~.";
constexpr std::string_view kXSearchMode =
    "1 or left out: search first to last. -1: last to first. 2: binary search of values sorted "
    "ascending. -2: binary search of values sorted descending.";

constexpr Entry kSum[] = {
    {"number",
     "A number, cell, range or expression to add. Text and logical values in ranges are "
     "skipped."}};
constexpr Entry kAverage[] = {
    {"number",
     "A number, cell, range or expression to average. Text and logical values in ranges are "
     "skipped."}};
constexpr Entry kMax[] = {
    {"number",
     "A number, cell, range or expression among which to find the largest. Text and logical "
     "values in ranges are skipped."}};
constexpr Entry kMin[] = {
    {"number",
     "A number, cell, range or expression among which to find the smallest. Text and logical "
     "values in ranges are skipped."}};
constexpr Entry kCount[] = {{"value", "A value, cell or range; only numbers are counted."}};
constexpr Entry kCounta[] = {
    {"value", "A value, cell or range; every value that is not empty is counted."}};
constexpr Entry kIf[] = {
    {"logical_test", "A value or expression that is TRUE or FALSE."},
    {"value_if_true", "The result when logical_test is TRUE."},
    {"value_if_false", "The result when logical_test is FALSE; left out, the result is FALSE."},
};
constexpr Entry kIferror[] = {
    {"value", "The value or expression to check for an error."},
    {"value_if_error", "The result when value is an error."},
};
constexpr Entry kIfna[] = {
    {"value", "The value or expression to check for #N/A."},
    {"value_if_na", "The result when value is #N/A."},
};
constexpr Entry kIfs[] = {
    {"logical_test", "A condition that is TRUE or FALSE; the first TRUE condition decides."},
    {"value_if_true", "The result when the condition before it is the first that is TRUE."},
};
constexpr Entry kAnd[] = {
    {"logical", "A condition, or a range of them; the result is TRUE when all are TRUE."}};
constexpr Entry kOr[] = {
    {"logical", "A condition, or a range of them; the result is TRUE when any is TRUE."}};
constexpr Entry kNot[] = {{"logical", "A value or expression that is TRUE or FALSE, reversed."}};
constexpr Entry kVlookup[] = {
    {"lookup_value", "The value to find in the first column of the table."},
    {"table_array", "The table to search; its first column holds the values to find."},
    {"col_index_num", "The column of the table to return, counting the first column as 1."},
    {"range_lookup",
     "FALSE finds an exact match. TRUE or left out finds the closest smaller value, which needs "
     "the first column sorted ascending."},
};
constexpr Entry kHlookup[] = {
    {"lookup_value", "The value to find in the first row of the table."},
    {"table_array", "The table to search; its first row holds the values to find."},
    {"row_index_num", "The row of the table to return, counting the first row as 1."},
    {"range_lookup",
     "FALSE finds an exact match. TRUE or left out finds the closest smaller value, which needs "
     "the first row sorted ascending."},
};
constexpr Entry kXlookup[] = {
    {"lookup_value", "The value to find."},
    {"lookup_array", "The row or column to search."},
    {"return_array", "The row, column or range to return from, as long as lookup_array."},
    {"if_not_found", "The result when nothing matches; left out, #N/A."},
    {"match_mode", kXMatchMode},
    {"search_mode", kXSearchMode},
};
constexpr Entry kXmatch[] = {
    {"lookup_value", "The value to find."},
    {"lookup_array", "The row or column to search."},
    {"match_mode", kXMatchMode},
    {"search_mode", kXSearchMode},
};
constexpr Entry kMatch[] = {
    {"lookup_value", "The value to find."},
    {"lookup_array", "The row or column to search."},
    {"match_type",
     "0: exact match. 1 or left out: the largest value up to lookup_value, sorted ascending. "
     "-1: the smallest value from lookup_value up, sorted descending."},
};
constexpr Entry kIndex[] = {
    {"array", "The range or array to take a value from."},
    {"row_num", "The row to take, counting the first row as 1."},
    {"column_num", "The column to take, counting the first column as 1."},
    {"area_num", "The area of a reference of several areas, counting the first as 1."},
};
constexpr Entry kChoose[] = {
    {"index_num", "Which value to return, counting the first value as 1."},
    {"value", "A value to choose from."},
};
constexpr Entry kCountif[] = {{"range", "The cells to count."}, {"criteria", kCriteria}};
constexpr Entry kCountifs[] = {{"criteria_range", kCriteriaRange}, {"criteria", kPairedCriteria}};
constexpr Entry kSumif[] = {
    {"range", "The cells to test against the criteria."},
    {"criteria", kCriteria},
    {"sum_range", "The cells to add; left out, the cells of range."},
};
constexpr Entry kSumifs[] = {
    {"sum_range", "The cells to add."},
    {"criteria_range", kCriteriaRange},
    {"criteria", kPairedCriteria},
};
constexpr Entry kAverageif[] = {
    {"range", "The cells to test against the criteria."},
    {"criteria", kCriteria},
    {"average_range", "The cells to average; left out, the cells of range."},
};
constexpr Entry kAverageifs[] = {
    {"average_range", "The cells to average."},
    {"criteria_range", kCriteriaRange},
    {"criteria", kPairedCriteria},
};
constexpr Entry kRound[] = {{"number", "The number to round."}, {"num_digits", kNumDigits}};
constexpr Entry kRoundup[] = {{"number", "The number to round away from zero."},
                              {"num_digits", kNumDigits}};
constexpr Entry kRounddown[] = {{"number", "The number to round toward zero."},
                                {"num_digits", kNumDigits}};
constexpr Entry kText[] = {
    {"value", "The number to show as text."},
    {"format_text", "A number format code in quotes, such as \"0.00\" or \"yyyy-mm-dd\"."},
};
constexpr Entry kDate[] = {
    {"year", "The year. A year from 0 to 1899 is counted from 1900."},
    {"month", "The month; a number outside 1 to 12 moves into an earlier or later year."},
    {"day", "The day; a number beyond the days of the month moves into another month."},
};
constexpr Entry kConcat[] = {{"text", "A text, cell or range to join."}};
constexpr Entry kConcatenate[] = {{"text", "A text or cell to join."}};
constexpr Entry kTextjoin[] = {
    {"delimiter", "The text placed between the joined texts."},
    {"ignore_empty", "TRUE leaves empty cells out; FALSE joins them too."},
    {"text", "A text, cell or range to join."},
};
constexpr Entry kLeft[] = {
    {"text", "The text to take characters from."},
    {"num_chars", "How many characters to take from the start; left out, 1."},
};
constexpr Entry kRight[] = {
    {"text", "The text to take characters from."},
    {"num_chars", "How many characters to take from the end; left out, 1."},
};
constexpr Entry kMid[] = {
    {"text", "The text to take characters from."},
    {"start_num", "The position of the first character to take, counting from 1."},
    {"num_chars", "How many characters to take."},
};
constexpr Entry kLen[] = {{"text", "The text whose characters are counted."}};
constexpr Entry kTrim[] = {{"text", "The text whose extra spaces are removed."}};
constexpr Entry kSumproduct[] = {
    {"array", "A range or array whose elements are multiplied with those of the others."}};

constexpr Help kHelp[] = {
    {"SUM", kSum},
    {"AVERAGE", kAverage},
    {"MAX", kMax},
    {"MIN", kMin},
    {"COUNT", kCount},
    {"COUNTA", kCounta},
    {"IF", kIf},
    {"IFERROR", kIferror},
    {"IFNA", kIfna},
    {"IFS", kIfs},
    {"AND", kAnd},
    {"OR", kOr},
    {"NOT", kNot},
    {"VLOOKUP", kVlookup},
    {"HLOOKUP", kHlookup},
    {"XLOOKUP", kXlookup},
    {"XMATCH", kXmatch},
    {"MATCH", kMatch},
    {"INDEX", kIndex},
    {"CHOOSE", kChoose},
    {"COUNTIF", kCountif},
    {"COUNTIFS", kCountifs},
    {"SUMIF", kSumif},
    {"SUMIFS", kSumifs},
    {"AVERAGEIF", kAverageif},
    {"AVERAGEIFS", kAverageifs},
    {"ROUND", kRound},
    {"ROUNDUP", kRoundup},
    {"ROUNDDOWN", kRounddown},
    {"TEXT", kText},
    {"DATE", kDate},
    {"CONCAT", kConcat},
    {"CONCATENATE", kConcatenate},
    {"TEXTJOIN", kTextjoin},
    {"LEFT", kLeft},
    {"RIGHT", kRight},
    {"MID", kMid},
    {"LEN", kLen},
    {"TRIM", kTrim},
    {"SUMPRODUCT", kSumproduct},
};

}  // namespace

std::optional<std::string_view> describe(std::string_view function, std::string_view param) {
  std::span<const Entry> entries;
  for (const Help& h : kHelp)
    if (core::ascii_iequals(function, h.function)) entries = h.entries;
  const std::string_view key = stem(param);
  for (const Entry& e : entries)
    if (e.param == key) return e.sentence;
  return std::nullopt;
}

}  // namespace tabrix::functions::params
