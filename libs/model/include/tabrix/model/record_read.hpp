#pragma once
// Reading the workbook model's records from JSON: one set of rules that every record reader
// follows, so that all records accept and refuse the same input with the same texts.
//
// A record reader lists its fields in declared order, each with its key, its presence rule
// and how its value is read:
//
//   JsonResult<void> json_read(JsonIn& in, Image& out) {
//     return read_record(in, "Image", b64::shared::field("data", out.data),
//                        required_field("mime", out.mime), defaulted_field("crop", out.crop),
//                        optional_field("alt", out.alt));
//   }
//
// The destination starts out holding its defaults (a default-constructed record): a
// defaulted field left out keeps that value, an optional one left out stays none.
//
// Object form: keys in any order, compared exactly; a key met twice fails with "duplicate
// field `{}`" before its second value is read; keys no field declares are passed over with
// their values without recursion; at the end the first absent required field
// in declared order fails with "missing field `{}`".
//
// Positional form (a JSON array of the values in declared order): fields left off the end
// take their defaults when defaulted; the first one that is not (an optional value included:
// it needs a null) fails with "invalid length {position}, expected struct {name} with {count}
// elements". An element beyond the last field is refused by the input ("trailing characters"
// in text).
//
// Value kinds follow from the destination's type (`read_into`): booleans, integers in their
// type's range ("u8", "i32" ... in error texts), finite numbers, text (valid UTF-8, since the
// inputs refuse anything else), optional values (null is none), lists, fixed-size arrays,
// shared records (each read gets a block of its own) and, for anything else, the type's
// `json_read(JsonIn&, T&)`. Null stands for none only in optional values; everywhere else it
// fails as an invalid type.
//
// Nesting: every array and object read enters one level; the 128th level fails with
// "recursion limit exceeded" (the inputs count it). A value under an undeclared key is
// skipped at any depth.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"

namespace tabrix::model {

using core::JsonIn;
using core::JsonResult;
using core::JsonType;

// How a field is settled when its key is absent (object form) or its element is left off
// the end (positional form).
enum class Presence : std::uint8_t {
  // Object form: "missing field `{}`". Positional form: the element is needed.
  Required,
  // An optional value: absent or null gives none. Positional form: the element is needed
  // (null for none).
  Optional,
  // Absent, or left off the end of the array, keeps the field's default.
  Defaulted,
};

// One declared field.
struct FieldRef {
  std::string_view key;
  core::JsonReadFn read;
  Presence presence;
};

template <class F>
struct Field {
  std::string_view key;
  F read;
  Presence presence;
};

// "struct Image" and "struct Image with 6 elements" ("element" for one field).
std::string struct_expected(std::string_view name);
std::string struct_expected_count(std::string_view name, std::size_t count);

// A record in the object or the positional form; anything else fails with "invalid type: {},
// expected struct {name}".
JsonResult<void> read_record(JsonIn& in, std::string_view name, std::span<const FieldRef> fields);

// A record that has only the positional form: "tuple struct {name}" and "tuple struct {name}
// with {count} elements" in its error texts.
JsonResult<void> read_tuple_record(JsonIn& in, std::string_view name,
                                   std::span<const FieldRef> fields);

// A non-owning reference to `JsonResult<void>(std::string_view key, JsonIn& in)`; the
// callable must outlive it.
class OtherKeyFn {
 public:
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, OtherKeyFn> &&
           std::is_invocable_r_v<JsonResult<void>, F&, std::string_view, JsonIn&>) OtherKeyFn(F&& f)
  noexcept  // NOLINT: implicit on purpose
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, std::string_view key, JsonIn& in) -> JsonResult<void> {
          return (*static_cast<std::remove_reference_t<F>*>(o))(key, in);
        }) {}
  JsonResult<void> operator()(std::string_view key, JsonIn& in) const {
    return call_(obj_, key, in);
  }

 private:
  void* obj_;
  JsonResult<void> (*call_)(void*, std::string_view, JsonIn&);
};

// `read_record`, except that a key no field declares is handed to `other` with the input at
// its value, which `other` must read whole: for records kept as the text they were read from,
// where members this program does not know yet must survive.
JsonResult<void> read_record_keeping_others(JsonIn& in, std::string_view name,
                                            std::span<const FieldRef> fields, OtherKeyFn other);

template <class... F>
JsonResult<void> read_record(JsonIn& in, std::string_view name, Field<F>... fields) {
  const FieldRef refs[] = {FieldRef{fields.key, core::JsonReadFn(fields.read), fields.presence}...};
  return read_record(in, name, std::span<const FieldRef>(refs));
}

