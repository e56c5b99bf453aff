#include "json_helpers_min.hpp"

#include <vector>

namespace tabrix::model::json_min {
namespace {

// Depth is bounded by the input, which refuses the 128th level.
JsonResult<void> copy_value(JsonIn& in, core::JsonWriter& w) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  switch (*t) {
    case JsonType::Array: {
      if (auto r = in.begin_array(); !r) return r;
      w.begin_array();
      for (;;) {
        auto more = in.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        if (auto r = copy_value(in, w); !r) return r;
      }
      w.end_array();
      return {};
    }
    case JsonType::Object: {
      if (auto r = in.begin_object(); !r) return r;
      w.begin_object();
      for (;;) {
        auto key = in.next_key();
        if (!key) return std::unexpected(std::move(key.error()));
        if (!*key) break;
        w.key(**key);
        if (auto r = copy_value(in, w); !r) return r;
      }
      w.end_object();
      return {};
    }
    default: {
      auto s = in.take_scalar();
      if (!s) return std::unexpected(std::move(s.error()));
      switch (s->type) {
        case JsonType::Null:
          w.null();
          break;
        case JsonType::Bool:
          w.boolean(s->boolean);
          break;
        case JsonType::String:
          w.string(s->text);
          break;
        default:
          switch (s->number.kind) {
            case core::JsonNumber::Kind::U64:
              w.integer(s->number.u);
              break;
            case core::JsonNumber::Kind::I64:
              w.integer(s->number.i);
              break;
            case core::JsonNumber::Kind::F64:
              w.number(s->number.f);
              break;
          }
      }
      return {};
    }
  }
}

// An object or an array, the two forms of a record; anything else is refused by the record's
// name.
JsonResult<JsonType> kept_kind(JsonIn& in, std::string_view name) {
  auto t = in.peek();
  if (!t) return t;
  if (*t != JsonType::Object && *t != JsonType::Array)
    return std::unexpected(core::json_invalid_type(in, struct_expected(name)));
  return t;
}

}  // namespace

JsonResult<std::uint32_t> u32_map_key(std::string_view key) {
  const auto refuse = [](std::string text) { return std::unexpected(std::move(text)); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (key.empty() || !(key.front() == '-' || digit(key.front())))
    return refuse("invalid value: expected key to be a number in quotes");
  const bool negative = key.front() == '-';
  const std::string_view rest = negative ? key.substr(1) : key;
  std::size_t n = 0;
  while (n < rest.size() && digit(rest[n])) ++n;
  if (n == 0 || (n > 1 && rest.front() == '0')) return refuse("invalid number");
  if (n < rest.size()) return refuse("expected `\"`");
  const std::string_view digits = rest.substr(0, n);
  std::uint64_t v = 0;
  const bool overflow = digits.size() > 19;
  for (char c : digits) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  if (negative && v != 0)
    return refuse(core::json_invalid_value("integer `" + std::string(key) + "`", "u32"));
  if (overflow || v > UINT32_MAX)
    return refuse(core::json_invalid_value("integer `" + std::string(digits) + "`", "u32"));
  return static_cast<std::uint32_t>(v);
}

std::string tuple_expected(std::size_t n) {
  return "a tuple of size " + std::to_string(n);
}

JsonResult<void> read_kept_value(JsonIn& in, std::string& out) {
  std::string text;
  core::JsonWriter w(text);
  if (auto r = copy_value(in, w); !r) return r;
  if (auto r = w.finish(); !r) return r;
  out = std::move(text);
  return {};
}

JsonResult<void> read_kept(JsonIn& in, std::string_view name, std::span<const KeptKey> keys,
                           std::string& out) {
  auto t = kept_kind(in, name);
  if (!t) return std::unexpected(std::move(t.error()));
  const bool object = *t == JsonType::Object;
  std::string text;
  core::JsonWriter w(text);
  // One copier per declared key, so that the record reader settles presence, repeats and
  // array length while the values pass through to the kept text.
  struct Copier {
    const KeptKey* key;
    core::JsonWriter* w;
    bool object;
    JsonResult<void> operator()(JsonIn& in) const {
      if (object) w->key(key->key);
      return key->copy ? key->copy(in, *w) : copy_value(in, *w);
    }
  };
  std::vector<Copier> copiers;
  copiers.reserve(keys.size());
  std::vector<FieldRef> fields;
  fields.reserve(keys.size());
  for (const KeptKey& key : keys) {
    copiers.push_back(Copier{&key, &w, object});
    fields.push_back(FieldRef{key.key, core::JsonReadFn(copiers.back()), key.presence});
  }
  auto other = [&w](std::string_view key, JsonIn& in) -> JsonResult<void> {
    w.key(key);
    return copy_value(in, w);
  };
  if (object)
    w.begin_object();
  else
    w.begin_array();
  auto r = read_record_keeping_others(in, name, fields, other);
  if (!r) return r;
  if (object)
    w.end_object();
  else
    w.end_array();
  if (auto f = w.finish(); !f) return f;
  out = std::move(text);
  return {};
}

JsonResult<void> read_kept(JsonIn& in, std::string_view name, std::string& out) {
  if (auto t = kept_kind(in, name); !t) return std::unexpected(std::move(t.error()));
  return read_kept_value(in, out);
}

}  // namespace tabrix::model::json_min
