#include "tabrix/core/value.hpp"

#include <gtest/gtest.h>

using namespace tabrix::core;

TEST(ValueBasics, TextIsSharedOnCopy) {
  Value a = Value::text("hello");
  Value b = a;
  EXPECT_EQ(a.as_text().data(), b.as_text().data());
  EXPECT_EQ(b.as_text(), "hello");
}
