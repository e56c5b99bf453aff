// REGEXTEST, REGEXEXTRACT and REGEXREPLACE over RE2.
//
// A lifted call runs once per element with the same pattern, so the last few compiled
// patterns of a thread are kept: compiling is by far the dearest step, and a compiled
// pattern is immutable, so keeping it changes no result.

#include "tabrix/functions/regex.hpp"

#include <re2/re2.h>

#include <array>
#include <memory>

#include "text_common.hpp"
#include "text_fns.hpp"

namespace tabrix::functions::text {

namespace {

constexpr std::size_t kMaxMatches = 1'000'000;

struct Compiled {
  std::unique_ptr<re2::RE2> re;
  int groups = 1;  // group 0 included
};

std::expected<std::shared_ptr<const Compiled>, CellError> compile(std::string_view pattern,
                                                                  bool case_insensitive) {
  struct Entry {
    std::string pattern;
    bool ci = false;
    std::shared_ptr<const Compiled> compiled;  // null: the pattern is refused
    bool used = false;
  };
  thread_local std::array<Entry, 4> cache;
  thread_local std::size_t next = 0;
  for (const Entry& e : cache)
    if (e.used && e.ci == case_insensitive && e.pattern == pattern) {
      if (!e.compiled) return fail(CellError::Value);
      return e.compiled;
    }
  std::shared_ptr<const Compiled> made;
  if (auto prepared = regex::prepare(pattern)) {
    re2::RE2::Options o;
    o.set_log_errors(false);
    o.set_case_sensitive(!case_insensitive);
    o.set_encoding(re2::RE2::Options::EncodingUTF8);
    // RE2 gives two thirds of its budget to the program and the rest to the matching
    // caches (which fall back to a slower linear matcher when full).
    o.set_max_mem(static_cast<int64_t>(regex::kProgramBytes) * 3 / 2);
    auto re = std::make_unique<re2::RE2>(*prepared, o);
    if (re->ok()) {
      auto c = std::make_shared<Compiled>();
      c->groups = re->NumberOfCapturingGroups() + 1;
      c->re = std::move(re);
      made = std::move(c);
    }
  }
  Entry& slot = cache[next];
  next = (next + 1) % cache.size();
  slot = Entry{std::string(pattern), case_insensitive, made, true};
  if (!made) return fail(CellError::Value);
  return made;
}

using Groups = std::vector<re2::StringPiece>;

// Every successive match and its groups; an empty match right where the last one ended is
// skipped. `limit` bounds the count.
template <class F>
void each_match(const Compiled& c, std::string_view text, std::size_t limit, F&& f) {
  Groups g(static_cast<std::size_t>(c.groups));
  std::size_t pos = 0;
  std::optional<std::size_t> last_end;
  std::size_t found = 0;
  while (pos <= text.size() && found < limit) {
    if (!c.re->Match(text, pos, text.size(), re2::RE2::UNANCHORED, g.data(), c.groups)) break;
    const auto s = static_cast<std::size_t>(g[0].data() - text.data());
    const std::size_t e = s + g[0].size();
    if (s == e && last_end && *last_end == e) {
      if (pos >= text.size()) break;
      pos += core::utf8_decode_lenient(text, pos).length;
      continue;
    }
    ++found;
    if (!f(g)) return;
    last_end = e;
    pos = e;
  }
}

std::string_view piece_of(const re2::StringPiece& p) {
  return p.data() ? std::string_view(p.data(), p.size()) : std::string_view();
}

std::expected<bool, CellError> case_option(std::span<const Arg> args, std::size_t i) {
  if (i >= args.size()) return false;
  auto k = int_option(args, i, 0);
  if (!k) return fail(k.error());
  if (*k != 0 && *k != 1) return fail(CellError::Value);
  return *k == 1;
}

// One piece of a replacement template.
struct Piece {
  enum class Kind : std::uint8_t { Literal, Number, Name } kind;
  std::string text;       // literal, or the group name
  std::uint64_t num = 0;  // group number
};

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::vector<Piece> parse_template(std::string_view raw) {
  // "$" and a run of digits become "${digits}", so "$1a" is group 1 then "a".
  std::string norm;
  norm.reserve(raw.size() + 8);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '$' && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '9') {
      std::size_t j = i + 1;
      while (j < raw.size() && raw[j] >= '0' && raw[j] <= '9') ++j;
      norm.append("${").append(raw.substr(i + 1, j - i - 1)).append("}");
      i = j - 1;
    } else {
      norm.push_back(raw[i]);
    }
  }
  std::vector<Piece> out;
  std::string lit;
  const auto group = [&](std::string_view name) {
    if (!lit.empty()) out.push_back({Piece::Kind::Literal, std::move(lit), 0});
    lit.clear();
    std::string_view digits = name;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (all_digits(digits)) {
      std::uint64_t v = 0;
      bool fits = true;
      for (char ch : digits) {
        if (v > (UINT64_MAX - static_cast<std::uint64_t>(ch - '0')) / 10) {
          fits = false;
          break;
        }
        v = v * 10 + static_cast<std::uint64_t>(ch - '0');
      }
      if (fits) {
        out.push_back({Piece::Kind::Number, {}, v});
        return;
      }
    }
    out.push_back({Piece::Kind::Name, std::string(name), 0});
  };
  for (std::size_t i = 0; i < norm.size();) {
    if (norm[i] != '$') {
      lit.push_back(norm[i++]);
      continue;
    }
    if (i + 1 < norm.size() && norm[i + 1] == '$') {
      lit.push_back('$');
      i += 2;
      continue;
    }
    if (i + 1 < norm.size() && norm[i + 1] == '{') {
      const std::size_t close = norm.find('}', i + 2);
      if (close != std::string::npos) {
        group(std::string_view(norm).substr(i + 2, close - i - 2));
        i = close + 1;
        continue;
      }
    }
    std::size_t j = i + 1;
    while (j < norm.size() && (std::isalnum(static_cast<unsigned char>(norm[j])) || norm[j] == '_'))
      ++j;
    if (j > i + 1) {
      group(std::string_view(norm).substr(i + 1, j - i - 1));
      i = j;
      continue;
    }
    lit.push_back('$');
    ++i;
  }
  if (!lit.empty()) out.push_back({Piece::Kind::Literal, std::move(lit), 0});
  return out;
}

