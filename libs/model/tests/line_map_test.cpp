// Line maps are shared between sheet copies until one of them changes.
#include <gtest/gtest.h>

#include "tabrix/model/geometry.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {
namespace {

TEST(LineMap, CopiesShareUntilOneChanges) {
  Sheet a("S");
  for (std::uint32_t r = 0; r < 1000; ++r) a.rows[r].size = 30.0F;
  const Sheet b = a.clone();
  EXPECT_EQ(&a.rows.map(), &b.rows.map()) << "a copy holds the same records";
  a.rows[5].hidden = true;
  EXPECT_NE(&a.rows.map(), &b.rows.map());
  EXPECT_TRUE(a.rows.at(5).hidden);
  EXPECT_FALSE(b.rows.at(5).hidden) << "the other copy keeps what it had";
  EXPECT_EQ(b.rows.size(), 1000u);
  EXPECT_FALSE(a == b);
  Sheet c = b.clone();
  c.rows.erase(c.rows.find(7));
  EXPECT_TRUE(b.rows.contains(7));
  EXPECT_FALSE(c.rows.contains(7));
  const LineMap empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.find(3), empty.end());
  EXPECT_EQ(empty, LineMap{});
}

}  // namespace
}  // namespace tabrix::model
