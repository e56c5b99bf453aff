// TEXTBEFORE, TEXTAFTER and TEXTSPLIT over one delimiter matcher: at each position the
// longest delimiter that matches wins, and matches never overlap.

#include <algorithm>
#include <array>
#include <span>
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

// The delimiters indexed by their key character (the first when searching from the start,
// the last from the end), longest first within a key, so the first that matches at a
// position is the longest. Built once per argument and reused for every piece of a text.
class Matcher {
 public:
  Matcher(const std::vector<std::string>& ds, bool case_insensitive, bool from_end)
      : from_end_(from_end) {
    for (const std::string& d : ds)
      if (!d.empty()) delims_.push_back(case_insensitive ? lower_chars(d) : chars(d));
    std::sort(delims_.begin(), delims_.end());
    delims_.erase(std::unique(delims_.begin(), delims_.end()), delims_.end());
    for (const Chars& d : delims_) {
      const char32_t key = from_end ? d.back() : d.front();
      if (key < kDirect) {
        direct_[key].push_back(&d);
      } else {
        by_key_[key].push_back(&d);
      }
    }
    const auto longest_first = [](const Chars* x, const Chars* y) { return x->size() > y->size(); };
    for (auto& list : direct_) std::stable_sort(list.begin(), list.end(), longest_first);
    for (auto& [key, list] : by_key_) std::stable_sort(list.begin(), list.end(), longest_first);
  }

  bool empty() const { return delims_.empty(); }

  // Non-overlapping matches in ascending order, or #VALUE! once the comparisons exceed the
  // budget.
  std::expected<std::vector<Match>, CellError> find(std::span<const char32_t> text) const {
    std::vector<Match> out;
    const std::size_t n = text.size();
    if (delims_.empty()) {
      out.reserve(n + 1);
      for (std::size_t i = 0; i <= n; ++i) out.push_back({i, i});
      return out;
    }
    std::uint64_t spent = 0;
    // The longest candidate that ends (from the end) or starts at `at`; 0 for none.
    const auto longest = [&](std::size_t at, char32_t key, bool& over) -> std::size_t {
      const std::vector<const Chars*>* list = nullptr;
      if (key < kDirect) {
        list = &direct_[key];
      } else if (const auto it = by_key_.find(key); it != by_key_.end()) {
        list = &it->second;
      }
      if (!list) return 0;
      for (const Chars* d : *list) {
        spent += d->size();
        if (spent > kMatchBudget) {
          over = true;
          return 0;
        }
        if (!from_end_) {
          if (at + d->size() <= n && std::equal(d->begin(), d->end(), text.begin() + at))
            return d->size();
        } else if (d->size() <= at &&
                   std::equal(d->begin(), d->end(), text.begin() + (at - d->size()))) {
          return d->size();
        }
      }
      return 0;
    };
    bool over = false;
    if (!from_end_) {
      for (std::size_t p = 0; p < n;) {
        const std::size_t taken = longest(p, text[p], over);
        if (over) return fail(CellError::Value);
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
      const std::size_t taken = longest(f, text[f - 1], over);
      if (over) return fail(CellError::Value);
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

 private:
  static constexpr char32_t kDirect = 128;
  bool from_end_;
  std::vector<Chars> delims_;
  std::array<std::vector<const Chars*>, kDirect> direct_;
  std::unordered_map<char32_t, std::vector<const Chars*>> by_key_;
};

// A stretch [start, end) of character indexes.
using Piece = Match;

// The stretches of `text` between the matches; the whole text when there is no delimiter.
std::expected<std::vector<Piece>, CellError> split_by(std::span<const char32_t> text,
                                                      const Matcher& m) {
  if (m.empty()) return std::vector<Piece>{{0, text.size()}};
  auto matches = m.find(text);
  if (!matches) return fail(matches.error());
  std::vector<Piece> out;
  out.reserve(matches->size() + 1);
  std::size_t from = 0;
  for (const Match& x : *matches) {
    out.push_back({from, x.start});
    from = x.end;
  }
  out.push_back({from, text.size()});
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
  auto matches = Matcher(*ds, mode == 1, instance < 0).find(text);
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
    // Matching runs over characters (folded when case is ignored); the cells are cut from
    // the text's own bytes, through a table of character starts when it is not all ASCII.
    const std::string_view text(*s);
    const Chars cs = fold ? lower_chars(text) : chars(text);
    std::vector<std::size_t> starts;
    if (cs.size() != text.size()) {
      starts.reserve(cs.size() + 1);
      for (std::size_t i = 0; i < text.size(); i += core::utf8_decode_lenient(text, i).length)
        starts.push_back(i);
      starts.push_back(text.size());
    }
    const auto byte = [&](std::size_t k) { return starts.empty() ? k : starts[k]; };
    const Matcher row_matcher(rows, fold, false);
    const Matcher col_matcher(cols, fold, false);
    const std::span<const char32_t> all(cs);
    auto row_pieces = split_by(all, row_matcher);
    if (!row_pieces) return fail(row_pieces.error());
    std::vector<std::vector<Piece>> grid;
    std::size_t width = 1;
    for (const Piece& row : *row_pieces) {
      if (*ignore_empty && row.start == row.end) continue;
      auto cells = split_by(all.subspan(row.start, row.end - row.start), col_matcher);
      if (!cells) return fail(cells.error());
      for (Piece& c : *cells) c = {c.start + row.start, c.end + row.start};
      if (*ignore_empty) std::erase_if(*cells, [](const Piece& c) { return c.start == c.end; });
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
      for (const Piece& c : row)
        values.push_back(Value::text(text.substr(byte(c.start), byte(c.end) - byte(c.start))));
      for (std::size_t i = row.size(); i < width; ++i) values.push_back(pad);
    }
    const std::size_t height = grid.size();
    return util::array_val(height, width, std::move(values));
  }());
}

}  // namespace tabrix::functions::text
