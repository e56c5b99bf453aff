#include "tabrix/numfmt/code.hpp"

#include <charconv>
#include <cstddef>
#include <utility>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::numfmt {

using core::ascii_istarts_with;
using core::ascii_lower;
using core::is_ascii_digit;
using core::trim_white_space;
using core::utf8_decode_lenient;

namespace {

// The eleven symbols that mark a section as currency. U+00A4 (the generic currency sign) is
// deliberately not one of them.
constexpr bool is_currency_symbol(char32_t c) noexcept {
  switch (c) {
    case U'$':
    case U'\u00A2':
    case U'\u00A3':
    case U'\u00A5':
    case U'\u0E3F':
    case U'\u20A9':
    case U'\u20AA':
    case U'\u20AB':
    case U'\u20AC':
    case U'\u20B9':
    case U'\u20BD':
      return true;
    default:
      return false;
  }
}

bool holds_currency_symbol(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const auto ch = utf8_decode_lenient(s, i);
    if (is_currency_symbol(ch.code)) return true;
    i += ch.length;
  }
  return false;
}

// Unsigned decimal with an optional leading "+", digits only, at most 255.
std::optional<unsigned> read_small_unsigned(std::string_view s) noexcept {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned v = 0;
  for (char c : s) {
    if (!is_ascii_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > 255) return std::nullopt;
  }
  return v;
}

// A decimal floating-point number: optional sign, digits with an optional fraction (at least
// one digit in all), optional exponent. Nothing else: no "inf", no "nan", no hexadecimal.
// Only finite results count; a number too small to represent reads as zero.
std::optional<double> read_decimal(std::string_view s) noexcept {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  std::size_t i = 0;
  std::size_t int_digits = 0;
  std::size_t lead_zeros = 0;  // zeros before the first non-zero digit
  bool nonzero = false;
  std::size_t mantissa_digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) {
    if (s[i] != '0') nonzero = true;
    if (nonzero) ++int_digits;
    ++mantissa_digits, ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) {
      if (!nonzero) {
        if (s[i] == '0') {
          ++lead_zeros;
        } else {
          nonzero = true;
        }
      }
      ++mantissa_digits, ++i;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  long exp10 = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    if (i >= s.size()) return std::nullopt;
    while (i < s.size() && is_ascii_digit(s[i])) {
      if (exp10 < 100000) exp10 = exp10 * 10 + (s[i] - '0');
      ++i;
    }
    if (exp_negative) exp10 = -exp10;
  }
  if (i != s.size()) return std::nullopt;
  if (!nonzero) return negative ? -0.0 : 0.0;
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // The decimal weight of the first significant digit tells overflow from underflow.
    const long weight = int_digits > 0 ? static_cast<long>(int_digits) - 1 + exp10
                                       : -static_cast<long>(lead_zeros) - 1 + exp10;
    if (weight > 0) return std::nullopt;
    return negative ? -0.0 : 0.0;
  }
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (!(v - v == 0)) return std::nullopt;
  return negative ? -v : v;
}

