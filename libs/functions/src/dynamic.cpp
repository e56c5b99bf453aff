#include "tabrix/functions/dynamic.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace tabrix::functions::dynamic {

using core::Value;

std::expected<std::pair<std::size_t, std::size_t>, CellError> dims(std::span<const Arg> args) {
  double size[2] = {1, 1};
  for (std::size_t i = 0; i < 2; ++i) {
    if (!util::given(args, i)) continue;
    auto x = util::num(args, i);
    if (!x) return std::unexpected(x.error());
    size[i] = std::trunc(*x);
  }
  for (double s : size)
    if (!std::isfinite(s) || s < 0) return std::unexpected(CellError::Value);
  for (double s : size)
    if (s == 0) return std::unexpected(CellError::Calc);
  if (size[0] > kMaxRows || size[1] > kMaxCols || size[0] * size[1] > kMaxValues)
    return std::unexpected(CellError::Num);
  return std::pair{static_cast<std::size_t>(size[0]), static_cast<std::size_t>(size[1])};
}

util::Outcome from_rows(const std::vector<std::vector<Value>>& rows, const Value& pad) {
  if (rows.empty()) return std::unexpected(CellError::Calc);
  std::size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  if (width == 0) return std::unexpected(CellError::Calc);
  auto total = util::checked_mul(rows.size(), width);
  if (!total || *total > kMaxValues) return std::unexpected(CellError::Num);
  std::vector<Value> values;
  values.reserve(*total);
  for (const auto& r : rows) {
    values.insert(values.end(), r.begin(), r.end());
    values.insert(values.end(), width - r.size(), pad);
  }
  return util::array_val(rows.size(), width, std::move(values));
}

std::expected<std::vector<std::int64_t>, CellError> int_list(const Arg& arg,
                                                             core::DateSystem system) {
  const util::ArrayRef a = util::as_array(arg);
  std::vector<std::int64_t> out;
  out.reserve(a->data().size());
  for (const Value& v : a->data()) {
    auto x = v.to_number_in(system);
    if (!x) return std::unexpected(x.error());
    if (!(std::fabs(*x) <= 1e15)) return std::unexpected(CellError::Value);
    out.push_back(static_cast<std::int64_t>(std::trunc(*x)));
  }
  return out;
}

namespace {

void append_lower(std::string& out, std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) {
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return;
  }
  // The whole text at once, so that a final capital sigma lowers to the final form.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
}

}  // namespace

void append_key(std::string& out, const Value& v) {
  const Value* p = &v;
  if (p->is_array()) {
    const auto& d = p->as_array().data();
    static const Value empty;
    p = d.empty() ? &empty : &d.front();
  }
  switch (p->kind()) {
    case Value::Kind::Empty:
    case Value::Kind::Array:
      out += 'e';
      break;
    case Value::Kind::Number: {
      const auto bits = std::bit_cast<std::uint64_t>(p->as_number() + 0.0);
      out += 'n';
      out.append(reinterpret_cast<const char*>(&bits), sizeof bits);
      break;
    }
    case Value::Kind::Text: {
      // The lower-cased length prefixes the text, so keys of several values cannot run
      // into each other.
      out += 't';
      const std::size_t at = out.size();
      out.append(sizeof(std::uint32_t), '\0');
      append_lower(out, p->as_text());
      const auto n = static_cast<std::uint32_t>(out.size() - at - sizeof(std::uint32_t));
      std::memcpy(out.data() + at, &n, sizeof n);
      break;
    }
    case Value::Kind::Bool:
      out += p->as_bool() ? "b1" : "b0";
      break;
    case Value::Kind::Error:
      out += 'x';
      out += static_cast<char>(p->as_error());
      break;
  }
}

std::expected<std::optional<std::int64_t>, CellError> opt_count(std::span<const Arg> args,
                                                                std::size_t i) {
  if (!util::given(args, i)) return std::nullopt;
  auto x = util::num(args, i);
  if (!x) return std::unexpected(x.error());
  if (!(std::fabs(*x) <= 1e15)) return std::unexpected(CellError::Num);
  return static_cast<std::int64_t>(std::trunc(*x));
}

std::expected<util::ArrayRef, CellError> subject(const Arg& a) {
  if (a.value.is_error()) return std::unexpected(a.value.as_error());
  return util::as_array(a);
}

std::string row_key(std::span<const Value> values) {
  std::string out;
  for (const Value& v : values) append_key(out, v);
  return out;
}

KeyGroups::KeyGroups(std::size_t expected_lines) {
  numbers_.reserve(expected_lines);
}

std::uint32_t KeyGroups::id(std::span<const Value> cells) {
  if (cells.size() == 1 && cells[0].is_number()) {
    const auto bits = std::bit_cast<std::uint64_t>(cells[0].as_number() + 0.0);
    auto [it, fresh] = numbers_.try_emplace(bits, count_);
    if (fresh) ++count_;
    return it->second;
  }
  scratch_.clear();
  for (const Value& v : cells) append_key(scratch_, v);
  auto [it, fresh] = others_.try_emplace(scratch_, count_);
  if (fresh) ++count_;
  return it->second;
}

int sort_compare(const Value& a, const Value& b, int order) noexcept {
  const bool ea = a.is_empty(), eb = b.is_empty();
  if (ea || eb) return ea == eb ? 0 : (ea ? 1 : -1);
  int r;
  if (a.is_error() && b.is_error()) {
    r = 0;
  } else if (a.is_number() && b.is_number()) {
    const double x = a.as_number(), y = b.as_number();
    r = x < y ? -1 : (y < x ? 1 : 0);
  } else {
    r = static_cast<int>(core::compare(a, b));
  }
  return order < 0 ? -r : r;
}

}  // namespace tabrix::functions::dynamic
