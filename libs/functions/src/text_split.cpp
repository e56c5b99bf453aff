// TEXTBEFORE, TEXTAFTER and TEXTSPLIT over one delimiter matcher: at each position the
// longest delimiter that matches wins, and matches never overlap.

#include <algorithm>
#include <unordered_map>

#include "tabrix/core/text_case.hpp"
#include "text_common.hpp"
#include "text_fns.hpp"

namespace tabrix::functions::text {

namespace {

// Delimiter comparisons a single matcher run may make, counted in characters compared.
constexpr std::uint64_t kMatchBudget = 100'000'000;

using Chars = std::vector<char32_t>;

struct Match {
  std::size_t start;
  std::size_t end;
};

std::expected<std::vector<std::string>, CellError> delimiters(const Arg& arg) {
  const util::ArrayRef arr = util::as_array(arg);
  std::vector<std::string> out;
  out.reserve(arr->data().size());
  for (const Value& v : arr->data()) {
    auto s = v.to_text();
    if (!s) return fail(s.error());
    out.push_back(std::move(*s));
  }
  return out;
}

bool any_non_empty(const std::vector<std::string>& ds) {
  return std::any_of(ds.begin(), ds.end(), [](const std::string& d) { return !d.empty(); });
}

std::expected<std::vector<Match>, CellError> find_matches(const Chars& text,
                                                          const std::vector<std::string>& ds,
                                                          bool case_insensitive, bool from_end) {
  std::vector<Chars> delims;
  for (const std::string& d : ds)
    if (!d.empty()) delims.push_back(case_insensitive ? lower_chars(d) : chars(d));
  std::vector<Match> out;
  const std::size_t n = text.size();
  if (delims.empty()) {
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) out.push_back({i, i});
    return out;
  }
  std::sort(delims.begin(), delims.end());
  delims.erase(std::unique(delims.begin(), delims.end()), delims.end());
  // Longest first within each key, so the first that matches is the longest.
  std::unordered_map<char32_t, std::vector<const Chars*>> by_key;
  for (const Chars& d : delims) by_key[from_end ? d.back() : d.front()].push_back(&d);
  for (auto& [key, list] : by_key)
    std::stable_sort(list.begin(), list.end(),
                     [](const Chars* a, const Chars* b) { return a->size() > b->size(); });
  std::uint64_t spent = 0;
  const auto charge = [&](std::size_t len) {
    spent += len;
    return spent <= kMatchBudget;
  };
  if (!from_end) {
    for (std::size_t p = 0; p < n;) {
      const auto it = by_key.find(text[p]);
      std::size_t taken = 0;
      if (it != by_key.end()) {
        for (const Chars* d : it->second) {
          if (!charge(d->size())) return fail(CellError::Value);
          if (p + d->size() <= n && std::equal(d->begin(), d->end(), text.begin() + p)) {
            taken = d->size();
            break;
          }
        }
      }
      if (taken > 0) {
        out.push_back({p, p + taken});
        p += taken;
      } else {
        ++p;
      }
    }
    return out;
  }
  for (std::size_t f = n; f > 0;) {
    const auto it = by_key.find(text[f - 1]);
    std::size_t taken = 0;
    if (it != by_key.end()) {
      for (const Chars* d : it->second) {
        if (!charge(d->size())) return fail(CellError::Value);
        if (d->size() <= f && std::equal(d->begin(), d->end(), text.begin() + (f - d->size()))) {
          taken = d->size();
          break;
        }
      }
    }
    if (taken > 0) {
      out.push_back({f - taken, f});
      f -= taken;
    } else {
      --f;
    }
  }
  std::reverse(out.begin(), out.end());
  return out;
}

Chars folded(const Chars& text) {
  Chars out(text);
  for (char32_t& c : out)
    c = c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : core::lower_case(c).first;
  return out;
}

std::expected<std::vector<Chars>, CellError> split_by(const Chars& text,
                                                      const std::vector<std::string>& ds,
                                                      bool case_insensitive) {
  if (!any_non_empty(ds)) return std::vector<Chars>{text};
  auto matches = case_insensitive ? find_matches(folded(text), ds, true, false)
                                  : find_matches(text, ds, false, false);
  if (!matches) return fail(matches.error());
  std::vector<Chars> out;
  out.reserve(matches->size() + 1);
  std::size_t from = 0;
  for (const Match& m : *matches) {
    out.emplace_back(text.begin() + from, text.begin() + m.start);
    from = m.end;
  }
  out.emplace_back(text.begin() + from, text.end());
  return out;
}

Outcome text_before_after(std::span<const Arg> args, bool before) {
  auto s = util::text(args, 0);
  if (!s) return fail(s.error());
  if (args.size() < 2) return fail(CellError::Value);
  auto ds = delimiters(args[1]);
  if (!ds) return fail(ds.error());
  std::int64_t instance = 1;
  if (args.size() > 2 && !omitted(args, 2)) {
    auto k = int_option(args, 2, 1);
    if (!k) return fail(k.error());
    instance = *k;
  }
  std::int64_t mode = 0;
  if (args.size() > 3) {
    auto m = int_option(args, 3, 0);
    if (!m) return fail(m.error());
    mode = *m;
  }
  auto match_end = util::opt_bool(args, 4, false);
  if (!match_end) return fail(match_end.error());
  const Chars text = mode == 1 ? lower_chars(*s) : chars(*s);
  const auto n = static_cast<std::int64_t>(text.size());
  const std::int64_t magnitude = instance < 0 ? -instance : instance;
  if (instance == 0 || (mode != 0 && mode != 1) || magnitude > std::max<std::int64_t>(n, 1))
    return fail(CellError::Value);
  auto matches = find_matches(text, *ds, mode == 1, instance < 0);
  if (!matches) return fail(matches.error());
  auto& list = *matches;
  const auto len = static_cast<std::size_t>(n);
  if (*match_end) {
    if (instance < 0) {
      if (list.empty() || list.front().start != 0) list.insert(list.begin(), Match{0, 0});
    } else if (list.empty() || list.back().start != len) {
      list.push_back({len, len});
    }
  }
  const auto count = static_cast<std::int64_t>(list.size());
  if (magnitude > count) {
    if (args.size() >= 6) return args[5].value.scalar();
    return fail(CellError::NA);
  }
  const Match& m = instance > 0 ? list[static_cast<std::size_t>(instance - 1)]
                                : list[static_cast<std::size_t>(count + instance)];
  const std::string_view v(*s);
  if (before) return Value::text(v.substr(0, byte_at(v, m.start)));
  return Value::text(v.substr(byte_at(v, m.end)));
}

}  // namespace

