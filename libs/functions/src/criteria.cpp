#include "tabrix/functions/criteria.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/core/text_case.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::functions::criteria {

using core::Ordering;
using core::Value;

namespace {

// The first code point of the character's lower-case mapping, so that every character
// stays one character and token and text positions line up.
char32_t lower_one(char32_t c) noexcept {
  if (c < 0x80) return static_cast<char32_t>(core::ascii_lower(static_cast<char>(c)));
  return core::lower_case(c).first;
}

// The lower-cased characters of a text, on the stack for the short texts that make up
// nearly every cell: one allocation per tested cell would dominate a criteria scan.
class LowerText {
 public:
  explicit LowerText(std::string_view s) {
    char32_t* out = small_.data();
    // A character takes at least one byte, so the byte count bounds the character count.
    if (s.size() > small_.size()) {
      big_.resize(s.size());
      out = big_.data();
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
      const core::Utf8Char c = core::utf8_decode_lenient(s, i);
      out[n++] = lower_one(c.code);
      i += c.length;
    }
    chars_ = std::span<const char32_t>(out, n);
  }
  LowerText(const LowerText&) = delete;
  LowerText& operator=(const LowerText&) = delete;

  std::span<const char32_t> chars() const noexcept { return chars_; }

 private:
  std::array<char32_t, 128> small_;
  std::vector<char32_t> big_;
  std::span<const char32_t> chars_;
};

// A criterion text's length as the 255-unit limit counts it: characters beyond the Basic
// Multilingual Plane are two UTF-16 units.
std::size_t utf16_units(std::string_view s) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(s, i);
    n += c.code > 0xFFFF ? 2 : 1;
    i += c.length;
  }
  return n;
}

// The operator at the front of a criterion text and the text after it.
struct Split {
  Op op;
  std::string_view rest;
};

Split split_operator(std::string_view t) noexcept {
  if (t.size() >= 2) {
    const std::string_view two = t.substr(0, 2);
    if (two == ">=") return {Op::Ge, t.substr(2)};
    if (two == "<=") return {Op::Le, t.substr(2)};
    if (two == "<>") return {Op::Ne, t.substr(2)};
  }
  if (!t.empty()) {
    if (t[0] == '<') return {Op::Lt, t.substr(1)};
    if (t[0] == '=') return {Op::Eq, t.substr(1)};
    if (t[0] == '>') return {Op::Gt, t.substr(1)};
  }
  return {Op::Eq, t};
}

bool apply(Op op, Ordering o) noexcept {
  switch (op) {
    case Op::Eq:
      return o == Ordering::Equal;
    case Op::Ne:
      return o != Ordering::Equal;
    case Op::Lt:
      return o == Ordering::Less;
    case Op::Le:
      return o != Ordering::Greater;
    case Op::Gt:
      return o == Ordering::Greater;
    case Op::Ge:
      return o != Ordering::Less;
  }
  return false;
}

template <class T>
Ordering order(T a, T b) noexcept {
  return a < b ? Ordering::Less : (b < a ? Ordering::Greater : Ordering::Equal);
}

// The array rule: an array stands for its first element. Arrays are never empty, but an
// empty one would stand for the empty value.
const Value& first_element(const Value& v) noexcept {
  static const Value kEmpty;
  if (!v.is_array()) return v;
  const auto& data = v.as_array().data();
  return data.empty() ? kEmpty : data.front();
}

// The criteria readers repeat the rule while the element is itself an array.
const Value& innermost(const Value& v) noexcept {
  const Value* x = &v;
  while (x->is_array()) {
    const Value& e = first_element(*x);
    if (&e == x) break;
    x = &e;
  }
  return *x;
}

bool is_order_op(Op op) noexcept {
  return op != Op::Eq && op != Op::Ne;
}

}  // namespace

// ---- reading ---------------------------------------------------------------------------

