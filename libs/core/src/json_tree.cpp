#include <cmath>
#include <nlohmann/json.hpp>

#include "json_input.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::core {

namespace {

using Json = nlohmann::json;
using json_detail::expected_in_seq;

// ---------------------------------------------------------------------------------------
// Tree input

class TreeIn final : public JsonIn {
 public:
  TreeIn(const Json& root, bool buffered, std::size_t max_depth) noexcept
      : cur_(&root), max_depth_(max_depth), buffered_(buffered) {}

  JsonInputKind input_kind() const noexcept override {
    return buffered_ ? JsonInputKind::Buffered : JsonInputKind::Tree;
  }

  JsonResult<JsonType> peek() override {
    if (!cur_) return std::unexpected(std::string("no value to read"));
    switch (cur_->type()) {
      case Json::value_t::null:
        return JsonType::Null;
      case Json::value_t::boolean:
        return JsonType::Bool;
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float:
        return JsonType::Number;
      case Json::value_t::string:
        return JsonType::String;
      case Json::value_t::array:
        return JsonType::Array;
      case Json::value_t::object:
        return JsonType::Object;
      default:
        return std::unexpected(std::string("unsupported value in JSON document"));
    }
  }

  JsonResult<JsonScalar> take_scalar() override {
    auto t = peek();
    if (!t) return std::unexpected(std::move(t.error()));
    JsonScalar s;
    s.type = *t;
    const Json& v = *cur_;
    switch (*t) {
      case JsonType::Null:
        break;
      case JsonType::Bool:
        s.boolean = v.get<bool>();
        break;
      case JsonType::Number:
        if (v.is_number_unsigned()) {
          s.number = JsonNumber::from_u64(v.get<std::uint64_t>());
        } else if (v.is_number_integer()) {
          const auto i = v.get<std::int64_t>();
          s.number = i >= 0 ? JsonNumber::from_u64(static_cast<std::uint64_t>(i))
                            : JsonNumber::from_i64(i);
        } else {
          const double x = v.get<double>();
          // A program-built tree can hold what no JSON text can.
          if (!std::isfinite(x)) return std::unexpected(std::string("number out of range"));
          s.number = JsonNumber::from_f64(x);
        }
        break;
      case JsonType::String: {
        const auto& str = v.get_ref<const Json::string_t&>();
        if (!utf8_valid(str)) return std::unexpected(std::string("invalid UTF-8 in string"));
        s.text = str;
        break;
      }
      default:
        return std::unexpected(std::string("expected value"));
    }
    cur_ = nullptr;
    return s;
  }

  JsonResult<void> begin_array() override { return open(JsonType::Array); }
  JsonResult<void> begin_object() override { return open(JsonType::Object); }

  JsonResult<bool> next_element() override {
    Frame& f = stack_.back();
    const auto& arr = f.node->get_ref<const Json::array_t&>();
    if (f.index < arr.size()) {
      cur_ = &arr[f.index++];
      return true;
    }
    stack_.pop_back();
    return false;
  }

  JsonResult<void> finish_array(std::size_t taken) override {
    Frame& f = stack_.back();
    const std::size_t size = f.node->get_ref<const Json::array_t&>().size();
    if (f.index < size) {
      return std::unexpected(json_invalid_length(
          size, buffered_ ? expected_in_seq(taken) : std::string("fewer elements in array")));
    }
    stack_.pop_back();
    return {};
  }

  JsonResult<std::optional<std::string_view>> next_key() override {
    Frame& f = stack_.back();
    const auto& obj = f.node->get_ref<const Json::object_t&>();
    if (f.it == obj.end()) {
      stack_.pop_back();
      return std::nullopt;
    }
    const std::string& key = f.it->first;
    if (!utf8_valid(key)) return std::unexpected(std::string("invalid UTF-8 in string"));
    cur_ = &f.it->second;
    ++f.it;
    return std::string_view(key);
  }

  JsonResult<void> skip_value() override {
    if (!cur_) return std::unexpected(std::string("no value to read"));
    cur_ = nullptr;
    return {};
  }

  JsonResult<JsonCapture> capture_value() override {
    if (!cur_) return std::unexpected(std::string("no value to read"));
    auto c = JsonCapture::of_tree(*cur_, max_depth_ - stack_.size());
    cur_ = nullptr;
    return c;
  }

  std::string syntax_error(std::string_view message) override { return std::string(message); }

 private:
  struct Frame {
    const Json* node;
    std::size_t index;
    Json::object_t::const_iterator it;
  };

  JsonResult<void> open(JsonType type) {
    auto t = peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t != type)
      return std::unexpected(
          std::string(type == JsonType::Array ? "expected `[`" : "expected `{`"));
    if (stack_.size() >= max_depth_)
      return std::unexpected(std::string("recursion limit exceeded"));
    Frame& f = stack_.emplace_back();
    f.node = cur_;
    f.index = 0;
    if (type == JsonType::Object) f.it = cur_->get_ref<const Json::object_t&>().begin();
    cur_ = nullptr;
    return {};
  }

