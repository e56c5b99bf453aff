#pragma once
// JSON text of records: one writer and one lenient reader shared by every record form.
//
// Writing: `JsonWriter` emits compact or pretty text (two-space indent, ": " after keys)
// into a string or through a sink that may fail. Numbers get the shortest text that reads
// back to the same double; integers stay integers.
//
// Reading: a record reader is written once against `JsonIn` and works on three inputs:
//   - text: JSON text read once from start to end; repeated keys are met twice, and
//     errors end with " at line {} column {}";
//   - tree: an nlohmann::json document (keys unique, in ascending byte order);
//   - buffered: a value captured whole with `JsonIn::capture_value` and read again later.
// The few places where they differ (what happens to elements left over in an array, how a
// malformed variant name is worded) are handled inside the inputs, so record readers need
// not care which one they have.
//
// Errors are plain messages, worded the way every record reader of the system words them:
// "missing field `{}`", "duplicate field `{}`", "invalid type: {}, expected {}",
// "invalid value: {}, expected {}", "invalid length {}, expected {}" and
// "unknown variant `{}`, expected {}".

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tabrix::core {

template <class T>
using JsonResult = std::expected<T, std::string>;

// Nesting allowed for objects and arrays together; the next level is refused with
// "recursion limit exceeded". Keeps record readers that recurse per level (a value inside
// an array inside a value) off the end of the stack on hostile input. A value passed over
// with `skip_value` costs nothing: the inputs walk it without recursion at any depth.
inline constexpr std::size_t kJsonMaxDepth = 127;
// For readers that never recurse per level (formula trees, whose operator chains nest
// thousands deep): the inputs themselves keep no per-level stack that could overflow.
inline constexpr std::size_t kJsonNoDepthLimit = SIZE_MAX;

// ---------------------------------------------------------------------------------------
// Writing

enum class JsonStyle : std::uint8_t { Compact, Pretty };

// Receives the text in chunks; an error stops the writer and is reported by `finish`.
using JsonSink = std::function<JsonResult<void>(std::string_view)>;

class JsonWriter {
 public:
  // Appends to `out`.
  explicit JsonWriter(std::string& out, JsonStyle style = JsonStyle::Compact);
  // Hands the text to `sink` in chunks of a few kilobytes; `finish` flushes the rest.
  explicit JsonWriter(JsonSink sink, JsonStyle style = JsonStyle::Compact);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;
  ~JsonWriter();

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member name; the member's value follows.
  void key(std::string_view name);

  void null();
  void boolean(bool b);
  // A finite double in its exact text (1.0, -0.0, 0.1, 1e+16, 1.5e-7). A NaN or an
  // infinity has no JSON form: the writer fails with "cannot write a non-finite number"
  // rather than write null, which would read back as something else.
  void number(double x);
  void integer(std::int64_t v);
  void integer(std::uint64_t v);
  template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, std::int64_t> &&
           !std::same_as<I, std::uint64_t>) void integer(I v) {
    if constexpr (std::is_signed_v<I>)
      integer(static_cast<std::int64_t>(v));
    else
      integer(static_cast<std::uint64_t>(v));
  }
  // Escapes as JSON requires; everything else, U+007F and non-ASCII included, goes out
  // as its UTF-8 bytes. Text that is not valid UTF-8 fails the writer ("cannot write text
  // that is not valid UTF-8") instead of producing JSON that no reader accepts.
  void string(std::string_view s);
  // Already formed JSON text (for example a captured value), written as it is.
  void raw(std::string_view json);

  // Member shorthand: key, then the value through `json_write`.
  template <class T>
  void field(std::string_view name, const T& value);

  JsonStyle style() const noexcept { return style_; }

  // True once the sink failed or a value could not be written; later calls do nothing.
  bool failed() const noexcept { return !error_.empty(); }
  // Flushes a sink writer; returns the first failure, if any.
  JsonResult<void> finish();

 private:
  void before_value();
  std::size_t separator(char* b) noexcept;
  std::size_t separator_room() const noexcept;
  void emit(std::string_view token);
  void close(char bracket);
  void write_quoted(std::string_view s);
  void put(std::string_view s);
  void put(char c);
  void flush_if_full();
  void fail(std::string message);

  std::string* out_;
  std::string buffer_;  // used with a sink
  JsonSink sink_;
  std::string error_;
  int depth_ = 0;
  bool first_ = true;
  bool after_key_ = false;
  JsonStyle style_;
};

