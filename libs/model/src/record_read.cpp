#include "tabrix/model/record_read.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace tabrix::model {

namespace {

JsonResult<void> read_positional(JsonIn& in, std::span<const FieldRef> fields,
                                 std::string_view prefix, std::string_view name) {
  if (auto r = in.begin_array(); !r) return r;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto more = in.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      // The array ended early: what is left must be able to take its default.
      for (std::size_t j = i; j < fields.size(); ++j)
        if (fields[j].presence != Presence::Defaulted)
          return std::unexpected(core::json_invalid_length(
              j, fmt::format("{}{}", prefix, struct_expected_count(name, fields.size()))));
      return {};
    }
    if (auto r = fields[i].read(in); !r) return r;
  }
  return in.finish_array(fields.size());
}

JsonResult<void> read_object(JsonIn& in, std::span<const FieldRef> fields,
                             const OtherKeyFn* other) {
  if (auto r = in.begin_object(); !r) return r;
  // Records have a handful of fields; only very wide ones need the heap for this.
  constexpr std::size_t kInline = 64;
  bool seen_inline[kInline] = {};
  std::vector<bool> seen_heap;
  const bool heap = fields.size() > kInline;
  if (heap) seen_heap.resize(fields.size());
  auto seen = [&](std::size_t i) -> bool { return heap ? bool(seen_heap[i]) : seen_inline[i]; };
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    std::size_t i = 0;
    while (i < fields.size() && fields[i].key != **key) ++i;
    if (i == fields.size()) {
      // No record refuses keys it does not know. The input passes over the value with a
      // loop of its own, never by recursion, whatever the value holds.
      if (auto r = other ? (*other)(**key, in) : in.skip_value(); !r) return r;
      continue;
    }
    if (seen(i)) return std::unexpected(core::json_duplicate_field(fields[i].key));
    if (heap)
      seen_heap[i] = true;
    else
      seen_inline[i] = true;
    if (auto r = fields[i].read(in); !r) return r;
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!seen(i) && fields[i].presence == Presence::Required)
      return std::unexpected(core::json_missing_field(fields[i].key));
  return {};
}

}  // namespace

std::string struct_expected(std::string_view name) {
  return fmt::format("struct {}", name);
}

std::string struct_expected_count(std::string_view name, std::size_t count) {
  return fmt::format("struct {} with {} element{}", name, count, count == 1 ? "" : "s");
}

std::string fixed_array_expected(std::size_t n) {
  return fmt::format("an array of length {}", n);
}

namespace {

// Other keys are passed over unless `other` takes them.
JsonResult<void> read_either_form(JsonIn& in, std::string_view name,
                                  std::span<const FieldRef> fields, const OtherKeyFn* other) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t == JsonType::Object) return read_object(in, fields, other);
  if (*t == JsonType::Array) return read_positional(in, fields, "", name);
  return std::unexpected(core::json_invalid_type(in, struct_expected(name)));
}

}  // namespace

JsonResult<void> read_record(JsonIn& in, std::string_view name, std::span<const FieldRef> fields) {
  return read_either_form(in, name, fields, nullptr);
}

JsonResult<void> read_record_keeping_others(JsonIn& in, std::string_view name,
                                            std::span<const FieldRef> fields, OtherKeyFn other) {
  return read_either_form(in, name, fields, &other);
}

JsonResult<void> read_tuple_record(JsonIn& in, std::string_view name,
                                   std::span<const FieldRef> fields) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t == JsonType::Array) return read_positional(in, fields, "tuple ", name);
  return std::unexpected(
      core::json_invalid_type(in, fmt::format("tuple {}", struct_expected(name))));
}

JsonResult<bool> take_null(JsonIn& in) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Null) return false;
  if (auto s = in.take_scalar(); !s) return std::unexpected(std::move(s.error()));
  return true;
}

JsonResult<bool> read_bool(JsonIn& in) {
  return core::read_json_bool(in);
}

JsonResult<std::string_view> read_text(JsonIn& in) {
  return core::read_json_str(in, "a string");
}

JsonResult<void> read_record_text(std::string_view text, core::JsonReadFn read,
                                  std::size_t max_depth) {
  return core::read_json_text(text, read, max_depth);
}

JsonResult<void> read_record_tree(const nlohmann::json& tree, core::JsonReadFn read) {
  return core::read_json_tree(tree, read);
}

}  // namespace tabrix::model