// What a bracket says about its section; anything it does not recognise is ignored.
void read_bracket(std::string_view content, Raw& raw) {
  std::string key(trim_white_space(content));
  for (char& c : key) c = ascii_lower(c);
  const std::string_view k = key;

  static constexpr std::pair<std::string_view, FmtColor::Kind> kNames[] = {
      {"black", FmtColor::Black}, {"blue", FmtColor::Blue},       {"cyan", FmtColor::Cyan},
      {"green", FmtColor::Green}, {"magenta", FmtColor::Magenta}, {"red", FmtColor::Red},
      {"white", FmtColor::White}, {"yellow", FmtColor::Yellow},
  };
  for (const auto& [name, kind] : kNames) {
    if (k == name) {
      raw.color = FmtColor::named(kind);
      return;
    }
  }

  if (k.starts_with("color")) {
    if (const auto n = read_small_unsigned(trim_white_space(k.substr(5)))) {
      if (*n >= 1 && *n <= 56) {
        raw.color = FmtColor::indexed(static_cast<std::uint8_t>(*n));
        return;
      }
    }
  }

  if (!k.empty() && (k[0] == '=' || k[0] == '<' || k[0] == '>')) {
    CondOp op;
    std::size_t op_len = 2;
    if (k.starts_with("<=")) {
      op = CondOp::Le;
    } else if (k.starts_with(">=")) {
      op = CondOp::Ge;
    } else if (k.starts_with("<>")) {
      op = CondOp::Ne;
    } else {
      op_len = 1;
      op = k[0] == '=' ? CondOp::Eq : k[0] == '<' ? CondOp::Lt : CondOp::Gt;
    }
    if (const auto v = read_decimal(trim_white_space(k.substr(op_len)))) {
      raw.condition = Condition{op, *v};
    }
    return;
  }

  if (!content.empty() && content.front() == '$') {
    std::string_view symbol = content.substr(1);
    symbol = symbol.substr(0, symbol.find('-'));
    if (!symbol.empty()) {
      push_lit(raw.tokens, symbol);
      raw.currency = true;
    }
    return;
  }

  if (!k.empty() && (k[0] == 'h' || k[0] == 'm' || k[0] == 's') &&
      k.find_first_not_of(k[0]) == std::string_view::npos) {
    const auto kind = k[0] == 'h'   ? DateField::ElapsedHours
                      : k[0] == 'm' ? DateField::ElapsedMinutes
                                    : DateField::ElapsedSeconds;
    const auto count = static_cast<std::uint8_t>(k.size() > 255 ? 255 : k.size());
    raw.tokens.push_back(Tok::date_part(DateField::counted(kind, count)));
  }
}

bool is_digit_char_of(const Tok& t, char c) noexcept {
  return t.kind == Tok::Digit && t.digit == c;
}

// Appends a token, merging literals.
void emit(std::vector<Tok>& out, Tok&& t) {
  if (t.kind == Tok::Literal) {
    push_lit(out, t.text);
  } else {
    out.push_back(std::move(t));
  }
}

void as_literal(Tok& t) {
  if (t.kind != Tok::Literal) t = Tok::literal(t.literal_text());
}

void analyze_date(std::vector<Tok>& toks, Section& s) {
  // A one- or two-letter m is a minute when an hour stands before it or a second after it
  // (only date parts count as neighbours, whatever stands between).
  std::vector<std::size_t> next_part(toks.size() + 1, toks.size());
  for (std::size_t i = toks.size(); i-- > 0;) {
    next_part[i] = toks[i].kind == Tok::DatePart ? i : next_part[i + 1];
  }
  const DateField* before = nullptr;
  for (std::size_t i = 0; i < toks.size(); ++i) {
    if (toks[i].kind != Tok::DatePart) continue;
    DateField& f = toks[i].field;
    if (f.kind == DateField::Month && f.count <= 2) {
      const std::size_t a = next_part[i + 1];
      const bool hour_before =
          before && (before->kind == DateField::Hour || before->kind == DateField::ElapsedHours);
      const bool second_after =
          a < toks.size() && (toks[a].field.kind == DateField::Second ||
                              toks[a].field.kind == DateField::ElapsedSeconds);
      if (hour_before || second_after) f.kind = DateField::Minute;
    }
    before = &f;
  }

  for (std::size_t i = 0; i < toks.size(); ++i) {
    Tok& t = toks[i];
    if (t.kind == Tok::Point && i + 1 < toks.size() && is_digit_char_of(toks[i + 1], '0')) {
      std::size_t zeros = 0;
      while (i + 1 < toks.size() && is_digit_char_of(toks[i + 1], '0')) ++zeros, ++i;
      s.tokens.push_back(Tok::date_part(DateField::counted(
          DateField::SubSecond, static_cast<std::uint8_t>(zeros > 255 ? 255 : zeros))));
      continue;
    }
    if (t.kind != Tok::DatePart && t.kind != Tok::Fill) as_literal(t);
    emit(s.tokens, std::move(t));
  }
}