// Shortest text that reads back to the same finite double, in the writer's notation.
// Writes at most 32 characters to `out` and returns the count.
std::size_t json_number_text(double x, char* out) noexcept;

// Primitive writers, so that `JsonWriter::field` and the list writers work on any member.
inline void json_write(JsonWriter& w, bool b) {
  w.boolean(b);
}
inline void json_write(JsonWriter& w, double x) {
  w.number(x);
}
inline void json_write(JsonWriter& w, float x) {
  w.number(static_cast<double>(x));
}
template <std::integral I>
requires(!std::same_as<I, bool> && !std::same_as<I, char>) void json_write(JsonWriter& w, I v) {
  w.integer(v);
}
inline void json_write(JsonWriter& w, std::string_view s) {
  w.string(s);
}
inline void json_write(JsonWriter& w, const std::string& s) {
  w.string(s);
}
inline void json_write(JsonWriter& w, const char* s) {
  w.string(s);
}
template <class T>
void json_write(JsonWriter& w, const std::optional<T>& v);
template <class T>
void json_write(JsonWriter& w, const std::vector<T>& v);
template <class T>
void json_write(JsonWriter& w, std::span<const T> v);

template <class T>
void json_write(JsonWriter& w, const std::optional<T>& v) {
  if (v)
    json_write(w, *v);
  else
    w.null();
}
template <class T>
void json_write(JsonWriter& w, std::span<const T> v) {
  w.begin_array();
  for (const T& x : v) json_write(w, x);
  w.end_array();
}
template <class T>
void json_write(JsonWriter& w, const std::vector<T>& v) {
  w.begin_array();
  for (const auto& x : v) json_write(w, static_cast<const T&>(x));
  w.end_array();
}

template <class T>
void JsonWriter::field(std::string_view name, const T& value) {
  key(name);
  json_write(*this, value);
}

// The JSON text of `value` through its `json_write`.
template <class T>
std::string to_json_text(const T& value, JsonStyle style = JsonStyle::Compact) {
  std::string out;
  JsonWriter w(out, style);
  json_write(w, value);
  return out;
}

// ---------------------------------------------------------------------------------------
// Reading

enum class JsonType : std::uint8_t { Null, Bool, Number, String, Array, Object };

enum class JsonInputKind : std::uint8_t { Text, Tree, Buffered };

// A JSON number as the reader met it: a non-negative integer that fits 64 bits, a negative
// one that fits 64 bits, or anything else (fraction, exponent, larger integers, -0) as a
// double.
struct JsonNumber {
  enum class Kind : std::uint8_t { U64, I64, F64 };
  Kind kind = Kind::U64;
  union {
    std::uint64_t u = 0;
    std::int64_t i;
    double f;
  };
  static JsonNumber from_u64(std::uint64_t v) noexcept {
    JsonNumber n;
    n.u = v;
    return n;
  }
  static JsonNumber from_i64(std::int64_t v) noexcept {
    JsonNumber n;
    n.kind = Kind::I64;
    n.i = v;
    return n;
  }
  static JsonNumber from_f64(double v) noexcept {
    JsonNumber n;
    n.kind = Kind::F64;
    n.f = v;
    return n;
  }
  // The nearest double.
  double to_double() const noexcept {
    switch (kind) {
      case Kind::U64:
        return static_cast<double>(u);
      case Kind::I64:
        return static_cast<double>(i);
      default:
        return f;
    }
  }
};

// One scalar taken from an input. `text` is valid until the next call on that input.
struct JsonScalar {
  JsonType type = JsonType::Null;
  bool boolean = false;
  JsonNumber number;
  std::string_view text;
};

// A value captured whole for a second read (see `read_json_buffered`). Borrowed: valid as
// long as the text or tree it was taken from. It carries the nesting still allowed where it
// was taken, so that reading it again counts levels as reading it in place would have.
class JsonCapture {
 public:
  JsonCapture() = default;
  static JsonCapture of_text(std::string_view json,
                             std::size_t max_depth = kJsonMaxDepth) noexcept {
    JsonCapture c;
    c.text_ = json;
    c.max_depth_ = max_depth;
    return c;
  }
  static JsonCapture of_tree(const nlohmann::json& node,
                             std::size_t max_depth = kJsonMaxDepth) noexcept {
    JsonCapture c;
    c.tree_ = &node;
    c.max_depth_ = max_depth;
    return c;
  }
  // The raw JSON text of a value captured from text input; empty for one from a tree.
  std::string_view text() const noexcept { return text_; }
  const nlohmann::json* tree() const noexcept { return tree_; }
  // Levels the value may open when it is read again.
  std::size_t max_depth() const noexcept { return max_depth_; }