template <class... F>
JsonResult<void> read_tuple_record(JsonIn& in, std::string_view name, Field<F>... fields) {
  const FieldRef refs[] = {FieldRef{fields.key, core::JsonReadFn(fields.read), fields.presence}...};
  return read_tuple_record(in, name, std::span<const FieldRef>(refs));
}

// --- Value kinds --------------------------------------------------------------------------

// True when the next value is null, which is then taken; otherwise it is left to be read.
JsonResult<bool> take_null(JsonIn& in);

// Booleans and text.
JsonResult<bool> read_bool(JsonIn& in);
// The view is valid until the next call on `in`.
JsonResult<std::string_view> read_text(JsonIn& in);

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_shared : std::false_type {};
template <class T>
struct is_shared<core::Shared<T>> : std::true_type {};
template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

// The short name of an integer type in error texts: "u8", "i16", "u32", "i64" ...
template <std::integral I>
constexpr std::string_view integer_name() noexcept {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

template <class T>
JsonResult<void> read_into(JsonIn& in, T& out);

// A JSON array read element by element with `read_one(JsonIn&) -> JsonResult<void>`; null or
// anything else fails with "invalid type: {}, expected a sequence". The first element that
// fails ends the read. Empty arrays are lists too.
template <class F>
JsonResult<void> read_list(JsonIn& in, F&& read_one) {
  return core::read_json_list(in, std::forward<F>(read_one));
}

// "an array of length {n}".
std::string fixed_array_expected(std::size_t n);

// A fixed number of values: fewer fail with "invalid length {given}, expected an array of
// length {N}", more are refused by the input.
template <class T, std::size_t N>
JsonResult<void> read_fixed_array(JsonIn& in, std::array<T, N>& out) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Array)
    return std::unexpected(core::json_invalid_type(in, fixed_array_expected(N)));
  if (auto r = in.begin_array(); !r) return r;
  for (std::size_t i = 0; i < N; ++i) {
    auto more = in.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return std::unexpected(core::json_invalid_length(i, fixed_array_expected(N)));
    if (auto r = read_into(in, out[i]); !r) return r;
  }
  return in.finish_array(N);
}

// Reads the next value into `out` by the kind of `T` (see the top of this header).
template <class T>
JsonResult<void> read_into(JsonIn& in, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    auto v = read_bool(in);
    if (!v) return std::unexpected(std::move(v.error()));
    out = *v;
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>) {
      auto v = core::read_json_signed(in, std::numeric_limits<T>::min(),
                                      std::numeric_limits<T>::max(), integer_name<T>());
      if (!v) return std::unexpected(std::move(v.error()));
      out = static_cast<T>(*v);
    } else {
      auto v = core::read_json_unsigned(in, std::numeric_limits<T>::max(), integer_name<T>());
      if (!v) return std::unexpected(std::move(v.error()));
      out = static_cast<T>(*v);
    }
    return {};
  } else if constexpr (std::is_same_v<T, float>) {
    // A magnitude beyond float's range would be an infinity, which no record may hold.
    auto v = core::read_json_finite_f32(in);
    if (!v) return std::unexpected(std::move(v.error()));
    out = *v;
    return {};
  } else if constexpr (std::is_same_v<T, double>) {
    // Neither input hands out a number beyond a double's range.
    auto v = core::read_json_f64(in);
    if (!v) return std::unexpected(std::move(v.error()));
    out = *v;
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    auto v = read_text(in);
    if (!v) return std::unexpected(std::move(v.error()));
    out.assign(*v);
    return {};
  } else if constexpr (is_optional<T>::value) {
    auto null = take_null(in);
    if (!null) return std::unexpected(std::move(null.error()));
    if (*null) {
      out.reset();
      return {};
    }
    typename T::value_type item{};
    if (auto r = read_into(in, item); !r) return r;
    out = std::move(item);
    return {};
  } else if constexpr (is_vector<T>::value) {
    T items;
    auto r = read_list(in, [&items](JsonIn& in) -> JsonResult<void> {
      typename T::value_type item{};
      if (auto r = read_into(in, item); !r) return r;
      items.push_back(std::move(item));
      return {};
    });
    if (!r) return r;
    out = std::move(items);
    return {};
  } else if constexpr (is_std_array<T>::value) {
    return read_fixed_array(in, out);
  } else if constexpr (is_shared<T>::value) {
    // Never shares with anything read before: every read gets its own block.
    using Inner = std::remove_cvref_t<decltype(*out)>;
    Inner item{};
    if (auto r = read_into(in, item); !r) return r;
    out = T::make(std::move(item));
    return {};
  } else {
    return json_read(in, out);
  }
}

// An optional shared record: null gives the empty handle, anything else a new block.
template <class T>
JsonResult<void> read_optional_shared(JsonIn& in, core::Shared<T>& out) {
  auto null = take_null(in);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) {
    out = core::Shared<T>();
    return {};
  }
  return read_into(in, out);
}

