#include "tabrix/core/text_case.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace tabrix::core;

TEST(LowerCase, FullMappingOfOneCharacter) {
  const struct {
    char32_t c;
    char32_t first;
    char32_t second;
    std::string utf8;
  } cases[] = {
      {U'A', U'a', 0, "a"},
      {U'z', U'z', 0, "z"},
      {U'[', U'[', 0, "["},
      {0xC4, 0xE4, 0, "\u00E4"},            // Ä
      {0x130, U'i', 0x307, "i\u0307"},      // capital I with dot above: two characters
      {0x212A, U'k', 0, "k"},               // KELVIN SIGN lower-cases to ASCII
      {0x3A3, 0x3C3, 0, "\u03C3"},          // capital sigma: never the final form
      {0x1E9E, 0xDF, 0, "\u00DF"},          // capital sharp s
      {0x10400, 0x10428, 0, "\U00010428"},  // outside the basic plane
      {0x4E2D, 0x4E2D, 0, "\u4E2D"},        // no case
  };
  for (const auto& c : cases) {
    const LowerCase lower = lower_case(c.c);
    EXPECT_EQ(lower.first, c.first) << std::hex << static_cast<unsigned>(c.c);
    EXPECT_EQ(lower.second, c.second) << std::hex << static_cast<unsigned>(c.c);
    std::string out = "x";
    append_lower_case(out, c.c);
    EXPECT_EQ(out, "x" + c.utf8) << std::hex << static_cast<unsigned>(c.c);
  }
  // Comparison reads a malformed byte as a lone surrogate, which must map to itself.
  EXPECT_EQ(lower_case(0xDC80).first, char32_t(0xDC80));
}
