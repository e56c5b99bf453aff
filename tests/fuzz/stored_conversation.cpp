// Stored AI conversations: any text is read or refused, and what is read and validated
// writes out to text that reads back equal.

#include <string>

#include "fuzz_check.hpp"
#include "tabrix/engine/conversation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::engine::io::qarnc;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto c = read_conversation_text(text);
  if (!c) return 0;
  if (!Conversation::validate(*c)) return 0;
  auto written = conversation_text(*c);
  FUZZ_CHECK(written.has_value(), written ? std::string() : written.error());
  auto back = read_conversation_text(*written);
  FUZZ_CHECK(back.has_value(), back ? std::string() : back.error());
  FUZZ_CHECK(*back == *c, *written);
  return 0;
}
