// Native document files as they come from disk: the reader must refuse or open without
// crashing, and what it opens must write out again and read back to the same conversation.

#include <string>

#include "fuzz_check.hpp"
#include "tabrix/engine/io_qarnc.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::engine::io::qarnc;
  auto doc =
      read_password_input("fuzz.qarnc", std::span<const std::uint8_t>(data, size), std::nullopt);
  if (!doc) {
    FUZZ_CHECK(!doc.error().text().empty(), "a refusal has a text");
    return 0;
  }
  auto again = write(doc->workbook, doc->conversation);
  if (!again) return 0;  // a workbook may need the source package its stream did not carry
  auto back = read_inner(*again);
  FUZZ_CHECK(back.has_value(), back ? std::string() : back.error().text());
  FUZZ_CHECK(back->conversation == doc->conversation, "the conversation reads back the same");
  return 0;
}