 private:
  std::string_view text_;
  const nlohmann::json* tree_ = nullptr;
  std::size_t max_depth_ = kJsonMaxDepth;
};

// A pull reader positioned at a JSON value. Every value that is begun must be finished:
// a scalar is taken, an array is walked with `next_element` until it says false (or ended
// early with `finish_array`), an object is walked with `next_key` until it says none, and
// after each key or element its value is read, skipped or captured.
class JsonIn {
 public:
  virtual ~JsonIn() = default;

  virtual JsonInputKind input_kind() const noexcept = 0;

  // The type of the next value, without taking it.
  virtual JsonResult<JsonType> peek() = 0;
  // Takes the next value, which must be a null, a boolean, a number or a string.
  virtual JsonResult<JsonScalar> take_scalar() = 0;

  virtual JsonResult<void> begin_array() = 0;
  // True when another element follows (read it next); false once the array has ended.
  virtual JsonResult<bool> next_element() = 0;
  // Ends an array of which the caller wanted exactly `taken` elements and has read them.
  // Elements left over are refused, in the input's own words.
  virtual JsonResult<void> finish_array(std::size_t taken) = 0;

  virtual JsonResult<void> begin_object() = 0;
  // The next member name (its value is read next), or none once the object has ended.
  // The view is valid until the next call on this input.
  virtual JsonResult<std::optional<std::string_view>> next_key() = 0;

  // Passes over the next value, whatever it is and however deeply it nests (the nesting
  // limit is for values that are read). Never recurses.
  virtual JsonResult<void> skip_value() = 0;
  // Takes the next value whole for a second read; its levels count toward the limit.
  virtual JsonResult<JsonCapture> capture_value() = 0;

  // A syntax-level refusal at the current place (text input notes where it is).
  virtual std::string syntax_error(std::string_view message) = 0;
};

// --- Error texts -------------------------------------------------------------------------

// "null", "boolean `true`", "integer `5`", "floating point `2.0`", "string \"x\"".
std::string json_describe(const JsonScalar& s);
// "invalid type: {found}, expected {expected}" for the next value, which it takes when it
// is a scalar (containers are named "sequence" and "map").
std::string json_invalid_type(JsonIn& in, std::string_view expected);
std::string json_invalid_type(std::string_view found, std::string_view expected);
std::string json_invalid_value(std::string_view found, std::string_view expected);
std::string json_invalid_length(std::size_t length, std::string_view expected);
std::string json_missing_field(std::string_view name);
std::string json_duplicate_field(std::string_view name);
// "unknown variant `x`, expected one of `A`, `B`, `C`".
std::string json_unknown_variant(std::string_view found, std::span<const std::string_view> names);
// "unknown field `x`, expected `a` or `b`" (", there are no fields" for a record without any).
std::string json_unknown_field(std::string_view found, std::span<const std::string_view> names);

// --- Primitive readers -----------------------------------------------------------------
// Each reads the next value; `expected` names the type in error texts the way every record
// reader names it ("usize", "u32", "f64" ...). Unsigned and signed readers take JSON
// integers only: a fraction or an exponent is refused even when the number is whole.

JsonResult<std::uint64_t> read_json_unsigned(JsonIn& in, std::uint64_t max,
                                             std::string_view expected);
JsonResult<std::int64_t> read_json_signed(JsonIn& in, std::int64_t min, std::int64_t max,
                                          std::string_view expected);
// Any JSON number; integers become the nearest double.
JsonResult<double> read_json_f64(JsonIn& in, std::string_view expected = "f64");
// Any JSON number, rounded to the nearest float. A record never holds an infinity (no
// writer has a form for one), so a magnitude beyond float's range is refused where it is
// read: "invalid value: floating point `1e+39`, expected a finite f32", followed by
// " in `{member}`" when the caller names the member, for records whose numbers stand in
// nameless lists. `json_read` of a float reads this way.
JsonResult<float> read_json_finite_f32(JsonIn& in, std::string_view member = {});
JsonResult<bool> read_json_bool(JsonIn& in);
// The view is valid until the next call on `in`.
JsonResult<std::string_view> read_json_str(JsonIn& in, std::string_view expected = "a string");
// null, else "invalid type: {}, expected {expected}".
JsonResult<void> read_json_null(JsonIn& in, std::string_view expected = "unit");

