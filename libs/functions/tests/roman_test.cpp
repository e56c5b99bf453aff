#include "tabrix/functions/roman.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Roman, FormsAdmitLongerSubtractions) {
  check({
      {"ROMAN", args({N(499)}), T("CDXCIX")},
      {"ROMAN", args({N(499), N(1)}), T("LDVLIV")},
      {"ROMAN", args({N(499), N(2)}), T("XDIX")},
      {"ROMAN", args({N(499), N(3)}), T("VDIV")},
      {"ROMAN", args({N(499), N(4)}), T("ID")},
      {"ROMAN", args({N(499), B(true)}), T("CDXCIX")},
      {"ROMAN", args({N(499), B(false)}), T("ID")},
      {"ROMAN", args({N(1999), N(4)}), T("MIM")},
      {"ROMAN", args({N(3999)}), T("MMMCMXCIX")},
      {"ROMAN", args({N(45), N(1)}), T("VL")},
      {"ROMAN", args({N(45)}), T("XLV")},
      {"ROMAN", args({N(0)}), T("")},
      {"ROMAN", args({N(3999.9)}), T("MMMCMXCIX")},
      {"ROMAN", args({N(4000)}), kVal},
      {"ROMAN", args({N(-1)}), kVal},
      {"ROMAN", args({N(10), N(5)}), kVal},
      {"ROMAN", args({N(10), N(4.7)}), T("X")},
      {"ROMAN", args({N(1999), N(4.7)}), T("MIM")},
      {"ROMAN", args({N(kNaN)}), kVal},
      {"ROMAN", args({N(10), N(kNaN)}), kVal},
      {"ROMAN", args({T("x")}), kVal},
      {"ROMAN", args({N(1), E(CellError::NA)}), E(CellError::NA)},
      // A form given as a logical inside an array reads as that logical.
      {"ROMAN", {direct(N(499)), ref(A(1, 1, {B(false)}))}, T("ID")},
  });
}

TEST(Roman, ArabicSumsWithoutCheckingTheForm) {
  check({
      {"ARABIC", args({T("mcmxcix")}), N(1999)},
      {"ARABIC", args({T("  -XIV ")}), N(-14)},
      {"ARABIC", args({T("IIII")}), N(4)},
      {"ARABIC", args({T("MIM")}), N(1999)},
      {"ARABIC", args({T("")}), N(0)},
      {"ARABIC", args({T("-")}), N(0)},
      {"ARABIC", args({T("X V")}), kVal},
      {"ARABIC", args({T("12")}), kVal},
      {"ARABIC", args({T("--X")}), kVal},
      {"ARABIC", args({T(std::string(255, 'M'))}), N(255000)},
      {"ARABIC", args({T(std::string(256, 'M'))}), kVal},
      {"ARABIC", args({E(CellError::NA)}), E(CellError::NA)},
  });
}

TEST(Roman, BaseWritesPaddedDigits) {
  check({
      {"BASE", args({N(255), N(16)}), T("FF")},
      {"BASE", args({N(7), N(2), N(8)}), T("00000111")},
      {"BASE", args({N(0), N(36)}), T("0")},
      {"BASE", args({N(35.9), N(36)}), T("Z")},
      {"BASE", args({N(255), N(16), N(1)}), T("FF")},
      {"BASE", args({N(9007199254740991.0), N(36)}), T("2GOSA7PA2GV")},
      {"BASE", args({N(9007199254740992.0), N(2)}), kNum},
      {"BASE", args({N(-1), N(2)}), kNum},
      {"BASE", args({N(10), N(1)}), kNum},
      {"BASE", args({N(10), N(37)}), kNum},
      {"BASE", args({N(10), N(2), N(256)}), kNum},
      {"BASE", args({N(10), N(2), N(-1)}), kNum},
      {"BASE", args({N(kNaN), N(2)}), kNum},
      {"BASE", args({N(10), N(kNaN)}), kNum},
      {"BASE", args({N(10), N(2), N(kNaN)}), kNum},
      {"BASE", args({T("a"), N(0)}), kVal},
  });
  EXPECT_EQ(run("BASE", args({N(1), N(2), N(255)})), T(std::string(254, '0') + "1"));
}

TEST(Roman, DecimalReadsDigitsOfTheRadix) {
  check({
      {"DECIMAL", args({T("ff"), N(16)}), N(255)},
      {"DECIMAL", args({T(" 111 "), N(2)}), N(7)},
      {"DECIMAL", args({T(""), N(2)}), N(0)},
      {"DECIMAL", args({T("2"), N(2)}), kNum},
      {"DECIMAL", args({T("-1"), N(10)}), kNum},
      {"DECIMAL", args({T("1.5"), N(10)}), kNum},
      {"DECIMAL", args({T("zz"), N(36)}), N(1295)},
      {"DECIMAL", args({T(std::string(54, '1')), N(2)}), kNum},
      {"DECIMAL", args({T(std::string(53, '1')), N(2)}), N(9007199254740991.0)},
      {"DECIMAL", args({T("1"), N(37)}), kNum},
      {"DECIMAL", args({T("1"), N(kNaN)}), kNum},
      {"DECIMAL", args({N(101), N(2)}), N(5)},  // a number reads as its text
      // Counted before trimming: blanks count against the 255 characters.
      {"DECIMAL", args({T("1" + std::string(255, ' ')), N(2)}), kNum},
      {"DECIMAL", args({T("1" + std::string(254, ' ')), N(2)}), N(1)},
      {"DECIMAL", args({E(CellError::NA), N(99)}), E(CellError::NA)},
      {"DECIMAL", args({T("1"), T("x")}), kVal},
  });
}

}  // namespace
}  // namespace tabrix::functions
