#include "tabrix/calc/format.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tabrix::calc::format {
namespace {

using core::CellError;

struct R1C1Case {
  const char* text;
  std::uint32_t row, col;  // zero-based formula cell
  // Exactly one of the three outcomes.
  const char* a1;  // null: not A1 text
  bool not_r1c1;
  std::optional<CellError> error;
};

TEST(R1C1ToA1, Table) {
  const R1C1Case cases[] = {
      // In B3 (row 2, column 1).
      {"R[-1]C", 2, 1, "B2", false, {}},                       // relative row up one, same column
      {"R1C1", 2, 1, "$A$1", false, {}},                       // both absolute
      {"rc", 2, 1, "B3", false, {}},                           // upper-cased; empty items: own cell
      {"R2C[2]:R[1]C5", 2, 1, "D$2:$E4", false, {}},           // parts converted separately
      {"Sheet2!R[1]C", 2, 1, "Sheet2!B4", false, {}},          // sheet kept as written
      {"'My Sheet'!R+3C", 2, 1, "'My Sheet'!B$3", false, {}},  // "+" before an absolute row
      {"R[+2]C[-1]", 2, 1, "A5", false, {}},
      {"R1048576C16384", 0, 0, "$XFD$1048576", false, {}},  // the grid's last cell
      // Outside the grid.
      {"R0C1", 2, 1, nullptr, false, CellError::Ref},        // absolute 0
      {"R[-5]C", 2, 1, nullptr, false, CellError::Ref},      // above row 1
      {"R1048577C1", 0, 0, nullptr, false, CellError::Ref},  // past the last row
      {"RC[16384]", 0, 0, nullptr, false, CellError::Ref},   // offset wider than the grid
      {"R[-9223372036854775808]C", 0, 0, nullptr, false, CellError::Ref},
      // Not R1C1 text: names and A1 references stay for the caller.
      {"A1", 2, 1, nullptr, true, {}},
      {"Revenue", 2, 1, nullptr, true, {}},
      {"R[]C", 2, 1, nullptr, true, {}},
      {"R[-]C", 2, 1, nullptr, true, {}},
      {"R-1C", 2, 1, nullptr, true, {}},            // a sign on an absolute item is not allowed
      {"R1", 2, 1, nullptr, true, {}},              // no C
      {"R99999999999C1", 0, 0, nullptr, true, {}},  // overflows 32 bits
      {"R[9223372036854775808]C", 0, 0, nullptr, true, {}},  // overflows 64 bits
      {"R1C1:A1", 0, 0, nullptr, true, {}},                  // one part that is not R1C1
      // The first part's error wins over the second's, and over a part that is not R1C1.
      {"R0C1:B2", 0, 0, nullptr, false, CellError::Ref},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = r1c1_to_a1(c.text, c.row, c.col);
    if (c.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), *c.error);
    } else if (c.not_r1c1) {
      ASSERT_TRUE(got.has_value());
      EXPECT_FALSE(got->has_value());
    } else {
      ASSERT_TRUE(got.has_value() && got->has_value());
      EXPECT_EQ(**got, c.a1);
    }
  }
}

TEST(CellFormatCode, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"General", "G"},
      {"GENERAL", "G"},
      {"0.00", "F2"},
      {"#,##0", ",0"},
      {"$#,##0.00", "C2"},
      {"0%", "P0"},
      {"0.0%", "P1"},
      {"0.00E+00", "S2"},
      {"m/d/yyyy", "D1"},
      {"d-mmm", "D1"},
      {"h:mm", "D9"},
      {"mmm", "F0"},
      {"0.00;[Red]-0.00", "S2"},  // the colour name brings the "e"
      {"", "F0"},
      {"0.0#0", "F1"},  // the run of zeros stops at the first other character
  };
  for (const auto& [code, want] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(cell_format_code(code), want);
  }
}

}  // namespace
}  // namespace tabrix::calc::format