inline JsonResult<std::size_t> read_json_usize(JsonIn& in) {
  return read_json_unsigned(in, UINT64_MAX, "usize");
}

// Overloads for `json_field` and the list reader. On failure the destination holds
// something unspecified; the typed entry points below never hand such a value out.
JsonResult<void> json_read(JsonIn& in, bool& out);
JsonResult<void> json_read(JsonIn& in, double& out);
JsonResult<void> json_read(JsonIn& in, float& out);
JsonResult<void> json_read(JsonIn& in, std::uint8_t& out);
JsonResult<void> json_read(JsonIn& in, std::uint16_t& out);
JsonResult<void> json_read(JsonIn& in, std::uint32_t& out);
JsonResult<void> json_read(JsonIn& in, std::uint64_t& out);
JsonResult<void> json_read(JsonIn& in, std::int32_t& out);
JsonResult<void> json_read(JsonIn& in, std::int64_t& out);
JsonResult<void> json_read(JsonIn& in, std::string& out);
template <class T>
JsonResult<void> json_read(JsonIn& in, std::vector<T>& out);
template <class T>
JsonResult<void> json_read(JsonIn& in, std::optional<T>& out);

// A JSON array read element by element with `read_one(JsonIn&)`; "invalid type: {},
// expected a sequence" for anything else. The first failing element ends the read.
template <class F>
JsonResult<void> read_json_list(JsonIn& in, F&& read_one) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Array) return std::unexpected(json_invalid_type(in, "a sequence"));
  if (auto r = in.begin_array(); !r) return r;
  for (;;) {
    auto more = in.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
    if (auto r = read_one(in); !r) return r;
  }
}

template <class T>
JsonResult<void> json_read(JsonIn& in, std::vector<T>& out) {
  out.clear();
  return read_json_list(in, [&](JsonIn& in) -> JsonResult<void> {
    T item{};
    if (auto r = json_read(in, item); !r) return r;
    out.push_back(std::move(item));
    return {};
  });
}

// null reads as none; anything else as the value.
template <class T>
JsonResult<void> json_read(JsonIn& in, std::optional<T>& out) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t == JsonType::Null) {
    if (auto s = in.take_scalar(); !s) return std::unexpected(std::move(s.error()));
    out.reset();
    return {};
  }
  T item{};
  if (auto r = json_read(in, item); !r) return r;
  out = std::move(item);
  return {};
}

// --- Unit variants ----------------------------------------------------------------------

// A non-owning reference to `JsonResult<void>(std::size_t index, JsonIn* content)`.
class JsonVariantFn {
 public:
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, JsonVariantFn> &&
           std::is_invocable_r_v<JsonResult<void>, F&, std::size_t, JsonIn*>) JsonVariantFn(F&& f)
  noexcept  // NOLINT: implicit on purpose
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, std::size_t index, JsonIn* content) -> JsonResult<void> {
          return (*static_cast<std::remove_reference_t<F>*>(o))(index, content);
        }) {}
  JsonResult<void> operator()(std::size_t index, JsonIn* content) const {
    return call_(obj_, index, content);
  }

 private:
  void* obj_;
  JsonResult<void> (*call_)(void*, std::size_t, JsonIn*);
};

// A variant named by its name: the name as a string, or an object whose only key is the
// name and whose value is the variant's content. `on_variant(index, content)` gets the
// name's position in `names` and, for the object form, the input positioned at the content
// (which it must read whole), or null for the bare string. Names compare exactly; an
// unknown one gives "unknown variant `{}`, expected {}".
//
// Text input is read once, front to back: the name is judged before its content, and any
// other value, an empty object or a second key is refused where it stands with "expected
// value". A tree or a captured value is judged as a map first: "invalid type: {}, expected
// string or map", then "invalid value: map, expected map with a single key".
JsonResult<void> read_json_variant(JsonIn& in, std::span<const std::string_view> names,
                                   JsonVariantFn on_variant);
