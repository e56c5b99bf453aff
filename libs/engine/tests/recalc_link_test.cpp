// Edits through the session recalculate what they make dirty; undo brings back the values
// of the snapshot it installs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {
namespace {

core::Value shown(const Session& s, std::uint32_t row, std::uint32_t col) {
  return s.docs[s.active].workbook->sheets[0]->value(row, col);
}

TEST(RecalcLink, EditsRecalculateTheirDependents) {
  Session s;
  s.new_workbook();
  auto set = [&](const char* cell, const char* input) {
    return s.execute_input("cell.set", Json{{"cell", cell}, {"input", input}});
  };
  ASSERT_TRUE(set("A1", "2"));
  ASSERT_TRUE(set("B1", "=A1*10"));
  EXPECT_EQ(shown(s, 0, 1), core::Value::number(20));
  ASSERT_TRUE(set("A1", "3"));
  EXPECT_EQ(shown(s, 0, 1), core::Value::number(30));
  ASSERT_TRUE(s.execute_input("edit.undo", Json()));
  EXPECT_EQ(shown(s, 0, 1), core::Value::number(20));
  ASSERT_TRUE(set("A1", "5"));
  EXPECT_EQ(shown(s, 0, 1), core::Value::number(50)) << "the state was rebuilt after undo";
}

}  // namespace
}  // namespace tabrix::engine
