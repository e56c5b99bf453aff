// Base64 text of byte fields. Decoding is checked against a plain reference reading of the
// same rules (white space and "=" skipped anywhere, leftover bits dropped, any other
// character outside the alphabet refused), and encoding must decode back to its bytes.

#include "tabrix/model/base64.hpp"

#include <optional>
#include <string>

#include "fuzz_check.hpp"

namespace {

std::optional<tabrix::model::Bytes> reference_decode(std::string_view text) {
  tabrix::model::Bytes out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r')
      continue;
    else
      return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
      bits &= (1U << count) - 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::model;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto decoded = b64::decode(text);
  const auto expected = reference_decode(text);
  FUZZ_CHECK(
      decoded.has_value() == expected.has_value(),
      "decoding accepts what the rules refuse, or the reverse: " + tabrix::fuzz::escaped(text));
  if (decoded)
    FUZZ_CHECK(*decoded == *expected, "decoded bytes differ: " + tabrix::fuzz::escaped(text));

  const std::span<const std::uint8_t> bytes(data, size);
  const std::string encoded = b64::encode(bytes);
  FUZZ_CHECK(encoded.size() == (size + 2) / 3 * 4, "encoded text has the wrong length");
  const auto again = b64::decode(encoded);
  FUZZ_CHECK(again && std::equal(again->begin(), again->end(), bytes.begin(), bytes.end()),
             "encoded bytes do not decode back");
  return 0;
}
