#include "tabrix/core/value_json.hpp"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace tabrix::core {

namespace {

enum class Tag : std::uint8_t { Empty, Number, Text, Bool, Error, Array };

constexpr std::string_view kTagNames[] = {"Empty", "Number", "Text", "Bool", "Error", "Array"};

const std::array<std::string_view, kCellErrorCount>& error_names() {
  static const auto names = [] {
    std::array<std::string_view, kCellErrorCount> a{};
    for (std::size_t i = 0; i < kCellErrorCount; ++i) a[i] = error_name(CellError(i));
    return a;
  }();
  return names;
}

void write_tagged(JsonWriter& w, std::string_view tag) {
  w.begin_object();
  w.key("t");
  w.string(tag);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Writing

void json_write(JsonWriter& w, CellError e) {
  w.string(error_name(e));
}

void json_write(JsonWriter& w, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      write_tagged(w, "Empty");
      break;
    case Value::Kind::Number: {
      const double x = v.as_number();
      if (!std::isfinite(x)) {
        // What a non-finite result stands for; null would read back as no number at all.
        write_tagged(w, "Error");
        w.key("v");
        json_write(w, CellError::Num);
        break;
      }
      write_tagged(w, "Number");
      w.key("v");
      w.number(x);
      break;
    }
    case Value::Kind::Text:
      write_tagged(w, "Text");
      w.key("v");
      w.string(v.as_text());
      break;
    case Value::Kind::Bool:
      write_tagged(w, "Bool");
      w.key("v");
      w.boolean(v.as_bool());
      break;
    case Value::Kind::Error:
      write_tagged(w, "Error");
      w.key("v");
      json_write(w, v.as_error());
      break;
    case Value::Kind::Array:
      write_tagged(w, "Array");
      w.key("v");
      json_write(w, v.as_array());
      break;
  }
  w.end_object();
}

namespace {

void write_array_form(JsonWriter& w, std::size_t rows, std::size_t cols,
                      const std::vector<Value>& data) {
  w.begin_object();
  w.key("rows");
  w.integer(static_cast<std::uint64_t>(rows));
  w.key("cols");
  w.integer(static_cast<std::uint64_t>(cols));
  w.key("data");
  w.begin_array();
  for (const Value& x : data) json_write(w, x);
  w.end_array();
  w.end_object();
}

}  // namespace

void json_write(JsonWriter& w, const Array& a) {
  write_array_form(w, a.rows(), a.cols(), a.data());
}

void json_write(JsonWriter& w, const ArrayFields& a) {
  write_array_form(w, a.rows, a.cols, a.data);
}

std::string value_to_json(const Value& v, JsonStyle style) {
  return to_json_text(v, style);
}

void value_to_json_tree(const Value& v, nlohmann::json& out) {
  using Json = nlohmann::json;
  Json obj = Json::object();
  switch (v.kind()) {
    case Value::Kind::Empty:
      obj["t"] = "Empty";
      break;
    case Value::Kind::Number:
      if (std::isfinite(v.as_number())) {
        obj["t"] = "Number";
        obj["v"] = v.as_number();
      } else {
        obj["t"] = "Error";
        obj["v"] = std::string(error_name(CellError::Num));
      }
      break;
    case Value::Kind::Text:
      obj["t"] = "Text";
      obj["v"] = std::string(v.as_text());
      break;
    case Value::Kind::Bool:
      obj["t"] = "Bool";
      obj["v"] = v.as_bool();
      break;
    case Value::Kind::Error:
      obj["t"] = "Error";
      obj["v"] = std::string(error_name(v.as_error()));
      break;
    case Value::Kind::Array: {
      const Array& a = v.as_array();
      Json data = Json::array();
      data.get_ref<Json::array_t&>().reserve(a.data().size());
      for (const Value& x : a.data()) {
        Json item;
        value_to_json_tree(x, item);
        data.push_back(std::move(item));
      }
      Json arr = Json::object();
      arr["rows"] = static_cast<std::uint64_t>(a.rows());
      arr["cols"] = static_cast<std::uint64_t>(a.cols());
      arr["data"] = std::move(data);
      obj["t"] = "Array";
      obj["v"] = std::move(arr);
      break;
    }
  }
  out = std::move(obj);
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

JsonResult<Value> read_content(JsonIn& in, Tag tag) {
  switch (tag) {
    case Tag::Empty: {
      if (auto r = read_json_null(in, "unit variant Value::Empty"); !r)
        return std::unexpected(std::move(r.error()));
      return Value();
    }
    case Tag::Number: {
      auto x = read_json_f64(in);
      if (!x) return std::unexpected(std::move(x.error()));
      return Value::number(*x);
    }
    case Tag::Text: {
      auto s = read_json_str(in);
      if (!s) return std::unexpected(std::move(s.error()));
      return Value::text(*s);
    }
    case Tag::Bool: {
      auto b = read_json_bool(in);
      if (!b) return std::unexpected(std::move(b.error()));
      return Value::boolean(*b);
    }
    case Tag::Error: {
      auto e = read_cell_error(in);
      if (!e) return std::unexpected(std::move(e.error()));
      return Value::error(*e);
    }
    case Tag::Array: {
      auto a = read_array(in);
      if (!a) return std::unexpected(std::move(a.error()));
      return Value::array(std::move(*a));
    }
  }
  return std::unexpected(std::string("unknown value tag"));
}

JsonResult<Tag> read_tag(JsonIn& in) {
  auto i = read_json_unit_variant(in, kTagNames);
  if (!i) return std::unexpected(std::move(i.error()));
  return Tag(*i);
}

enum class KeyKind : std::uint8_t { End, T, V, Other };

JsonResult<KeyKind> next_value_key(JsonIn& in) {
  auto k = in.next_key();
  if (!k) return std::unexpected(std::move(k.error()));
  if (!*k) return KeyKind::End;
  if (**k == "t") return KeyKind::T;
  if (**k == "v") return KeyKind::V;
  return KeyKind::Other;
}

// Passes over other keys; returns the next "t", "v" or the end of the object.
JsonResult<KeyKind> next_tag_or_content(JsonIn& in) {
  for (;;) {
    auto k = next_value_key(in);
    if (!k || *k != KeyKind::Other) return k;
    if (auto r = in.skip_value(); !r) return std::unexpected(std::move(r.error()));
  }
}

JsonResult<Value> read_value_object(JsonIn& in) {
  if (auto r = in.begin_object(); !r) return std::unexpected(std::move(r.error()));
  auto k = next_tag_or_content(in);
  if (!k) return std::unexpected(std::move(k.error()));
  Value result;
  if (*k == KeyKind::End) return std::unexpected(json_missing_field("t"));
  if (*k == KeyKind::T) {
    auto tag = read_tag(in);
    if (!tag) return std::unexpected(std::move(tag.error()));
    k = next_tag_or_content(in);
    if (!k) return std::unexpected(std::move(k.error()));
    if (*k == KeyKind::T) return std::unexpected(json_duplicate_field("t"));
    if (*k == KeyKind::End) {
      if (*tag == Tag::Empty) return Value();
      return std::unexpected(json_missing_field("v"));
    }
    auto v = read_content(in, *tag);
    if (!v) return v;
    result = std::move(*v);
  } else {
    // The content came first: keep it whole until the tag says how to read it.
    auto content = in.capture_value();
    if (!content) return std::unexpected(std::move(content.error()));
    k = next_tag_or_content(in);
    if (!k) return std::unexpected(std::move(k.error()));
    if (*k == KeyKind::V) return std::unexpected(json_duplicate_field("v"));
    if (*k == KeyKind::End) return std::unexpected(json_missing_field("t"));
    auto tag = read_tag(in);
    if (!tag) return std::unexpected(std::move(tag.error()));
    auto v = json_from_buffered(*content, [&](JsonIn& b) { return read_content(b, *tag); });
    if (!v) return v;
    result = std::move(*v);
  }
  k = next_tag_or_content(in);
  if (!k) return std::unexpected(std::move(k.error()));
  if (*k == KeyKind::End) return result;
  return std::unexpected(json_duplicate_field(*k == KeyKind::T ? "t" : "v"));
}

constexpr std::string_view kValueExpected = "adjacently tagged enum Value";

JsonResult<Value> read_value_sequence(JsonIn& in) {
  if (auto r = in.begin_array(); !r) return std::unexpected(std::move(r.error()));
  auto more = in.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(json_invalid_length(0, kValueExpected));
  auto i = read_json_variant_identifier(in, kTagNames);
  if (!i) return std::unexpected(std::move(i.error()));
  more = in.next_element();
  if (!more) return std::unexpected(std::move(more.error()));
  if (!*more) return std::unexpected(json_invalid_length(1, kValueExpected));
  auto v = read_content(in, Tag(*i));
  if (!v) return v;
  if (auto r = in.finish_array(2); !r) return std::unexpected(std::move(r.error()));
  return v;
}

}  // namespace

JsonResult<Value> read_value(JsonIn& in) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  switch (*t) {
    case JsonType::Object:
      return read_value_object(in);
    case JsonType::Array:
      return read_value_sequence(in);
    default:
      return std::unexpected(json_invalid_type(in, kValueExpected));
  }
}

