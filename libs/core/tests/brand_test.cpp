#include "tabrix/core/brand.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tabrix::core {
namespace {

struct Case {
  std::string_view in;
  std::string_view out;
};

TEST(BrandPublicDiagnostic, ReplacesInternalWords) {
  const Case cases[] = {
      {"", ""},
      {"nothing to hide here", "nothing to hide here"},
      {"TABRIX failed", "QARN DORU failed"},
      {"the Tabrix engine", "the QARN DORU engine"},
      {"tabrix", "QARN DORU"},
      {"TaBrIx stopped; Keep Case", "QARN DORU stopped; Keep Case"},
      // Module paths and source paths keep what surrounds the word.
      {"panic in tabrix_engine::cmd", "panic in QARN DORU_engine::cmd"},
      {"at crates/tabrix/src/main.rs:10", "at crates/QARN DORU/src/main.rs:10"},
      {"tabrix and TABRIX", "QARN DORU and QARN DORU"},
      {"tabrixtabrix", "QARN DORUQARN DORU"},
      // Only the two-word form with exactly one ASCII space.
      {"Tab Rix here", "QARN DORU here"},
      {"tab  rix", "tab  rix"},
      {"tab\trix", "tab\trix"},
      {"tab-rix", "tab-rix"},
      {"QarnCell legacy", "QARN DORU legacy"},
      {"part of Wrenly", "part of QARN WORKS"},
      {"by QARNWORKS", "by QARN Works Ltd"},
      // Non-ASCII bytes around and between matches stay byte for byte; ASCII folding never
      // reaches them (the Kelvin sign and dotted capital I are not folded).
      {"\xc3\x89rror \xe2\x80\x94 tabrix \xe2\x84\xaa tabr\xc4\xb0x",
       "\xc3\x89rror \xe2\x80\x94 QARN DORU \xe2\x84\xaa tabr\xc4\xb0x"},
      {"\xe6\x97\xa5tabrix\xe6\x9c\xac", "\xe6\x97\xa5QARN DORU\xe6\x9c\xac"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(public_diagnostic(c.in), c.out) << c.in;
  }
}

TEST(BrandPublicDiagnostic, ReplacementsAreNotRescannedByTheirOwnRow) {
  // Occurrences do not overlap and a replacement is never searched again by its own row:
  // "tabrixrix" has one occurrence, the rest is copied.
  EXPECT_EQ(public_diagnostic("tabrixrix"), "QARN DORUrix");
  // Each row works on the output of the rows before it: the first row turns "tab tabrix"
  // into "tab QARN DORU", which no longer holds the two-word form.
  EXPECT_EQ(public_diagnostic("tab tabrix"), "tab QARN DORU");
  EXPECT_EQ(public_diagnostic("tab rixtabrix"), "QARN DORUQARN DORU");
}

TEST(BrandPublicDiagnostic, LongInputsStayLinearAndExact) {
  // Many near-misses and many hits in a multi-megabyte text, and a long run of the first
  // letter of the word.
  std::string in;
  std::string expected;
  for (int i = 0; i < 200000; ++i) {
    in += "tabri\xc3\xa9 TABRIX ";
    expected += "tabri\xc3\xa9 QARN DORU ";
  }
  EXPECT_EQ(public_diagnostic(in), expected);
  std::string plain(4 << 20, 't');
  EXPECT_EQ(public_diagnostic(plain), plain);
}

}  // namespace
}  // namespace tabrix::core
