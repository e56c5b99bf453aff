#include "tabrix/model/base64.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace tabrix::model::b64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63: the character's value; kSkip: passed over; kBad: not base64.
constexpr std::uint8_t kSkip = 0xFE;
constexpr std::uint8_t kBad = 0xFF;

constexpr auto kDecode = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(kBad);
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  for (char c : {'\t', '\n', '\f', '\r', ' ', '='}) t[static_cast<unsigned char>(c)] = kSkip;
  return t;
}();

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.resize((bytes.size() + 2) / 3 * 4);
  char* o = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = kAlphabet[(v >> 6) & 63];
    *o++ = kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    *o++ = kAlphabet[v >> 18];
    *o++ = kAlphabet[(v >> 12) & 63];
    *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *o++ = '=';
  }
  return out;
}

std::optional<Bytes> decode(std::string_view text) {
  Bytes out(text.size() / 4 * 3 + 3);
  std::uint8_t* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::uint32_t buffer = 0;
  int bits = 0;
  while (p < end) {
    // Whole groups of four alphabet characters on a byte boundary, the usual case.
    if (bits == 0) {
      while (end - p >= 4) {
        const std::uint32_t a = kDecode[p[0]], b = kDecode[p[1]], c = kDecode[p[2]],
                            d = kDecode[p[3]];
        if ((a | b | c | d) >= 64) break;
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<std::uint8_t>(v >> 16);
        o[1] = static_cast<std::uint8_t>(v >> 8);
        o[2] = static_cast<std::uint8_t>(v);
        o += 3;
        p += 4;
      }
      if (p == end) break;
    }
    const std::uint8_t v = kDecode[*p++];
    if (v < 64) {
      buffer = (buffer << 6) | v;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        *o++ = static_cast<std::uint8_t>(buffer >> bits);
        buffer &= (1u << bits) - 1;
      }
    } else if (v == kBad) {
      return std::nullopt;
    }
  }
  // Fewer than eight bits may be left; they are dropped unchecked.
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

void serialize(core::JsonWriter& w, std::span<const std::uint8_t> bytes) {
  w.string(encode(bytes));
}

JsonResult<Bytes> deserialize(JsonIn& in) {
  auto text = read_text(in);
  if (!text) return std::unexpected(std::move(text.error()));
  auto bytes = decode(*text);
  if (!bytes) return std::unexpected(std::string(kInvalid));
  return std::move(*bytes);
}

JsonResult<Bytes> deserialize(const nlohmann::json& value) {
  return core::json_from_tree(value, [](JsonIn& in) { return deserialize(in); });
}

namespace shared {

void serialize(core::JsonWriter& w, const SharedBytes& bytes) {
  if (bytes)
    b64::serialize(w, *bytes);
  else
    w.string("");
}

JsonResult<SharedBytes> deserialize(JsonIn& in) {
  auto bytes = b64::deserialize(in);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return SharedBytes::make(std::move(*bytes));
}

}  // namespace shared

namespace opt {

void serialize(core::JsonWriter& w, const SharedBytes& bytes) {
  if (bytes)
    b64::serialize(w, *bytes);
  else
    w.null();
}

JsonResult<SharedBytes> deserialize(JsonIn& in) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t == JsonType::Null) {
    if (auto s = in.take_scalar(); !s) return std::unexpected(std::move(s.error()));
    return SharedBytes();
  }
  return shared::deserialize(in);
}

}  // namespace opt

}  // namespace tabrix::model::b64