void analyze_number(std::vector<Tok>& toks, Section& s) {
  const std::size_t n = toks.size();
  constexpr std::size_t none = static_cast<std::size_t>(-1);

  // digit_follows[i]: the first token after i that is not a comma is a digit.
  std::vector<bool> digit_follows(n, false);
  {
    bool next_is_digit = false;
    for (std::size_t i = n; i-- > 0;) {
      digit_follows[i] = next_is_digit;
      if (toks[i].kind != Tok::Comma) next_is_digit = toks[i].kind == Tok::Digit;
    }
  }
  std::size_t first_digit = none;
  std::size_t last_exponent = none;
  for (std::size_t i = 0; i < n; ++i) {
    if (toks[i].kind == Tok::Digit && first_digit == none) first_digit = i;
    if (toks[i].kind == Tok::Exponent) last_exponent = i;
  }
  const bool scientific =
      first_digit != none && last_exponent != none && last_exponent > first_digit;

  bool seen_digit = false;
  bool seen_point = false;
  bool in_exponent = false;
  // A removed token becomes an empty literal, which the final merge drops.
  const auto remove = [](Tok& t) { t = Tok::literal({}); };

  for (std::size_t i = 0; i < n; ++i) {
    Tok& t = toks[i];
    switch (t.kind) {
      case Tok::Percent:
        ++s.percents;
        break;
      case Tok::Digit:
        seen_digit = true;
        break;
      case Tok::Point:
        if (seen_point || in_exponent) {
          as_literal(t);
        } else {
          seen_point = true;
        }
        break;
      case Tok::Comma:
        if (seen_digit && digit_follows[i] && !seen_point && !in_exponent) {
          s.thousands = true;
          remove(t);
        } else if (seen_digit && scientific) {
          remove(t);
        } else if (seen_digit && !digit_follows[i]) {
          ++s.scale_commas;
          remove(t);
        } else {
          as_literal(t);
        }
        break;
      case Tok::Exponent:
        if (seen_digit && !in_exponent) {
          s.exponent = true;
          in_exponent = true;
        } else {
          as_literal(t);
        }
        break;
      case Tok::Slash: {
        bool numerator_follows = false;
        if (i + 1 < n && toks[i + 1].kind == Tok::Denominator) {
          numerator_follows = true;
        } else {
          for (std::size_t j = i + 1; j < n; ++j) {
            if (toks[j].kind == Tok::Literal) continue;
            numerator_follows = toks[j].kind == Tok::Digit;
            break;
          }
        }
        const bool exponent_later = last_exponent != none && last_exponent > i;
        if (!in_exponent && !s.fraction && seen_digit && numerator_follows && !seen_point &&
            !exponent_later) {
          s.fraction = true;
          seen_point = false;
          in_exponent = false;
        } else {
          as_literal(t);
        }
        break;
      }
      case Tok::Denominator:
        if (i == 0 || toks[i - 1].kind != Tok::Slash) as_literal(t);
        break;
      default:  // Literal, Fill, TextAt stay
        break;
    }
  }
  for (Tok& t : toks) {
    if (s.fraction && t.kind == Tok::Point) as_literal(t);
    emit(s.tokens, std::move(t));
  }
}

}  // namespace

std::string_view Tok::literal_text() const noexcept {
  switch (kind) {
    case Literal:
    case Denominator:
      return text;
    case Digit:
      return std::string_view(&digit, 1);
    case Point:
      return ".";
    case Comma:
      return ",";
    case Percent:
      return "%";
    case Exponent:
      return upper ? (plus ? "E+" : "E-") : (plus ? "e+" : "e-");
    case Slash:
      return "/";
    case Fill:
    case TextAt:
    case General:
    case DatePart:
      break;
  }
  return {};
}

bool operator==(const Tok& x, const Tok& y) noexcept {
  if (x.kind != y.kind) return false;
  switch (x.kind) {
    case Tok::Literal:
    case Tok::Denominator:
      return x.text == y.text;
    case Tok::Digit:
      return x.digit == y.digit;
    case Tok::Fill:
      return x.fill == y.fill;
    case Tok::Exponent:
      return x.upper == y.upper && x.plus == y.plus;
    case Tok::DatePart:
      return x.field == y.field;
    default:
      return true;
  }
}