// Appends the expanded template; false when the output would pass the work bound.
bool expand_capped(const Compiled& c, const Groups& g, const std::vector<Piece>& pieces,
                   std::string& out) {
  for (const Piece& p : pieces) {
    std::string_view add;
    if (p.kind == Piece::Kind::Literal) {
      add = p.text;
    } else {
      int index = -1;
      if (p.kind == Piece::Kind::Number) {
        if (p.num < static_cast<std::uint64_t>(c.groups)) index = static_cast<int>(p.num);
      } else {
        const auto& names = c.re->NamedCapturingGroups();
        if (const auto it = names.find(p.text); it != names.end()) index = it->second;
      }
      if (index >= 0) add = piece_of(g[static_cast<std::size_t>(index)]);
    }
    if (out.size() + add.size() > kWorkBound) return false;
    out.append(add);
  }
  return true;
}

}  // namespace

Value regextest(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto s = util::text(args, 0);
    if (!s) return fail(s.error());
    auto pattern = util::text(args, 1);
    if (!pattern) return fail(pattern.error());
    auto ci = case_option(args, 2);
    if (!ci) return fail(ci.error());
    auto c = compile(*pattern, *ci);
    if (!c) return fail(c.error());
    return Value::boolean((*c)->re->Match(*s, 0, s->size(), re2::RE2::UNANCHORED, nullptr, 0));
  }());
}

