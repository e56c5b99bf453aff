#include "tabrix/model/record_read.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace tabrix::model;
using tabrix::core::Shared;

namespace {

struct Crop {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
};

JsonResult<void> json_read(JsonIn& in, Crop& c) {
  return read_record(in, "Crop", required_field("left", c.left), required_field("top", c.top));
}

// Shaped like a picture record: required, defaulted and optional fields, a list, a shared
// record and a fixed-size array.
struct Pic {
  std::string mime;
  float scale = 1.0f;
  std::optional<std::string> alt;
  std::vector<std::int16_t> marks;
  Shared<Crop> crop;
  std::array<std::uint8_t, 3> tag{};
};

JsonResult<void> json_read(JsonIn& in, Pic& p) {
  return read_record(in, "Pic", required_field("mime", p.mime), defaulted_field("scale", p.scale),
                     optional_field("alt", p.alt), defaulted_field("marks", p.marks),
                     optional_field("crop", p.crop), defaulted_field("tag", p.tag));
}

}  // namespace

TEST(RecordRead, Smoke) {
  auto p = record_from_text<Pic>(R"({"mime":"image/png","crop":{"left":1,"top":2}})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->crop->top, 2u);
}
