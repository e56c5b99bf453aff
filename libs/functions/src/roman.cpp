// Roman numerals and positional bases.

#include "tabrix/functions/roman.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabrix/core/utf8.hpp"

namespace tabrix::functions::math {

using core::CellError;
using core::Value;

namespace roman_base {

namespace {

constexpr double kTwo53 = 9'007'199'254'740'992.0;
constexpr std::size_t kMaxTextChars = 255;

struct Symbol {
  char letter;
  int value;
};
constexpr std::array<Symbol, 7> kSymbols = {
    {{'I', 1}, {'V', 5}, {'X', 10}, {'L', 50}, {'C', 100}, {'D', 500}, {'M', 1000}}};

// The longest span a subtracted symbol may cover, per form: the first limit for I, X and
// C, the second for V, L and D.
constexpr std::array<std::array<int, 2>, 5> kFormLimits = {
    {{10, 0}, {10, 20}, {100, 20}, {100, 200}, {1000, 200}}};

struct Entry {
  char text[3];
  int value;
};

int symbol_value(char c) noexcept {
  for (const Symbol& s : kSymbols)
    if (s.letter == c) return s.value;
  return 0;
}

bool is_single_value(int v) noexcept {
  for (const Symbol& s : kSymbols)
    if (s.value == v) return true;
  return false;
}

// The numeral of `number` in the form: the single symbols and the subtractive pairs the
// form admits, taken greedily from the largest value.
std::string numeral(int number, int form) {
  // 7 singles and at most 6 · 5 / 2 + 6 pairs: fixed room, no allocation.
  std::array<Entry, 32> table{};
  std::size_t size = 0;
  for (const Symbol& s : kSymbols) table[size++] = Entry{{s.letter, 0, 0}, s.value};
  for (std::size_t a = 0; a + 1 < kSymbols.size(); ++a) {
    const int limit = kFormLimits[form][a % 2];  // I, X, C sit at even places
    for (std::size_t b = a + 1; b < kSymbols.size(); ++b) {
      const int va = kSymbols[a].value, vb = kSymbols[b].value;
      if (vb / va <= limit && !is_single_value(vb - va))
        table[size++] = Entry{{kSymbols[a].letter, kSymbols[b].letter, 0}, vb - va};
    }
  }
  std::sort(table.begin(), table.begin() + size, [](const Entry& l, const Entry& r) {
    if (l.value != r.value) return l.value > r.value;
    return std::string_view(l.text).size() < std::string_view(r.text).size();
  });
  std::string out;
  int remaining = number;
  while (remaining > 0) {
    const Entry* e = table.data();
    while (e->value > remaining) ++e;  // I (1) always fits
    out += e->text;
    remaining -= e->value;
  }
  return out;
}

}  // namespace

util::Outcome roman(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  const double number = std::trunc(*x);
  double form = 0;
  if (args.size() > 1) {
    const Value& v = args[1].value;
    const Value* first = &v;
    if (v.is_array() && !v.as_array().data().empty()) first = &v.as_array().data().front();
    if (first->is_bool()) {
      form = first->as_bool() ? 0 : 4;
    } else {
      auto f = util::num(args, 1);
      if (!f) return std::unexpected(f.error());
      form = std::trunc(*f);
    }
  }
  // Range checks before any integer conversion; NaN fails them.
  if (!(number >= 0 && number <= 3999) || !(form >= 0 && form <= 4))
    return std::unexpected(CellError::Value);
  return Value::text(numeral(static_cast<int>(number), static_cast<int>(form)));
}

util::Outcome arabic(std::span<const Arg> args) {
  auto t = util::text(args, 0);
  if (!t) return std::unexpected(t.error());
  std::string_view s = core::trim_white_space(*t);
  if (core::utf8_char_count(s) > kMaxTextChars) return std::unexpected(CellError::Value);
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  // At most 255 symbols of at most 1000: the sum stays far inside 64 bits.
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const int v = symbol_value(c);
    if (v == 0) return std::unexpected(CellError::Value);
    int next = 0;
    if (i + 1 < s.size()) {
      char d = s[i + 1];
      if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
      next = symbol_value(d);
    }
    sum += next > v ? -v : v;
  }
  const double r = static_cast<double>(sum);
  return Value::number(negative ? -r : r);
}

util::Outcome base(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  auto rx = util::num(args, 1);
  if (!rx) return std::unexpected(rx.error());
  auto ml = util::opt_num(args, 2, 0);
  if (!ml) return std::unexpected(ml.error());
  const double number = std::trunc(*x), radix = std::trunc(*rx), min_length = std::trunc(*ml);
  // Range checks before any integer conversion; NaN fails them.
  if (!(number >= 0 && number < kTwo53) || !(radix >= 2 && radix <= 36) ||
      !(min_length >= 0 && min_length <= 255))
    return std::unexpected(CellError::Num);
  auto n = static_cast<std::uint64_t>(number);
  const auto r = static_cast<std::uint64_t>(radix);
  std::string digits;  // least significant first
  do {
    const auto d = static_cast<char>(n % r);
    digits += d < 10 ? static_cast<char>('0' + d) : static_cast<char>('A' + d - 10);
    n /= r;
  } while (n != 0);
  const auto width = static_cast<std::size_t>(min_length);
  if (digits.size() < width) digits.append(width - digits.size(), '0');
  std::reverse(digits.begin(), digits.end());
  return Value::text(std::move(digits));
}

util::Outcome decimal(std::span<const Arg> args) {
  auto t = util::text(args, 0);
  if (!t) return std::unexpected(t.error());
  auto rx = util::num(args, 1);
  if (!rx) return std::unexpected(rx.error());
  const double radix = std::trunc(*rx);
  if (!(radix >= 2 && radix <= 36)) return std::unexpected(CellError::Num);
  if (core::utf8_char_count(*t) > kMaxTextChars) return std::unexpected(CellError::Num);
  const std::string_view s = core::trim_white_space(*t);
  double value = 0;
  for (char c : s) {
    int d = 99;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'Z') {
      d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'z') {
      d = c - 'a' + 10;
    }
    if (d >= radix) return std::unexpected(CellError::Num);
    value = value * radix + d;
  }
  if (!(value < kTwo53)) return std::unexpected(CellError::Num);
  return Value::number(value);
}

}  // namespace roman_base

Value roman_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(roman_base::roman(args));
}

Value arabic_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(roman_base::arabic(args));
}

Value base_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(roman_base::base(args));
}

Value decimal_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(roman_base::decimal(args));
}

}  // namespace tabrix::functions::math
