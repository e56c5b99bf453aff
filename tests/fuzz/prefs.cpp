// "prefs.json" text. A text that reads must write back to text that reads to the same
// preferences; a text that fails must fail with a message.

#include "tabrix/engine/prefs.hpp"

#include <cmath>
#include <string>

#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::engine;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto prefs = read_prefs(text);
  if (!prefs) {
    FUZZ_CHECK(!prefs.error().empty(),
               "a refusal without a message: " + tabrix::fuzz::escaped(text));
    return 0;
  }
  const std::string written = write_prefs(*prefs);
  const auto again = read_prefs(written);
  if (!std::isfinite(prefs->default_font_size)) {
    FUZZ_CHECK(!again, "a non-finite font size read back: " + tabrix::fuzz::escaped(text));
    return 0;
  }
  FUZZ_CHECK(again && *again == *prefs,
             "written preferences read back differently: " + tabrix::fuzz::escaped(text));
  return 0;
}
