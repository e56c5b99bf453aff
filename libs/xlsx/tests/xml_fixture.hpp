#pragma once
// An element tree from test text; a text that does not parse fails the test.

#include <string_view>

#include "gtest/gtest.h"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::test {

inline xml::El el(std::string_view text) {
  auto r = xml::parse(text);
  EXPECT_TRUE(r.has_value()) << text;
  return r ? std::move(*r) : xml::El{};
}

}  // namespace tabrix::xlsx::test