  const Json* cur_;
  std::size_t max_depth_;
  bool buffered_;
  std::vector<Frame> stack_;  // the open containers, innermost last
};

}  // namespace

JsonResult<void> json_detail::read_tree_input(const nlohmann::json& tree, bool buffered,
                                              std::size_t max_depth, JsonReadFn read) {
  TreeIn in(tree, buffered, max_depth);
  return read(in);
}

JsonResult<void> read_json_tree(const nlohmann::json& tree, JsonReadFn read,
                                std::size_t max_depth) {
  return json_detail::read_tree_input(tree, false, max_depth, read);
}

// ---------------------------------------------------------------------------------------
// Document trees

JsonResult<void> json_read(JsonIn& in, nlohmann::json& out) {
  // Iterative: the input may allow any depth. `open` holds the containers being filled,
  // innermost last; each stays put while its children are added, since only the innermost
  // one grows.
  std::vector<Json*> open;
  Json* target = &out;
  for (;;) {
    auto t = in.peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t == JsonType::Array || *t == JsonType::Object) {
      const bool array = *t == JsonType::Array;
      if (auto r = array ? in.begin_array() : in.begin_object(); !r) return r;
      *target = array ? Json::array() : Json::object();
      open.push_back(target);
    } else {
      auto s = in.take_scalar();
      if (!s) return std::unexpected(std::move(s.error()));
      switch (s->type) {
        case JsonType::Null:
          *target = nullptr;
          break;
        case JsonType::Bool:
          *target = s->boolean;
          break;
        case JsonType::String:
          *target = std::string(s->text);
          break;
        default:
          switch (s->number.kind) {
            case JsonNumber::Kind::U64:
              *target = s->number.u;
              break;
            case JsonNumber::Kind::I64:
              *target = s->number.i;
              break;
            default:
              *target = s->number.f;
              break;
          }
      }
    }
    // Find where the next value goes, closing containers that have ended.
    target = nullptr;
    while (!target) {
      if (open.empty()) return {};
      Json& c = *open.back();
      if (c.is_array()) {
        auto more = in.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (*more) {
          c.push_back(nullptr);
          target = &c.back();
          continue;
        }
      } else {
        auto key = in.next_key();
        if (!key) return std::unexpected(std::move(key.error()));
        if (*key) {
          target = &c[std::string(**key)];  // the last of repeated keys wins
          continue;
        }
      }
      open.pop_back();
    }
  }
}

JsonResult<void> parse_json_tree(std::string_view text, nlohmann::json& out,
                                 std::size_t max_depth) {
  Json tree;
  auto r = read_json_text(
      text, [&](JsonIn& in) { return json_read(in, tree); }, max_depth);
  if (!r) return r;
  out = std::move(tree);
  return {};
}

void json_write_tree(JsonWriter& w, const nlohmann::json& tree) {
  // Iterative: a program-built tree may be nested deeper than any stack allows.
  struct Frame {
    const Json* node;
    std::size_t index;
    Json::object_t::const_iterator it;
  };
  std::vector<Frame> stack;
  const Json* next = &tree;
  for (;;) {
    if (next) {
      const Json& v = *next;
      next = nullptr;
      switch (v.type()) {
        case Json::value_t::array:
          w.begin_array();
          stack.push_back({&v, 0, {}});
          break;
        case Json::value_t::object:
          w.begin_object();
          stack.push_back({&v, 0, v.get_ref<const Json::object_t&>().begin()});
          break;
        case Json::value_t::boolean:
          w.boolean(v.get<bool>());
          break;
        case Json::value_t::number_unsigned:
          w.integer(v.get<std::uint64_t>());
          break;
        case Json::value_t::number_integer:
          w.integer(v.get<std::int64_t>());
          break;
        case Json::value_t::number_float:
          w.number(v.get<double>());
          break;
        case Json::value_t::string:
          w.string(v.get_ref<const Json::string_t&>());
          break;
        default:
          w.null();
          break;
      }
    }
    if (stack.empty() || w.failed()) return;
    Frame& f = stack.back();
    if (f.node->is_array()) {
      const auto& arr = f.node->get_ref<const Json::array_t&>();
      if (f.index < arr.size()) {
        next = &arr[f.index++];
      } else {
        w.end_array();
        stack.pop_back();
      }
    } else {
      if (f.it != f.node->get_ref<const Json::object_t&>().end()) {
        w.key(f.it->first);
        next = &f.it->second;
        ++f.it;
      } else {
        w.end_object();
        stack.pop_back();
      }
    }
  }
}

}  // namespace tabrix::core