Criterion Criterion::parse_text(std::string_view text) {
  Criterion c;
  if (text.empty()) {
    c.empty_criterion = true;
    return c;
  }
  const Split s = split_operator(text);
  c.op = s.op;
  if (s.rest.empty()) return c;  // an operator alone compares with the blank
  // Typed dates become 1900-system serials whatever the workbook's date system: the
  // criterion is read before any cell is seen.
  if (const auto n = core::parse_numeric(core::trim_white_space(s.rest), core::DateSystem::D1900)) {
    c.operand = n->value;
  } else if (core::ascii_iequals(s.rest, "TRUE")) {
    c.operand = true;
  } else if (core::ascii_iequals(s.rest, "FALSE")) {
    c.operand = false;
  } else if (const auto e = core::parse_error(s.rest)) {
    c.operand = *e;
  } else {
    Text t{std::string(s.rest), {}};
    // Only "=" and "<>" match by pattern; the order operators compare the plain text.
    if (!is_order_op(c.op)) t.tokens = tokenize(t.text);
    c.operand = std::move(t);
  }
  return c;
}

namespace {

// The reading of an argument that is not a text; nothing for a text.
std::optional<Criterion> non_text_criterion(const Value& v) {
  Criterion c;
  switch (v.kind()) {
    case Value::Kind::Empty:
      // A reference to an empty criteria cell selects zeros, not blanks.
      c.operand = 0.0;
      return c;
    case Value::Kind::Number:
      c.operand = v.as_number();
      return c;
    case Value::Kind::Bool:
      c.operand = v.as_bool();
      return c;
    case Value::Kind::Error:
      c.operand = v.as_error();
      return c;
    case Value::Kind::Text:
    case Value::Kind::Array:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::expected<Criterion, CellError> Criterion::parse_arg(const Value& v) {
  const Value& x = innermost(v);
  if (auto c = non_text_criterion(x)) return std::move(*c);
  const std::string_view t = x.as_text();
  if (utf16_units(t) > kMaxCriterionUnits) return std::unexpected(CellError::Value);
  return parse_text(t);
}

Criterion Criterion::parse_arg_truncated(const Value& v) {
  const Value& x = innermost(v);
  if (auto c = non_text_criterion(x)) return std::move(*c);
  const std::string_view t = x.as_text();
  std::size_t units = 0;
  std::size_t bytes = 0;
  while (bytes < t.size()) {
    const core::Utf8Char ch = core::utf8_decode_lenient(t, bytes);
    const std::size_t w = ch.code > 0xFFFF ? 2 : 1;
    if (units + w > kMaxCriterionUnits) break;
    units += w;
    bytes += ch.length;
  }
  const std::string_view prefix = t.substr(0, bytes);
  if (bytes == t.size() || units == kMaxCriterionUnits) return parse_text(prefix);
  // The cut fell inside a two-unit character: the kept text is unfinished, so nothing
  // equals it, but it still orders texts.
  const Split s = split_operator(prefix);
  Criterion c;
  c.op = s.op;
  c.operand = Unfinished{std::string(s.rest)};
  return c;
}

// ---- matching --------------------------------------------------------------------------

bool Criterion::matches(const Value& value) const {
  const Value& v = first_element(value);
  if (empty_criterion) return v.is_empty() || (v.is_text() && v.as_text().empty());

  if (const double* n = std::get_if<double>(&operand)) {
    if (v.is_number()) return apply(op, core::compare_numbers(v.as_number(), *n));
    if (v.is_text()) {
      if (is_order_op(op)) return false;
      const auto p = core::parse_number_text(v.as_text());
      if (!p) return op == Op::Ne;
      return apply(op, core::compare_numbers(*p, *n));
    }
    return op == Op::Ne;
  }
  if (const Text* s = std::get_if<Text>(&operand)) {
    if (!v.is_text()) return op == Op::Ne;
    if (is_order_op(op)) return apply(op, core::compare_text(v.as_text(), s->text));
    const LowerText chars(v.as_text());
    std::uint64_t budget = kStepBudget;
    const bool m = match_from(s->tokens, chars.chars(), true, budget);
    return op == Op::Eq ? m : !m;
  }
  if (const bool* b = std::get_if<bool>(&operand)) {
    if (!v.is_bool()) return op == Op::Ne;
    return apply(op, order<int>(v.as_bool(), *b));
  }
  if (const CellError* e = std::get_if<CellError>(&operand)) {
    if (!v.is_error()) return op == Op::Ne;
    return apply(op, order(core::error_order(v.as_error()), core::error_order(*e)));
  }
  if (const Unfinished* u = std::get_if<Unfinished>(&operand)) {
    switch (op) {
      case Op::Eq:
        return false;
      case Op::Ne:
        return true;
      case Op::Lt:
      case Op::Le:
        return v.is_text() && core::compare_text(v.as_text(), u->text) != Ordering::Greater;
      case Op::Gt:
      case Op::Ge:
        return v.is_text() && core::compare_text(v.as_text(), u->text) == Ordering::Greater;
    }
    return false;
  }
  // Blank operand: an operator alone.
  switch (op) {
    case Op::Eq:
      return v.is_empty();
    case Op::Ne:
      return !v.is_empty();
    default:
      // Every text of one character or more is greater than the blank.
      return v.is_text() && !v.as_text().empty() && apply(op, Ordering::Greater);
  }
}

// ---- wildcards -------------------------------------------------------------------------

std::vector<Token> tokenize(std::string_view pattern) {
  std::vector<Token> out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(pattern, i);
    i += c.length;
    if (c.code == U'*') {
      out.push_back({Token::Kind::AnyRun, 0});
    } else if (c.code == U'?') {
      out.push_back({Token::Kind::AnyOne, 0});
    } else if (c.code == U'~' && i < pattern.size()) {
      const core::Utf8Char next = core::utf8_decode_lenient(pattern, i);
      i += next.length;
      out.push_back({Token::Kind::Literal, lower_one(next.code)});
    } else {
      // Any other character, and a trailing "~", stands for itself.
      out.push_back({Token::Kind::Literal, lower_one(c.code)});
    }
  }
  return out;
}

std::vector<char32_t> lower_chars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, i);
    out.push_back(lower_one(c.code));
    i += c.length;
  }
  return out;
}