Value textbefore(std::span<const Arg> args, Ctx&) {
  return util::finish(text_before_after(args, true));
}

Value textafter(std::span<const Arg> args, Ctx&) {
  return util::finish(text_before_after(args, false));
}

Value textsplit(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto s = util::text(args, 0);
    if (!s) return fail(s.error());
    std::vector<std::string> cols;
    std::vector<std::string> rows;
    if (args.size() > 1 && !omitted(args, 1)) {
      auto d = delimiters(args[1]);
      if (!d) return fail(d.error());
      cols = std::move(*d);
    }
    if (args.size() > 2 && !omitted(args, 2)) {
      auto d = delimiters(args[2]);
      if (!d) return fail(d.error());
      rows = std::move(*d);
    }
    if (!any_non_empty(cols) && !any_non_empty(rows)) return fail(CellError::Value);
    auto ignore_empty = util::opt_bool(args, 3, false);
    if (!ignore_empty) return fail(ignore_empty.error());
    bool fold = false;
    Value pad = Value::error(CellError::NA);
    if (args.size() >= 5) {
      auto m = int_option(args, 4, 0);
      if (!m) return fail(m.error());
      if (*m != 0 && *m != 1) return fail(CellError::Value);
      fold = *m == 1;
      if (args.size() >= 6 && !omitted(args, 5)) pad = args[5].value.scalar();
    }
    const Chars text = chars(*s);
    auto row_pieces = split_by(text, rows, fold);
    if (!row_pieces) return fail(row_pieces.error());
    std::vector<std::vector<Chars>> grid;
    std::size_t width = 1;
    for (Chars& row : *row_pieces) {
      if (*ignore_empty && row.empty()) continue;
      auto cells = split_by(row, cols, fold);
      if (!cells) return fail(cells.error());
      if (*ignore_empty) std::erase_if(*cells, [](const Chars& c) { return c.empty(); });
      if (cells->empty()) continue;
      width = std::max(width, cells->size());
      grid.push_back(std::move(*cells));
    }
    if (grid.empty()) return fail(CellError::Calc);
    const auto total = util::checked_mul(grid.size(), width);
    if (!total || *total > 10'000'000) return fail(CellError::Num);
    std::vector<Value> values;
    values.reserve(*total);
    for (const auto& row : grid) {
      for (const Chars& cell : row) values.push_back(Value::text(encode(cell)));
      for (std::size_t i = row.size(); i < width; ++i) values.push_back(pad);
    }
    auto out = util::array_val(grid.size(), width, std::move(values));
    return out;
  }());
}

}  // namespace tabrix::functions::text