// A variant without content: the name, or the object form with null as the value
// ("invalid type: {}, expected unit" otherwise). Returns the index of the name in `names`.
JsonResult<std::size_t> read_json_unit_variant(JsonIn& in, std::span<const std::string_view> names);
// The name as a string only ("invalid type: {}, expected variant identifier" otherwise).
JsonResult<std::size_t> read_json_variant_identifier(JsonIn& in,
                                                     std::span<const std::string_view> names);

// --- Records ----------------------------------------------------------------------------

// A non-owning reference to `JsonResult<void>(JsonIn&)`; the callable must outlive it.
class JsonReadFn {
 public:
  template <class F>
  requires(!std::same_as<std::remove_cvref_t<F>, JsonReadFn> &&
           std::is_invocable_r_v<JsonResult<void>, F&, JsonIn&>) JsonReadFn(F&& f)
  noexcept {  // NOLINT: implicit on purpose
    using Target = std::remove_reference_t<F>;
    if constexpr (std::is_function_v<Target>) {
      target_.fn = reinterpret_cast<void (*)()>(&f);
      call_ = [](Ref t, JsonIn& in) -> JsonResult<void> {
        return reinterpret_cast<Target*>(t.fn)(in);
      };
    } else {
      target_.obj = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
      call_ = [](Ref t, JsonIn& in) -> JsonResult<void> {
        return (*static_cast<Target*>(t.obj))(in);
      };
    }
  }
  JsonResult<void> operator()(JsonIn& in) const { return call_(target_, in); }

 private:
  union Ref {
    void* obj;
    void (*fn)();
  };
  Ref target_;
  JsonResult<void> (*call_)(Ref, JsonIn&);
};

// One field of a record: its name and how to read its value. An optional field may be
// absent (the destination then keeps what it held); a required one gives
// "missing field `{}`".
template <class F>
struct JsonField {
  std::string_view name;
  F read;
  bool optional = false;
};

// A field read into `dest` by its `json_read`.
template <class T>
auto json_field(std::string_view name, T& dest) {
  auto read = [&dest](JsonIn& in) -> JsonResult<void> { return json_read(in, dest); };
  return JsonField<decltype(read)>{name, std::move(read), false};
}
template <class T>
auto json_optional_field(std::string_view name, T& dest) {
  auto read = [&dest](JsonIn& in) -> JsonResult<void> { return json_read(in, dest); };
  return JsonField<decltype(read)>{name, std::move(read), true};
}
// A field read by `read(JsonIn&) -> JsonResult<void>`.
template <class F>
auto json_field_with(std::string_view name, F read, bool optional = false) {
  return JsonField<F>{name, std::move(read), optional};
}

struct JsonFieldRef {
  std::string_view name;
  JsonReadFn read;
  bool optional;
};

// Reads a record of named fields, `type_name` being its name in error texts ("struct
// {type_name}"). Object form: keys in any order, others skipped with their values, a key
// met twice gives "duplicate field `{}`", and at the end the first missing required field
// in declared order gives "missing field `{}`". Array form: the fields in declared order;
// too few gives "invalid length {n}, expected struct {type_name} with {count} elements",
// too many is refused by the input. Anything else: "invalid type: {}, expected struct
// {type_name}".
//
// With `JsonUnknownKeys::Refuse` a key no field declares is an error ("unknown field `{}`,
// expected {}"), for records whose readers must not let anything through unchecked (the
// native document's manifest, stored conversations).
enum class JsonUnknownKeys : std::uint8_t { Skip, Refuse };
JsonResult<void> read_json_struct(JsonIn& in, std::string_view type_name,
                                  std::span<const JsonFieldRef> fields,
                                  JsonUnknownKeys unknown = JsonUnknownKeys::Skip);

template <class... F>
JsonResult<void> read_json_struct(JsonIn& in, std::string_view type_name, JsonField<F>... fields) {
  const JsonFieldRef refs[] = {
      JsonFieldRef{fields.name, JsonReadFn(fields.read), fields.optional}...};
  return read_json_struct(in, type_name, std::span<const JsonFieldRef>(refs));
}
template <class... F>
JsonResult<void> read_json_struct_strict(JsonIn& in, std::string_view type_name,
                                         JsonField<F>... fields) {
  const JsonFieldRef refs[] = {
      JsonFieldRef{fields.name, JsonReadFn(fields.read), fields.optional}...};
  return read_json_struct(in, type_name, std::span<const JsonFieldRef>(refs),
                          JsonUnknownKeys::Refuse);
}