namespace {

using Kind = Token::Kind;
// A stretch of tokens between stars: literals and any-one tokens only.
using Run = std::span<const Token>;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Runs up to this long are searched position by position: with the first literal as a
// filter that is cheaper than setting up a bit-parallel search.
constexpr std::size_t kShortRun = 8;
// Runs up to this long are searched bit-parallel (every criterion fits); longer ones,
// which only lookup values and search texts can give, position by position.
constexpr std::size_t kMaxBitRun = 256;
constexpr std::size_t kBitWords = kMaxBitRun / 64;

// Takes n steps from the budget, or empties it and says no.
bool take(std::uint64_t& budget, std::uint64_t n) noexcept {
  if (budget < n) {
    budget = 0;
    return false;
  }
  budget -= n;
  return true;
}

// Whether the run matches the characters from `at` on; the caller leaves room for it.
bool run_at(Run run, const char32_t* at) noexcept {
  for (std::size_t i = 0; i < run.size(); ++i)
    if (run[i].kind != Kind::AnyOne && run[i].ch != at[i]) return false;
  return true;
}

// The leftmost place at or after `from` where the run matches, position by position.
std::size_t find_by_position(Run run, std::span<const char32_t> chars, std::size_t from,
                             std::uint64_t& budget) noexcept {
  const std::size_t m = run.size();
  if (chars.size() - from < m) return kNone;
  std::size_t j = 0;
  while (j < m && run[j].kind == Kind::AnyOne) ++j;
  for (std::size_t s = from, last = chars.size() - m; s <= last; ++s) {
    if (!take(budget, 1)) return kNone;
    if (j < m && chars[s + j] != run[j].ch) continue;
    if (!take(budget, m)) return kNone;
    if (run_at(run, chars.data() + s)) return s;
  }
  return kNone;
}

// The shift-and search: one bit per token of the run, so a character is read once
// whatever the run holds, any-one tokens included.
class BitRun {
 public:
  explicit BitRun(Run run) : m_(run.size()), words_((run.size() + 63) / 64) {
    // Class 0 stands for every character the run does not name.
    ascii_.fill(0);
    std::uint16_t classes = 1;
    for (const Token& k : run) {
      if (k.kind != Kind::Literal) continue;
      if (k.ch >= 128) {
        wide_[wide_count_++] = {k.ch, 0};
      } else if (ascii_[k.ch] == 0) {
        ascii_[k.ch] = classes++;
      }
    }
    const auto wide_end = wide_.begin() + static_cast<std::ptrdiff_t>(wide_count_);
    std::sort(wide_.begin(), wide_end);
    wide_count_ = static_cast<std::size_t>(
        std::unique(wide_.begin(), wide_end, [](auto a, auto b) { return a.first == b.first; }) -
        wide_.begin());
    for (std::size_t i = 0; i < wide_count_; ++i) wide_[i].second = classes++;

    std::fill_n(masks_.begin(), classes * words_, std::uint64_t{0});
    for (std::size_t i = 0; i < m_; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      if (run[i].kind == Kind::AnyOne) {
        for (std::size_t c = 0; c < classes; ++c) masks_[c * words_ + i / 64] |= bit;
      } else {
        masks_[class_index(run[i].ch) * words_ + i / 64] |= bit;
      }
    }
  }