void push_lit(std::vector<Tok>& tokens, std::string_view text) {
  if (text.empty()) return;
  if (!tokens.empty() && tokens.back().kind == Tok::Literal) {
    tokens.back().text.append(text);
  } else {
    tokens.push_back(Tok::literal(text));
  }
}

Raw tokenize(std::string_view s) {
  Raw raw;
  auto& toks = raw.tokens;
  const std::size_t last_close = s.rfind(']');
  const std::size_t size = s.size();
  // Byte at a position, or NUL past the end (NUL has no rule of its own).
  const auto at = [&](std::size_t i) noexcept { return i < size ? s[i] : '\0'; };

  std::size_t i = 0;
  while (i < size) {
    const auto ch = utf8_decode_lenient(s, i);
    const char c = s[i];
    const std::size_t next = i + ch.length;
    const char n = at(next);
    const std::string_view char_text = s.substr(i, ch.length);

    switch (c) {
      case '"': {
        const std::size_t close = s.find('"', next);
        const std::string_view quoted =
            s.substr(next, close == std::string_view::npos ? std::string_view::npos : close - next);
        push_lit(toks, quoted);
        if (holds_currency_symbol(quoted)) raw.currency = true;
        i = close == std::string_view::npos ? size : close + 1;
        continue;
      }
      case '0':
      case '#':
      case '?':
        toks.push_back(Tok::placeholder(c));
        i = next;
        continue;
      case '.':
        toks.push_back(Tok::of(Tok::Point));
        i = next;
        continue;
      case ',':
        toks.push_back(Tok::of(Tok::Comma));
        i = next;
        continue;
      case '%':
        toks.push_back(Tok::of(Tok::Percent));
        i = next;
        continue;
      case '@':
        toks.push_back(Tok::of(Tok::TextAt));
        i = next;
        continue;
      case '\\':
      case '_':
      case '*': {
        if (next >= size) {  // a final escape, skip or fill marker has nothing to act on
          i = size;
          continue;
        }
        const auto nch = utf8_decode_lenient(s, next);
        if (c == '\\') {
          push_lit(toks, s.substr(next, nch.length));
          if (is_currency_symbol(nch.code)) raw.currency = true;
        } else if (c == '_') {
          push_lit(toks, " ");
        } else {
          toks.push_back(Tok::fill_with(nch.code));
        }
        i = next + nch.length;
        continue;
      }
      case '/': {
        toks.push_back(Tok::of(Tok::Slash));
        i = next;
        if (n >= '1' && n <= '9') {
          std::size_t end = next;
          while (end < size && is_ascii_digit(s[end])) ++end;
          toks.push_back(Tok::denominator(s.substr(next, end - next)));
          i = end;
        }
        continue;
      }
      case '[': {
        if (last_close != std::string_view::npos && last_close > i) {
          const std::size_t close = s.find(']', next);
          read_bracket(s.substr(next, close - next), raw);
          i = close + 1;
        } else {
          push_lit(toks, "[");
          i = next;
        }
        continue;
      }
      default:
        break;
    }

    const char lc = ascii_lower(c);
    if (lc == 'e' && (n == '+' || n == '-')) {
      toks.push_back(Tok::exponent(c == 'E', n == '+'));
      i = next + 1;
      continue;
    }
    if (lc == 'g' && ascii_istarts_with(s.substr(i + 1), "eneral")) {
      toks.push_back(Tok::of(Tok::General));
      i += 7;
      continue;
    }
    if (lc == 'a') {
      const char n2 = at(next + 1);
      if (n == '/' && ascii_lower(n2) == 'p') {
        toks.push_back(Tok::date_part(DateField::ap(c, n2)));
        i = next + 2;
        continue;
      }
      if (ascii_lower(n) == 'm' && n2 == '/' && ascii_lower(at(next + 2)) == 'p' &&
          ascii_lower(at(next + 3)) == 'm') {
        toks.push_back(Tok::date_part(DateField::am_pm()));
        i = next + 4;
        continue;
      }
      push_lit(toks, char_text);
      i = next;
      continue;
    }
    if (lc == 'y' || lc == 'e' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      std::size_t end = i;
      while (end < size && ascii_lower(s[end]) == lc) ++end;
      const std::size_t run = end - i;
      const auto count = static_cast<std::uint8_t>(run > 255 ? 255 : run);
      DateField::Kind kind = DateField::Year;
      switch (lc) {
        case 'm':
          kind = DateField::Month;
          break;
        case 'd':
          kind = DateField::Day;
          break;
        case 'h':
          kind = DateField::Hour;
          break;
        case 's':
          kind = DateField::Second;
          break;
        default:
          break;
      }
      // e is the year in full, however many letters were written.
      toks.push_back(Tok::date_part(DateField::counted(kind, lc == 'e' ? 4 : count)));
      i = end;
      continue;
    }

    if (c == '$' || is_currency_symbol(ch.code)) raw.currency = true;
    push_lit(toks, char_text);
    i = next;
  }
  return raw;
}

