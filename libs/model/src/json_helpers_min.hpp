#pragma once
// JSON pieces shared by the sheet's records: pairs, enumerations by name, float fields that
// may hold a non-finite number, and records kept as their JSON text.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "tabrix/core/json.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model::json_min {

// "a tuple of size {n}", the expectation of a fixed group of values.
std::string tuple_expected(std::size_t n);

// [a, b, ...]: exactly as many elements as there are readers, each element read by its
// reader `read(JsonIn&) -> JsonResult<void>` in order.
template <class... F>
JsonResult<void> read_tuple_with(JsonIn& in, F&&... reads) {
  constexpr std::size_t n = sizeof...(F);
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Array) return std::unexpected(core::json_invalid_type(in, tuple_expected(n)));
  if (auto r = in.begin_array(); !r) return r;
  std::size_t i = 0;
  JsonResult<void> r;
  const auto one = [&](auto& read) {
    auto more = in.next_element();
    if (!more)
      r = std::unexpected(std::move(more.error()));
    else if (!*more)
      r = std::unexpected(core::json_invalid_length(i, tuple_expected(n)));
    else
      r = read(in);
    ++i;
    return r.has_value();
  };
  if (!(one(reads) && ...)) return r;
  return in.finish_array(n);
}

// [a, b, ...]: exactly as many elements as there are items, each read into its item in order.
template <class... T>
JsonResult<void> read_tuple(JsonIn& in, T&... items) {
  return read_tuple_with(in, [&items](JsonIn& in) { return read_into(in, items); }...);
}

// [first, second]: exactly two elements.
template <class A, class B>
JsonResult<void> read_pair(JsonIn& in, std::pair<A, B>& out) {
  return read_tuple(in, out.first, out.second);
}

// Null for none, else the pair.
template <class A, class B>
JsonResult<void> read_optional_pair(JsonIn& in, std::optional<std::pair<A, B>>& out) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t == JsonType::Null) {
    if (auto s = in.take_scalar(); !s) return std::unexpected(std::move(s.error()));
    out.reset();
    return {};
  }
  std::pair<A, B> item{};
  if (auto r = read_pair(in, item); !r) return r;
  out = std::move(item);
  return {};
}

template <class A, class B>
void write_pair(core::JsonWriter& w, const std::pair<A, B>& p) {
  w.begin_array();
  json_write(w, p.first);
  json_write(w, p.second);
  w.end_array();
}

template <class A, class B>
void write_optional_pair(core::JsonWriter& w, const std::optional<std::pair<A, B>>& p) {
  if (p)
    write_pair(w, *p);
  else
    w.null();
}

// An enumeration without data: its name as a string.
template <class E, std::size_t N>
void write_enum(core::JsonWriter& w, E value, const std::array<std::string_view, N>& names) {
  w.string(names[static_cast<std::size_t>(value)]);
}

template <class E, std::size_t N>
JsonResult<void> read_enum(JsonIn& in, E& out, const std::array<std::string_view, N>& names) {
  auto index = read_unit_variant(in, std::span<const std::string_view>(names));
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<E>(*index);
  return {};
}

// A float that has no JSON number when it is not finite: written as null, so that it reads
// back as none rather than failing the whole record.
inline void write_finite_or_null(core::JsonWriter& w, const std::optional<float>& x) {
  if (x && std::isfinite(*x))
    w.number(static_cast<double>(*x));
  else
    w.null();
}

// The key of a map keyed by unsigned 32-bit numbers, read as the number in quotes it must be:
// one that does not start like a number, text after the number, a leading zero and a number
// out of range are refused with the texts of a number read in its place. The failure text
// comes without its position.
JsonResult<std::uint32_t> u32_map_key(std::string_view key);

// One declared key of a record kept as text. `copy` reads the key's value and writes it to
// the kept text; by default the value is copied as it is.
struct KeptKey {
  std::string_view key;
  Presence presence;
  JsonResult<void> (*copy)(JsonIn& in, core::JsonWriter& w) = nullptr;
};

// A record kept as JSON text: an object or an array, copied in compact form so that the same
// content read from compact and from indented text compares equal. Its declared keys are
// held to the record rules as the full record's reader would hold them: a key given twice,
// a missing required key and a short or long array are refused in the same words. Every
// other member is kept too, whatever it holds, and written back. Anything but an object or
// an array fails as "invalid type: {}, expected struct {name}".
JsonResult<void> read_kept(JsonIn& in, std::string_view name, std::span<const KeptKey> keys,
                           std::string& out);
// A kept record with no required key and no limit on its array form.
JsonResult<void> read_kept(JsonIn& in, std::string_view name, std::string& out);
// Any JSON value, copied compactly.
JsonResult<void> read_kept_value(JsonIn& in, std::string& out);
inline void write_kept(core::JsonWriter& w, const std::string& json) {
  w.raw(json);
}

// Reads through another input, refusing containers nested deeper than `levels` below the
// place where it starts. A snapshot entry is read with the nesting limit lifted for its
// formula tree, whose reader never recurses; the cell beside it is read by readers that do
// (an array value holds values), so it keeps a limit of its own.
class NestingGuard final : public JsonIn {
 public:
  NestingGuard(JsonIn& in, std::size_t levels) noexcept : in_(in), levels_(levels) {}

  core::JsonInputKind input_kind() const noexcept override { return in_.input_kind(); }
  JsonResult<JsonType> peek() override { return in_.peek(); }
  JsonResult<core::JsonScalar> take_scalar() override { return in_.take_scalar(); }

  JsonResult<void> begin_array() override {
    if (depth_ >= levels_) return std::unexpected(in_.syntax_error(kTooDeep));
    return opened(in_.begin_array());
  }
  JsonResult<bool> next_element() override {
    auto more = in_.next_element();
    if (more && !*more) --depth_;
    return more;
  }
  JsonResult<void> finish_array(std::size_t taken) override {
    auto r = in_.finish_array(taken);
    if (r) --depth_;
    return r;
  }

  JsonResult<void> begin_object() override {
    if (depth_ >= levels_) return std::unexpected(in_.syntax_error(kTooDeep));
    return opened(in_.begin_object());
  }
  JsonResult<std::optional<std::string_view>> next_key() override {
    auto k = in_.next_key();
    if (k && !*k) --depth_;
    return k;
  }

  JsonResult<void> skip_value() override { return in_.skip_value(); }
  // A captured value is read again later; it may open only the levels left here.
  JsonResult<core::JsonCapture> capture_value() override {
    auto c = in_.capture_value();
    if (!c) return c;
    const std::size_t left = std::min(c->max_depth(), levels_ - depth_);
    return c->tree() ? core::JsonCapture::of_tree(*c->tree(), left)
                     : core::JsonCapture::of_text(c->text(), left);
  }

  std::string syntax_error(std::string_view message) override { return in_.syntax_error(message); }

 private:
  static constexpr std::string_view kTooDeep = "recursion limit exceeded";

  JsonResult<void> opened(JsonResult<void> r) {
    if (r) ++depth_;
    return r;
  }

  JsonIn& in_;
  std::size_t levels_;
  std::size_t depth_ = 0;
};

}  // namespace tabrix::model::json_min
