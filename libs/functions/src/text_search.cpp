// Searching, substitution and repetition of the text list.

#include <cmath>

#include "tabrix/functions/criteria.hpp"
#include "text_common.hpp"
#include "text_fns.hpp"

namespace tabrix::functions::text {

namespace {

Outcome find_impl(std::span<const Arg> args, bool wildcards) {
  std::string needle_store, hay_store;
  auto needle = text_view(args, 0, needle_store);
  if (!needle) return fail(needle.error());
  auto hay = text_view(args, 1, hay_store);
  if (!hay) return fail(hay.error());
  auto start = util::opt_num(args, 2, 1);
  if (!start) return fail(start.error());
  const std::size_t n = core::utf8_char_count(*hay);
  if (std::isnan(*start) || *start < 1 || *start > static_cast<double>(std::max<std::size_t>(n, 1)))
    return fail(CellError::Value);
  const double first = std::trunc(*start);
  if (needle->empty()) return Value::number(first);
  const auto s = static_cast<std::size_t>(first) - 1;
  if (wildcards) {
    const auto at = criteria::wildcard_find(*needle, *hay, s);
    if (!at) return fail(CellError::Value);
    return Value::number(static_cast<double>(*at + 1));
  }
  const std::size_t from = byte_at(*hay, s);
  const std::size_t at = std::string_view(*hay).find(*needle, from);
  if (at == std::string_view::npos) return fail(CellError::Value);
  return Value::number(static_cast<double>(
      s + core::utf8_char_count(std::string_view(*hay).substr(from, at - from)) + 1));
}

}  // namespace

Value find(std::span<const Arg> args, Ctx&) {
  return util::finish(find_impl(args, false));
}

Value search(std::span<const Arg> args, Ctx&) {
  return util::finish(find_impl(args, true));
}

Value substitute(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    std::string s_store, old_store, new_store;
    auto s = text_view(args, 0, s_store);
    if (!s) return fail(s.error());
    auto old_text = text_view(args, 1, old_store);
    if (!old_text) return fail(old_text.error());
    auto new_text = text_view(args, 2, new_store);
    if (!new_text) return fail(new_text.error());
    const std::string_view text(*s);
    // An unchanged text is the argument itself, shared rather than copied.
    const auto unchanged = [&] {
      return args[0].value.is_text() ? args[0].value : Value::text(text);
    };
    if (old_text->empty()) return unchanged();
    if (args.size() > 3 && !omitted(args, 3)) {
      auto k = util::num(args, 3);
      if (!k) return fail(k.error());
      if (std::isnan(*k) || *k < 1) return fail(CellError::Value);
      const double want = std::trunc(*k);
      double seen = 0;
      for (std::size_t at = text.find(*old_text); at != std::string_view::npos;
           at = text.find(*old_text, at + old_text->size())) {
        if (++seen == want) {
          std::string out;
          out.reserve(text.size() + new_text->size());
          out.append(text.substr(0, at))
              .append(*new_text)
              .append(text.substr(at + old_text->size()));
          return check_len(std::move(out));
        }
      }
      return unchanged();
    }
    std::size_t hits = 0;
    for (std::size_t at = text.find(*old_text); at != std::string_view::npos;
         at = text.find(*old_text, at + old_text->size()))
      ++hits;
    if (hits == 0) return unchanged();
    if (new_text->size() > old_text->size() &&
        text.size() + static_cast<double>(hits) *
                          static_cast<double>(new_text->size() - old_text->size()) >
            static_cast<double>(kWorkBound))
      return fail(CellError::Value);
    std::string out;
    out.reserve(text.size() + hits * new_text->size());
    std::size_t from = 0;
    for (std::size_t at = text.find(*old_text); at != std::string_view::npos;
         at = text.find(*old_text, from)) {
      out.append(text.substr(from, at - from)).append(*new_text);
      from = at + old_text->size();
    }
    out.append(text.substr(from));
    return check_len(std::move(out));
  }());
}

Value replace(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto p = positioned(args);
    if (!p) return fail(p.error());
    auto new_text = util::text(args, 3);
    if (!new_text) return fail(new_text.error());
    const std::string_view text(p->text);
    const std::size_t total = core::utf8_char_count(text);
    const double skip = p->start > kMaxCount ? kMaxCount : std::trunc(p->start) - 1;
    const std::size_t k = std::min(static_cast<std::size_t>(skip), total);
    const std::size_t resume = std::min(k + static_cast<std::size_t>(p->count), total);
    std::string out;
    out.reserve(text.size() + new_text->size());
    out.append(text.substr(0, byte_at(text, k)))
        .append(*new_text)
        .append(text.substr(byte_at(text, resume)));
    return check_len(std::move(out));
  }());
}

Value rept(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto s = util::text(args, 0);
    if (!s) return fail(s.error());
    auto times = util::num(args, 1);
    if (!times) return fail(times.error());
    if (std::isnan(*times) || *times < 0) return fail(CellError::Value);
    const double t = std::trunc(*times);
    const double chars_out = static_cast<double>(core::utf8_char_count(*s)) * t;
    if (chars_out > static_cast<double>(util::kMaxTextLength)) return fail(CellError::Value);
    std::string out;
    if (!s->empty()) {
      const auto reps = static_cast<std::size_t>(t);
      out.reserve(s->size() * reps);
      for (std::size_t i = 0; i < reps; ++i) out.append(*s);
    }
    return Value::text(std::move(out));
  }());
}

}  // namespace tabrix::functions::text
