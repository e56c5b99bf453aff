#include "tabrix/core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace tabrix::core;

namespace {

struct Utf8Case {
  std::string bytes;
  std::size_t valid_prefix;
};

}  // namespace

TEST(Utf8Validation, AcceptsScalarValuesAndRefusesEverythingElse) {
  const Utf8Case cases[] = {
      {"", 0},
      {"plain ascii text that is longer than eight bytes", 48},
      {"\x7F", 1},
      {"caf\xC3\xA9", 5},       // é
      {"\xE2\x82\xAC", 3},      // €
      {"\xF0\x9F\x98\x80", 4},  // U+1F600
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last scalar value
      {"\xEF\xBF\xBF", 3},      // U+FFFF
      {"ab\x80", 2},            // lone continuation byte
      {"ab\xC0\xAF", 2},        // overlong '/'
      {"\xC1\xBF", 0},          // overlong
      {"\xE0\x80\xAF", 0},      // overlong three-byte form
      {"\xF0\x80\x80\xAF", 0},  // overlong four-byte form
      {"x\xED\xA0\x80", 1},     // U+D800, a surrogate
      {"\xED\xBF\xBF", 0},      // U+DFFF
      {"\xED\x9F\xBF", 3},      // U+D7FF, just below the surrogates
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},  // lead byte that never occurs
      {"\xFF", 0},
      {"\xC3", 0},                      // truncated
      {"12345678\xE2\x82", 8},          // truncated after the fast ASCII path
      {"\xE2\x82\xAC\xE2\x28\xA1", 3},  // bad continuation
      {std::string("a\0b", 3), 3},      // NUL is a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_valid_prefix(c.bytes), c.valid_prefix) << testing::PrintToString(c.bytes);
    EXPECT_EQ(utf8_valid(c.bytes), c.valid_prefix == c.bytes.size());
  }
}

TEST(Utf8Validation, InvalidByteAtEveryOffsetOfALongTextIsFound) {
  // The eight-byte fast path must not step over a bad byte wherever it stands.
  for (std::size_t at = 0; at < 40; ++at) {
    std::string s(40, 'a');
    s[at] = '\x80';
    EXPECT_EQ(utf8_valid_prefix(s), at);
  }
}

TEST(Utf8Decode, DecodesAndEncodesRoundTrip) {
  const char32_t codes[] = {0x0,    0x41,   0x7F,   0x80,    0x7FF,   0x800,   0xD7FF,
                            0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  for (char32_t code : codes) {
    std::string s;
    ASSERT_TRUE(utf8_append(s, code));
    const Utf8Char c = utf8_decode(s, 0);
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.length, s.size());
  }
}

TEST(Utf8Decode, NonScalarValuesAreNotEncoded) {
  for (char32_t code : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000)}) {
    std::string s = "x";
    EXPECT_FALSE(utf8_append(s, code));
    EXPECT_EQ(s, "x");
  }
}

TEST(Utf8Decode, InvalidSequenceHasNoLength) {
  const Utf8Char c = utf8_decode("\xE2\x82", 0);
  EXPECT_EQ(c.length, 0u);
  EXPECT_EQ(c.code, char32_t(0xFFFD));
}

TEST(Utf8Lenient, EachMalformedByteIsOneReplacementCharacter) {
  const Utf8Char bad = utf8_decode_lenient("\xE2\x82", 0);
  EXPECT_EQ(bad.code, char32_t(0xFFFD));
  EXPECT_EQ(bad.length, 1u);
  const Utf8Char euro = utf8_decode_lenient("\xE2\x82\xAC", 0);
  EXPECT_EQ(euro.code, char32_t(0x20AC));
  EXPECT_EQ(euro.length, 3u);

  const struct {
    std::string bytes;
    std::size_t chars;
  } counts[] = {
      {"", 0},
      {"caf\xC3\xA9", 4},
      {"\xF0\x9F\x98\x80", 1},
      {"\xE2\x82", 2},                  // truncated: both bytes stand alone
      {"\xC0\xAF", 2},                  // overlong
      {"\xED\xA0\x80", 3},              // surrogate
      {"\xE2\x82\xAC\xE2\x28\xA1", 4},  // bad continuation: the "(" is read as itself
  };
  for (const auto& c : counts)
    EXPECT_EQ(utf8_char_count(c.bytes), c.chars) << testing::PrintToString(c.bytes);
}

TEST(Utf8Sanitize, ReplacesOnlyTheBadBytes) {
  EXPECT_EQ(utf8_sanitize("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(utf8_sanitize("a\xFF"
                          "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_sanitize("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_TRUE(utf8_valid(utf8_sanitize("\xC0\x80\xF4\x90\x80\x80z")));
}

TEST(Utf8DebugQuoted, EscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain é", "\"plain \xC3\xA9\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string_view("\0x", 2), R"("\0x")"},
      {"\x01\x7F", R"("\u{1}\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},  // C1 control
      {"a\xFF"
       "b",
       "\"a\xFF"
       "b\""},  // a stray byte stays as it is
  };
  for (const Case& c : cases) {
    std::string out = "x";
    utf8_append_debug_quoted(out, c.in);
    EXPECT_EQ(out, "x" + std::string(c.want)) << c.want;
  }
}