Value regexextract(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto s = util::text(args, 0);
    if (!s) return fail(s.error());
    std::int64_t mode = 0;
    if (args.size() >= 3) {
      auto m = int_option(args, 2, 0);
      if (!m) return fail(m.error());
      mode = *m;
    }
    auto pattern = util::text(args, 1);
    if (!pattern) return fail(pattern.error());
    auto ci = case_option(args, 3);
    if (!ci) return fail(ci.error());
    auto compiled = compile(*pattern, *ci);
    if (!compiled) return fail(compiled.error());
    const Compiled& c = **compiled;
    const std::string_view text(*s);
    if (mode == 0 || mode == 2) {
      Groups g(static_cast<std::size_t>(c.groups));
      if (!c.re->Match(text, 0, text.size(), re2::RE2::UNANCHORED, g.data(), c.groups))
        return fail(CellError::NA);
      if (mode == 0 || c.groups == 1) return Value::text(piece_of(g[0]));
      std::vector<Value> row;
      row.reserve(g.size() - 1);
      for (std::size_t i = 1; i < g.size(); ++i) row.push_back(Value::text(piece_of(g[i])));
      const std::size_t n = row.size();
      return util::array_val(1, n, std::move(row));
    }
    if (mode != 1) return fail(CellError::Value);
    std::vector<Value> column;
    each_match(c, text, kMaxMatches, [&](const Groups& g) {
      column.push_back(Value::text(piece_of(g[0])));
      return true;
    });
    if (column.empty()) return fail(CellError::NA);
    const std::size_t n = column.size();
    return util::array_val(n, 1, std::move(column));
  }());
}

Value regexreplace(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto s = util::text(args, 0);
    if (!s) return fail(s.error());
    auto replacement = util::text(args, 2);
    if (!replacement) return fail(replacement.error());
    const std::vector<Piece> pieces = parse_template(*replacement);
    std::int64_t occurrence = 0;
    if (args.size() >= 4) {
      auto k = int_option(args, 3, 0);
      if (!k) return fail(k.error());
      occurrence = *k;
    }
    auto pattern = util::text(args, 1);
    if (!pattern) return fail(pattern.error());
    auto ci = case_option(args, 4);
    if (!ci) return fail(ci.error());
    auto compiled = compile(*pattern, *ci);
    if (!compiled) return fail(compiled.error());
    const Compiled& c = **compiled;
    const std::string_view text(*s);
    std::string out;
    if (occurrence == 0) {
      std::size_t from = 0;
      bool fits = true;
      each_match(c, text, SIZE_MAX, [&](const Groups& g) {
        const auto start = static_cast<std::size_t>(g[0].data() - text.data());
        out.append(text.substr(from, start - from));
        from = start + g[0].size();
        fits = out.size() <= kWorkBound && expand_capped(c, g, pieces, out);
        return fits;
      });
      if (!fits) return fail(CellError::Value);
      out.append(text.substr(from));
      return check_len(std::move(out));
    }
    // The chosen match; from the end, every match is needed first.
    std::vector<Groups> all;
    each_match(c, text, SIZE_MAX, [&](const Groups& g) {
      all.push_back(g);
      return occurrence < 0 || all.size() < static_cast<std::size_t>(occurrence);
    });
    const auto n = static_cast<std::int64_t>(all.size());
    const std::int64_t index = occurrence > 0 ? occurrence - 1 : n + occurrence;
    if (index < 0 || index >= n) return Value::text(std::move(*s));
    const Groups& g = all[static_cast<std::size_t>(index)];
    const auto start = static_cast<std::size_t>(g[0].data() - text.data());
    out.append(text.substr(0, start));
    if (!expand_capped(c, g, pieces, out)) return fail(CellError::Value);
    out.append(text.substr(start + g[0].size()));
    return check_len(std::move(out));
  }());
}

}  // namespace tabrix::functions::text