// --- Field builders -----------------------------------------------------------------------

template <class T>
auto required_field(std::string_view key, T& dest) {
  auto read = [&dest](JsonIn& in) -> JsonResult<void> { return read_into(in, dest); };
  return Field<decltype(read)>{key, std::move(read), Presence::Required};
}

// An optional value: `dest` is a std::optional (none for null or an absent key) or a shared
// handle (empty for null or an absent key).
template <class T>
auto optional_field(std::string_view key, std::optional<T>& dest) {
  auto read = [&dest](JsonIn& in) -> JsonResult<void> { return read_into(in, dest); };
  return Field<decltype(read)>{key, std::move(read), Presence::Optional};
}
template <class T>
auto optional_field(std::string_view key, core::Shared<T>& dest) {
  auto read = [&dest](JsonIn& in) -> JsonResult<void> { return read_optional_shared(in, dest); };
  return Field<decltype(read)>{key, std::move(read), Presence::Optional};
}

// Absent keeps what `dest` holds, which is the field's default.
template <class T>
auto defaulted_field(std::string_view key, T& dest) {
  auto read = [&dest](JsonIn& in) -> JsonResult<void> { return read_into(in, dest); };
  return Field<decltype(read)>{key, std::move(read), Presence::Defaulted};
}

// A 64-bit position or count: "usize" in error texts, as the record forms name them. (An
// unsigned 64-bit field read by kind is "u64", which some records name instead.)
inline auto usize_field(std::string_view key, std::uint64_t& dest,
                        Presence presence = Presence::Required) {
  auto read = [&dest](JsonIn& in) -> JsonResult<void> {
    auto v = core::read_json_usize(in);
    if (!v) return std::unexpected(std::move(v.error()));
    dest = *v;
    return {};
  };
  return Field<decltype(read)>{key, std::move(read), presence};
}

// A field read by a hook `read(JsonIn&) -> JsonResult<void>` instead of its kind's reader.
// The hook must leave an optional field's destination none when it is given null.
template <class F>
auto field_with(std::string_view key, Presence presence, F read) {
  return Field<F>{key, std::move(read), presence};
}

// --- Enumerations -------------------------------------------------------------------------

// A non-owning reference to `JsonResult<void>(std::size_t index, JsonIn* content)`.
using VariantReadFn = core::JsonVariantFn;

// An enumeration identified by variant name: the name as a JSON string, or an object whose
// one key is the name and whose value is the variant's content. `on_variant(index, content)`
// is called with the name's position in `names` and, for the object form, the input
// positioned at the content (which it must read whole), or null for the bare string.
//
// Names compare exactly. An unknown name fails with "unknown variant `{}`, expected {}" (or
// "..., there are no variants"). Text input refuses every other value, an empty object and a
// second key with "expected value"; a document tree or a captured value refuses them with
// "invalid type: {}, expected string or map" and "invalid value: map, expected map with a
// single key".
inline JsonResult<void> read_variant(JsonIn& in, std::span<const std::string_view> names,
                                     VariantReadFn on_variant) {
  return core::read_json_variant(in, names, on_variant);
}

// An enumeration whose variants carry no content: the bare name, or the object form with
// null as the value ("invalid type: {}, expected unit" otherwise). Returns the index of the
// name in `names`.
inline JsonResult<std::size_t> read_unit_variant(JsonIn& in,
                                                 std::span<const std::string_view> names) {
  return core::read_json_unit_variant(in, names);
}

// --- Entry points -------------------------------------------------------------------------

// Reads one record from a complete JSON text held in memory: white space around it is
// allowed, anything else after it fails with "trailing characters". Failures end with
// " at line {line} column {column}", the place where reading stopped. A record that carries
// formula trees raises `max_depth` (their readers never recurse per level), so that every
// tree the system writes reads back.
JsonResult<void> read_record_text(std::string_view text, core::JsonReadFn read,
                                  std::size_t max_depth = core::kJsonMaxDepth);
// The same from an already parsed document tree (no position is added).
JsonResult<void> read_record_tree(const nlohmann::json& tree, core::JsonReadFn read);

// Typed forms, by `read_into` of a default-constructible T.
template <class T>
JsonResult<T> record_from_text(std::string_view text) {
  T value{};
  auto r = read_record_text(text, [&value](JsonIn& in) { return read_into(in, value); });
  if (!r) return std::unexpected(std::move(r.error()));
  return value;
}
template <class T>
JsonResult<T> record_from_tree(const nlohmann::json& tree) {
  T value{};
  auto r = read_record_tree(tree, [&value](JsonIn& in) { return read_into(in, value); });
  if (!r) return std::unexpected(std::move(r.error()));
  return value;
}

}  // namespace tabrix::model