// --- Entry points -----------------------------------------------------------------------

// Reads one JSON text holding exactly one value (surrounding white space allowed; anything
// after it gives "trailing characters"). Errors end with " at line {} column {}", the
// place where reading stopped. Text that is not valid UTF-8 inside a string is refused.
// Arrays and objects read (not skipped) may nest `max_depth` levels; a caller raises it
// only for a reader that never recurses per level.
JsonResult<void> read_json_text(std::string_view text, JsonReadFn read,
                                std::size_t max_depth = kJsonMaxDepth);
// Reads a document tree, refusing more nesting than `max_depth` as text would.
JsonResult<void> read_json_tree(const nlohmann::json& tree, JsonReadFn read,
                                std::size_t max_depth = kJsonMaxDepth);
// Reads a captured value again, with the nesting still allowed where it was captured.
JsonResult<void> read_json_buffered(const JsonCapture& capture, JsonReadFn read);

// --- Document trees ---------------------------------------------------------------------

// Any JSON value into a document tree (the last of repeated keys wins).
JsonResult<void> json_read(JsonIn& in, nlohmann::json& out);
// JSON text into a document tree, with this reader's checks and error texts. Built without
// recursion, so any `max_depth` is safe.
JsonResult<void> parse_json_tree(std::string_view text, nlohmann::json& out,
                                 std::size_t max_depth = kJsonMaxDepth);
// A document tree as text through `w`: members in the tree's (ascending) order, numbers in
// the writer's exact text. A non-finite number fails the writer.
void json_write_tree(JsonWriter& w, const nlohmann::json& tree);

namespace json_detail {
template <class F>
using ReadResult = std::invoke_result_t<F&, JsonIn&>;

template <class F, class Entry, class Source>
ReadResult<F> run_typed(Entry entry, const Source& source, F& read, std::size_t max_depth) {
  std::optional<ReadResult<F>> result;
  auto status = entry(source, max_depth, [&](JsonIn& in) -> JsonResult<void> {
    result.emplace(read(in));
    if (!*result) return std::unexpected(result->error());
    return {};
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return std::move(*result);
}
}  // namespace json_detail

// Typed forms of the entry points: `read(JsonIn&) -> JsonResult<T>`, or a `json_read`
// overload of a default-constructible T.
template <class F>
requires std::is_invocable_v<F&, JsonIn&> json_detail::ReadResult<F> json_from_text(
    std::string_view text, F&& read, std::size_t max_depth = kJsonMaxDepth) {
  return json_detail::run_typed([](std::string_view t, std::size_t depth,
                                   JsonReadFn fn) { return read_json_text(t, fn, depth); },
                                text, read, max_depth);
}
template <class F>
requires std::is_invocable_v<F&, JsonIn&> json_detail::ReadResult<F> json_from_tree(
    const nlohmann::json& tree, F&& read, std::size_t max_depth = kJsonMaxDepth) {
  return json_detail::run_typed([](const nlohmann::json& t, std::size_t depth,
                                   JsonReadFn fn) { return read_json_tree(t, fn, depth); },
                                tree, read, max_depth);
}
template <class F>
requires std::is_invocable_v<F&, JsonIn&> json_detail::ReadResult<F> json_from_buffered(
    const JsonCapture& capture, F&& read) {
  return json_detail::run_typed(
      [](const JsonCapture& c, std::size_t, JsonReadFn fn) { return read_json_buffered(c, fn); },
      capture, read, capture.max_depth());
}

template <class T>
JsonResult<T> from_json_text(std::string_view text) {
  return json_from_text(text, [](JsonIn& in) -> JsonResult<T> {
    T value{};
    if (auto r = json_read(in, value); !r) return std::unexpected(std::move(r.error()));
    return value;
  });
}
template <class T>
JsonResult<T> from_json_tree(const nlohmann::json& tree) {
  return json_from_tree(tree, [](JsonIn& in) -> JsonResult<T> {
    T value{};
    if (auto r = json_read(in, value); !r) return std::unexpected(std::move(r.error()));
    return value;
  });
}

}  // namespace tabrix::core