  std::size_t find(std::span<const char32_t> chars, std::size_t from,
                   std::uint64_t& budget) const noexcept {
    std::array<std::uint64_t, kBitWords> state{};
    const std::size_t top_word = (m_ - 1) / 64;
    const std::uint64_t top_bit = std::uint64_t{1} << ((m_ - 1) % 64);
    for (std::size_t t = from; t < chars.size(); ++t) {
      if (!take(budget, words_)) return kNone;
      const std::uint64_t* mask = masks_.data() + class_index(chars[t]) * words_;
      std::uint64_t carry = 1;
      for (std::size_t w = 0; w < words_; ++w) {
        const std::uint64_t next = (state[w] << 1) | carry;
        carry = state[w] >> 63;
        state[w] = next & mask[w];
      }
      if (state[top_word] & top_bit) return t + 1 - m_;
    }
    return kNone;
  }

 private:
  std::size_t class_index(char32_t c) const noexcept {
    if (c < 128) return ascii_[c];
    const auto end = wide_.begin() + static_cast<std::ptrdiff_t>(wide_count_);
    const auto it = std::lower_bound(wide_.begin(), end, std::pair<char32_t, std::uint16_t>{c, 0});
    return it != end && it->first == c ? it->second : 0;
  }

  std::size_t m_;
  std::size_t words_;
  std::array<std::uint16_t, 128> ascii_;
  std::array<std::pair<char32_t, std::uint16_t>, kMaxBitRun> wide_;
  std::size_t wide_count_ = 0;
  std::array<std::uint64_t, (kMaxBitRun + 1) * kBitWords> masks_;
};

// Knuth-Morris-Pratt for long runs of literals only: linear in the text however the run
// repeats itself.
std::size_t find_literals(Run run, std::span<const char32_t> chars, std::size_t from,
                          std::uint64_t& budget) {
  const std::size_t m = run.size();
  if (!take(budget, m)) return kNone;
  // fail[i]: the length of the longest proper border of the run's first i + 1 literals.
  std::vector<std::size_t> fail(m, 0);
  for (std::size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && run[i].ch != run[k].ch) k = fail[k - 1];
    if (run[i].ch == run[k].ch) ++k;
    fail[i] = k;
  }
  for (std::size_t t = from, k = 0; t < chars.size(); ++t) {
    if (!take(budget, 1)) return kNone;
    while (k > 0 && chars[t] != run[k].ch) k = fail[k - 1];
    if (chars[t] == run[k].ch) ++k;
    if (k == m) return t + 1 - m;
  }
  return kNone;
}

// The leftmost place at or after `from` (at most the character count) where the run
// matches; kNone when there is none or the budget runs out. Every run of literals and
// every run a criterion can hold costs about the length of the text searched; only a long
// run with any-one tokens in it (from a lookup value or a search text) is searched position
// by position, within the budget.
std::size_t find_run(Run run, std::span<const char32_t> chars, std::size_t from,
                     std::uint64_t& budget) {
  const std::size_t m = run.size();
  if (m == 0) return from;
  if (chars.size() - from < m) return kNone;
  if (m <= kShortRun) return find_by_position(run, chars, from, budget);
  if (m <= kMaxBitRun) {
    if (!take(budget, m)) return kNone;
    return BitRun(run).find(chars, from, budget);
  }
  const bool literals =
      std::all_of(run.begin(), run.end(), [](const Token& k) { return k.kind == Kind::Literal; });
  if (literals) return find_literals(run, chars, from, budget);
  return find_by_position(run, chars, from, budget);
}

// The run at the front of the tokens, up to the first star (or the end).
Run leading_run(std::span<const Token> tokens) noexcept {
  std::size_t p = 0;
  while (p < tokens.size() && tokens[p].kind != Kind::AnyRun) ++p;
  return tokens.first(p);
}