Section analyze(Raw raw) {
  Section s;
  s.condition = raw.condition;
  s.color = raw.color;
  s.currency = raw.currency;

  bool any_date = false, any_general = false, any_digit = false;
  for (const Tok& t : raw.tokens) {
    switch (t.kind) {
      case Tok::DatePart:
        any_date = true;
        break;
      case Tok::General:
        any_general = true;
        break;
      case Tok::Digit:
        any_digit = true;
        break;
      case Tok::TextAt:
        s.has_at = true;
        break;
      case Tok::Fill:
        s.has_fill = true;
        break;
      default:
        break;
    }
  }
  s.kind = any_date      ? SectionKind::DateTime
           : any_general ? SectionKind::General
           : any_digit   ? SectionKind::Number
           : s.has_at    ? SectionKind::Text
                         : SectionKind::Number;

  auto& toks = raw.tokens;
  s.tokens.reserve(toks.size());
  switch (s.kind) {
    case SectionKind::DateTime:
      analyze_date(toks, s);
      break;
    case SectionKind::Number:
      s.has_digits = any_digit;
      analyze_number(toks, s);
      break;
    case SectionKind::General:
    case SectionKind::Text: {
      const Tok::Kind keep = s.kind == SectionKind::General ? Tok::General : Tok::TextAt;
      for (Tok& t : toks) {
        if (t.kind != keep && t.kind != Tok::Fill) as_literal(t);
        emit(s.tokens, std::move(t));
      }
      break;
    }
  }
  s.tokens.shrink_to_fit();
  return s;
}

std::vector<Section> parse_sections(std::string_view code) {
  std::string texts[4];
  std::size_t count = 1;
  const std::size_t last_close = code.rfind(']');
  bool in_quotes = false;
  bool escaped = false;

  for (std::size_t i = 0; i < code.size();) {
    const std::size_t len = utf8_decode_lenient(code, i).length;
    const char c = code[i];
    std::string& cur = texts[count - 1];
    if (escaped) {
      cur.append(code.substr(i, len));
      escaped = false;
    } else if (c == '"') {
      cur.push_back(c);
      in_quotes = !in_quotes;
    } else if (c == '\\' || c == '*' || c == '_') {
      // The next character is taken as written, so an escaped or fill character may be a
      // semicolon without splitting the code.
      cur.push_back(c);
      if (!in_quotes) escaped = true;
    } else if (c == ';' && !in_quotes) {
      if (count == 4) break;
      ++count;
    } else if (c == '[' && !in_quotes && last_close != std::string_view::npos && i < last_close) {
      // Bracket contents are copied unexamined: a semicolon or quote there is plain text.
      const std::size_t close = code.find(']', i + 1);
      cur.append(code.substr(i, close + 1 - i));
      i = close + 1;
      continue;
    } else {
      cur.append(code.substr(i, len));
    }
    i += len;
  }

  std::vector<Section> sections;
  sections.reserve(count);
  for (std::size_t k = 0; k < count; ++k) sections.push_back(analyze(tokenize(texts[k])));
  return sections;
}

}  // namespace tabrix::numfmt
