#include "tabrix/model/external_cache.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "json_tree.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value_json.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

namespace {

constexpr std::string_view kBadRequest = "Invalid external function request";
constexpr std::string_view kNonFinite = "Non-finite external value";
constexpr std::string_view kLongText = "External text exceeds the cell limit";
constexpr std::string_view kNested = "Nested external arrays are unsupported";
constexpr std::string_view kBadProvider = "Invalid external source description";
constexpr std::string_view kBadArray = "External result array exceeds its limits";
constexpr std::string_view kBadImage = "Invalid cached IMAGE result";
constexpr std::string_view kBadCache = "External cache or default language exceeds its limits";
constexpr std::string_view kTooBig = "External cache exceeds 32 MiB";
constexpr std::string_view kDuplicate = "Duplicate external cache request";

constexpr std::array<std::string_view, 5> kFunctions = {"IMAGE", "TRANSLATE", "WEBSERVICE",
                                                        "STOCKHISTORY", "DETECTLANGUAGE"};

std::unexpected<std::string> failure(std::string_view message) {
  return std::unexpected(std::string(message));
}

// Sizes saturate: a sum that wrapped could slip back under a limit.
std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

bool provider_ok(std::string_view text) {
  if (text.size() > external::kMaxProviderBytes) return false;
  for (std::size_t i = 0; i < text.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, i);
    if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) return false;
    i += c.length;
  }
  return true;
}