JsonResult<CellError> read_cell_error(JsonIn& in) {
  auto i = read_json_unit_variant(in, error_names());
  if (!i) return std::unexpected(std::move(i.error()));
  return CellError(*i);
}

JsonResult<ArrayFields> read_array_fields(JsonIn& in) {
  ArrayFields f;
  auto r = read_json_struct(in, "ArrayFields",
                            json_field_with("rows",
                                            [&](JsonIn& in) -> JsonResult<void> {
                                              auto n = read_json_usize(in);
                                              if (!n) return std::unexpected(std::move(n.error()));
                                              f.rows = *n;
                                              return {};
                                            }),
                            json_field_with("cols",
                                            [&](JsonIn& in) -> JsonResult<void> {
                                              auto n = read_json_usize(in);
                                              if (!n) return std::unexpected(std::move(n.error()));
                                              f.cols = *n;
                                              return {};
                                            }),
                            json_field("data", f.data));
  if (!r) return std::unexpected(std::move(r.error()));
  return f;
}

JsonResult<Array> read_array(JsonIn& in) {
  auto f = read_array_fields(in);
  if (!f) return std::unexpected(std::move(f.error()));
  return Array::from_fields(std::move(*f));
}

JsonResult<std::vector<Value>> read_values(JsonIn& in) {
  std::vector<Value> out;
  if (auto r = json_read(in, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

JsonResult<void> json_read(JsonIn& in, Value& out) {
  auto v = read_value(in);
  if (!v) return std::unexpected(std::move(v.error()));
  out = std::move(*v);
  return {};
}

JsonResult<void> json_read(JsonIn& in, CellError& out) {
  auto e = read_cell_error(in);
  if (!e) return std::unexpected(std::move(e.error()));
  out = *e;
  return {};
}

JsonResult<void> json_read(JsonIn& in, ArrayFields& out) {
  auto f = read_array_fields(in);
  if (!f) return std::unexpected(std::move(f.error()));
  out = std::move(*f);
  return {};
}

JsonResult<Value> value_from_json(std::string_view text) {
  return json_from_text(text, read_value);
}

JsonResult<Value> value_from_json_tree(const nlohmann::json& tree) {
  return json_from_tree(tree, read_value);
}

}  // namespace tabrix::core