// A pattern is runs between stars. Placing each run between the first and the last star at
// its leftmost place leaves the most room for the rest, so no choice is ever taken back:
// one substring search per run, and a text is read about once whatever the pattern.
bool match_runs(std::span<const Token> tokens, std::span<const char32_t> chars, bool whole,
                std::uint64_t& budget) {
  if (!take(budget, 1)) return false;
  const std::size_t nc = chars.size();
  const Run head = leading_run(tokens);
  if (head.size() > nc || (whole && head.size() == tokens.size() && head.size() != nc))
    return false;
  if (!take(budget, head.size()) || !run_at(head, chars.data())) return false;
  if (head.size() == tokens.size()) return true;

  std::size_t after_last_star = tokens.size();
  while (tokens[after_last_star - 1].kind != Kind::AnyRun) --after_last_star;
  std::size_t t = head.size();
  for (std::size_t i = head.size(); i < after_last_star;) {
    if (tokens[i].kind == Kind::AnyRun) {
      ++i;
      continue;
    }
    const Run run = leading_run(tokens.subspan(i));
    const std::size_t at = find_run(run, chars, t, budget);
    if (at == kNone) return false;
    t = at + run.size();
    i += run.size();
  }
  const Run tail = tokens.subspan(after_last_star);
  if (!whole) return find_run(tail, chars, t, budget) != kNone;
  // The run after the last star must end the text.
  if (nc - t < tail.size() || !take(budget, tail.size())) return false;
  return run_at(tail, chars.data() + (nc - tail.size()));
}

}  // namespace

bool match_from(std::span<const Token> tokens, std::span<const char32_t> chars, bool whole,
                std::uint64_t& budget) {
  return match_runs(tokens, chars, whole, budget);
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  const std::vector<Token> tokens = tokenize(pattern);
  const LowerText chars(text);
  std::uint64_t budget = kStepBudget;
  return match_runs(tokens, chars.chars(), true, budget);
}

std::optional<std::size_t> wildcard_find(std::string_view pattern, std::string_view text,
                                         std::size_t start) {
  const std::vector<Token> all = tokenize(pattern);
  const std::vector<char32_t> chars = lower_chars(text);
  const std::size_t nc = chars.size();
  std::uint64_t budget = kStepBudget;

  // Leading stars match nothing: the position found is where the rest begins.
  std::size_t lead = 0;
  while (lead < all.size() && all[lead].kind == Kind::AnyRun) ++lead;
  const std::span<const Token> rest = std::span<const Token>(all).subspan(lead);
  if (rest.empty()) {
    if (start <= nc) return start;
    return std::nullopt;
  }
  if (start >= nc) return std::nullopt;

  // The first run's leftmost place is the only start to try: from a later one the rest of
  // the pattern has less text to match in.
  const Run head = leading_run(rest);
  const std::size_t s = find_run(head, chars, start, budget);
  if (s == kNone) return std::nullopt;
  if (head.size() == rest.size()) return s;
  const std::span<const char32_t> cs(chars);
  if (match_runs(rest.subspan(head.size()), cs.subspan(s + head.size()), false, budget)) return s;
  return std::nullopt;
}

bool has_wildcards(std::string_view text) {
  // Without a "~" every "*" and "?" is a wildcard token; with one, an escaped wildcard
  // still makes the text a pattern.
  return text.find_first_of("*?~") != std::string_view::npos;
}

bool lookup_equal(const Value& lookup, const Value& candidate, bool wildcard) {
  const Value& a = first_element(lookup);
  const Value& b = first_element(candidate);
  switch (a.kind()) {
    case Value::Kind::Number:
      // Lookups compare exact values: 0.1 + 0.2 is not 0.3 here.
      return b.is_number() && a.as_number() == b.as_number();
    case Value::Kind::Text:
      if (!b.is_text()) return false;
      if (wildcard) return wildcard_match(a.as_text(), b.as_text());
      return core::compare_text(a.as_text(), b.as_text()) == Ordering::Equal;
    case Value::Kind::Bool:
      return b.is_bool() && a.as_bool() == b.as_bool();
    case Value::Kind::Error:
      return b.is_error() && a.as_error() == b.as_error();
    case Value::Kind::Empty:
      return b.is_empty();
    case Value::Kind::Array:
      break;
  }
  return false;
}

}  // namespace tabrix::functions::criteria