bool image_ok(const ExternalEntry& entry) {
  const ExternalImage& image = *entry.image;
  if (!image.picture) return false;
  const CellPicture& picture = *image.picture;
  const ImageOptions& o = image.options;
  if (entry.request.function != "IMAGE") return false;
  if (!entry.value.is_error() || entry.value.as_error() != core::CellError::Value) return false;
  if (!(o == picture.options)) return false;
  if (picture.data.empty() || picture.data.size() > external::kMaxPictureBytes) return false;
  if (picture.mime != "image/jpeg" && picture.mime != "image/png") return false;
  if (core::utf8_char_count(picture.alt) > external::kMaxTextChars) return false;
  if (o.sizing > 3) return false;
  if (o.sizing == 3) {
    const auto side_ok = [](const std::optional<std::uint32_t>& side) {
      return !side || (*side >= 1 && *side <= external::kMaxPictureSide);
    };
    return (o.height || o.width) && side_ok(o.height) && side_ok(o.width);
  }
  return !o.height && !o.width;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Checks

namespace external {

std::expected<std::uint64_t, std::string> scalar_bytes(const core::Value& value) {
  switch (value.kind()) {
    case core::Value::Kind::Number:
      if (!std::isfinite(value.as_number())) return failure(kNonFinite);
      return 16;
    case core::Value::Kind::Text: {
      const std::string_view text = value.as_text();
      // Bytes bound characters from above: only long texts need counting.
      if (text.size() > kMaxTextChars && core::utf8_char_count(text) > kMaxTextChars)
        return failure(kLongText);
      return text.size();
    }
    case core::Value::Kind::Array:
      return failure(kNested);
    default:
      return 16;
  }
}

bool language_code(std::string_view text) noexcept {
  if (text.size() < 2 || text.size() > 35) return false;
  if (text.front() == '-' || text.back() == '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-') {
      if (text[i + 1] == '-') return false;  // never the last: that one is not "-"
    } else if (!core::is_ascii_alpha(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace external

std::expected<std::uint64_t, std::string> ExternalRequest::validate() const {
  bool known = false;
  for (std::string_view name : kFunctions) known = known || function == name;
  if (!known || arguments.empty() || arguments.size() > external::kMaxArguments)
    return failure(kBadRequest);
  std::uint64_t size = function.size();
  for (const core::Value& argument : arguments) {
    auto bytes = external::scalar_bytes(argument);
    if (!bytes) return bytes;
    size = add(size, *bytes);
  }
  return size;
}

std::expected<std::uint64_t, std::string> ExternalEntry::validate() const {
  auto size = request.validate();
  if (!size) return size;
  if (!provider_ok(provider)) return failure(kBadProvider);
  std::uint64_t total = add(*size, provider.size());

  if (value.is_array()) {
    const core::Array& a = value.as_array();
    std::size_t cells = 0;
    if (a.rows() == 0 || a.cols() == 0 || __builtin_mul_overflow(a.rows(), a.cols(), &cells) ||
        cells != a.data().size() || cells > external::kMaxArrayValues)
      return failure(kBadArray);
    for (const core::Value& element : a.data()) {
      auto bytes = external::scalar_bytes(element);
      if (!bytes) return bytes;
      total = add(total, *bytes);
    }
  } else {
    auto bytes = external::scalar_bytes(value);
    if (!bytes) return bytes;
    total = add(total, *bytes);
  }

  if (image) {
    if (!image_ok(*this)) return failure(kBadImage);
    total = add(total, image->picture->data.size());
    total = add(total, image->picture->alt.size());
  }
  return total;
}

std::expected<void, std::string> ExternalData::validate() const {
  if (entries.size() > external::kMaxEntries || !external::language_code(default_language))
    return failure(kBadCache);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto size = entries[i].validate();
    if (!size) return std::unexpected(std::move(size.error()));
    total = add(total, *size);
    if (total > external::kMaxTotalBytes) return failure(kTooBig);
    // At most 1,024 entries, so at most 523,776 comparisons.
    for (std::size_t j = 0; j < i; ++j)
      if (entries[j].request == entries[i].request) return failure(kDuplicate);
  }
  return {};
}

std::expected<void, std::string> ExternalData::put(ExternalEntry entry) {
  if (auto size = entry.validate(); !size) return std::unexpected(std::move(size.error()));
  // Texts and values are copied, pictures shared.
  ExternalData next = *this;
  auto same = std::find_if(next.entries.begin(), next.entries.end(),
                           [&entry](const ExternalEntry& e) { return e.request == entry.request; });
  if (same != next.entries.end())
    *same = std::move(entry);
  else
    next.entries.push_back(std::move(entry));
  if (auto r = next.validate(); !r) return r;
  *this = std::move(next);
  return {};
}

bool operator==(const ExternalImage& a, const ExternalImage& b) {
  if (!(a.options == b.options)) return false;
  if (!a.picture || !b.picture) return !a.picture && !b.picture;
  return a.picture.same(b.picture) || *a.picture == *b.picture;
}

// ---------------------------------------------------------------------------------------
// JSON forms

void json_write(core::JsonWriter& w, const ExternalRequest& request) {
  w.begin_object();
  w.field("function", request.function);
  w.field("arguments", request.arguments);
  w.end_object();
}

void json_write(core::JsonWriter& w, const ExternalImage& image) {
  w.begin_object();
  w.key("picture");
  // An empty handle has no picture to write; null reads back as the fault it is.
  if (image.picture)
    json_write(w, *image.picture);
  else
    w.null();
  w.field("options", image.options);
  w.end_object();
}

void json_write(core::JsonWriter& w, const ExternalEntry& entry) {
  w.begin_object();
  w.field("request", entry.request);
  w.field("value", entry.value);
  w.field("image", entry.image);
  w.field("provider", entry.provider);
  w.end_object();
}

void json_write(core::JsonWriter& w, const ExternalData& data) {
  w.begin_object();
  w.field("default_language", data.default_language);
  w.field("entries", data.entries);
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, ExternalRequest& out) {
  ExternalRequest request;
  auto r = read_record(in, "ExternalRequest", required_field("function", request.function),
                       required_field("arguments", request.arguments));
  if (r) out = std::move(request);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, ExternalImage& out) {
  ExternalImage image;
  auto r = read_record(in, "ExternalImage", required_field("picture", image.picture),
                       required_field("options", image.options));
  if (r) out = std::move(image);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, ExternalEntry& out) {
  ExternalEntry entry;
  auto r = read_record(in, "ExternalEntry", required_field("request", entry.request),
                       required_field("value", entry.value), optional_field("image", entry.image),
                       required_field("provider", entry.provider));
  if (r) out = std::move(entry);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, ExternalData& out) {
  ExternalData data;
  auto r =
      read_record(in, "ExternalData", defaulted_field("default_language", data.default_language),
                  defaulted_field("entries", data.entries));
  if (r) out = std::move(data);
  return r;
}

core::JsonResult<void> to_json_tree(const ExternalRequest& request, nlohmann::json& out) {
  return detail::tree_of(request, out);
}
core::JsonResult<void> to_json_tree(const ExternalEntry& entry, nlohmann::json& out) {
  return detail::tree_of(entry, out);
}
core::JsonResult<void> to_json_tree(const ExternalData& data, nlohmann::json& out) {
  return detail::tree_of(data, out);
}

}  // namespace tabrix::model
