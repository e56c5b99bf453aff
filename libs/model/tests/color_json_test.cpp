#include "tabrix/model/color_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/model/record_read.hpp"

using namespace tabrix::model;
using tabrix::core::JsonCapture;
using tabrix::core::JsonIn;
using tabrix::core::JsonResult;
using tabrix::core::to_json_text;

namespace {

enum class Reader { Text, Tree, Buffered };

// The colour held under "c" of an object, read through the given input.
JsonResult<Color> read_color(std::string_view json, Reader reader) {
  Color out;
  switch (reader) {
    case Reader::Text: {
      auto r = read_record_text(json, [&](JsonIn& in) { return read_into(in, out); });
      if (!r) return std::unexpected(r.error());
      return out;
    }
    case Reader::Tree: {
      auto r = record_from_tree<Color>(nlohmann::json::parse(json));
      return r;
    }
    case Reader::Buffered: {
      // A captured value, as a colour inside an internally tagged record is read.
      const std::string wrapped = std::string(R"({"c":)") + std::string(json) + "}";
      auto r = read_record_text(wrapped, [&](JsonIn& in) -> JsonResult<void> {
        if (auto b = in.begin_object(); !b) return b;
        auto key = in.next_key();
        if (!key) return std::unexpected(key.error());
        auto capture = in.capture_value();
        if (!capture) return std::unexpected(capture.error());
        auto inner = tabrix::core::read_json_buffered(*capture,
                                                      [&](JsonIn& c) { return read_into(c, out); });
        if (!inner) return inner;
        auto end = in.next_key();
        if (!end) return std::unexpected(end.error());
        return {};
      });
      if (!r) return std::unexpected(r.error());
      return out;
    }
  }
  return out;
}

constexpr Reader kReaders[] = {Reader::Text, Reader::Tree, Reader::Buffered};
constexpr std::string_view kReaderNames[] = {"text", "tree", "buffered"};

}  // namespace

TEST(ColorJson, RoundTripThroughEveryReader) {
  const Color colors[] = {
      Color::automatic(),
      Color::system_background(),
      Color::from_rgb(0),
      Color::from_rgb(0xFF0000),
      Color::from_rgb(0xFFFFFFFF),
      Color::from_theme(4, -250),
      Color::from_theme(255, 32767),
      Color::from_theme(200, -32768),
  };
  for (const Color& c : colors) {
    const std::string text = to_json_text(c);
    nlohmann::json value = c;
    EXPECT_EQ(value.dump(), text);
    for (std::size_t i = 0; i < 3; ++i) {
      auto back = read_color(text, kReaders[i]);
      ASSERT_TRUE(back) << text << " " << kReaderNames[i] << ": " << back.error();
      EXPECT_EQ(*back, c) << text << " " << kReaderNames[i];
    }
  }
  EXPECT_EQ(to_json_text(Color::from_theme(4, -250)), R"({"Theme":[4,-250]})");
  EXPECT_EQ(to_json_text(Color::from_rgb(0xFF0000)), R"({"Rgb":16711680})");
}

TEST(ColorJson, ReadersAgreeOnAcceptingAndRefusing) {
  // ok per reader: text, tree, buffered.
  const struct {
    std::string_view json;
    bool text, tree, buffered;
  } cases[] = {
      {R"({"Auto":null})", true, true, true},
      {R"({"SystemBackground":null})", true, true, true},
      {R"({"Auto":{}})", false, false, true},
      {R"({"SystemBackground":{}})", false, false, true},
      {R"({"Auto":{"x":1}})", false, false, false},
      {R"({"Rgb":4294967295})", true, true, true},
      {R"({"Rgb":4294967296})", false, false, false},
      {R"({"Rgb":"FF0000"})", false, false, false},
      {R"({"Rgb":-1})", false, false, false},
      {R"({"Rgb":1.0})", false, false, false},
      {R"({"Theme":[256,0]})", false, false, false},
      {R"({"Theme":[0,40000]})", false, false, false},
      {R"({"Theme":[4]})", false, false, false},
      {R"({"Theme":[]})", false, false, false},
      {R"({"Theme":[4,0,0]})", false, false, false},
      {R"({"Theme":[4.0,0]})", false, false, false},
      {R"({"Rgb":1,"Auto":null})", false, false, false},
      {R"({})", false, false, false},
      {R"("auto")", false, false, false},
      {R"("Rgb")", false, false, false},
      {R"("Theme")", false, false, false},
      {"null", false, false, false},
      {"1", false, false, false},
      {"[]", false, false, false},
  };
  for (const auto& c : cases) {
    const bool want[] = {c.text, c.tree, c.buffered};
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(read_color(c.json, kReaders[i]).has_value(), want[i])
          << c.json << " " << kReaderNames[i];
  }
}

TEST(ColorJson, ErrorKindsWhereReadersDiffer) {
  auto theme_empty = [](Reader r) { return read_color(R"({"Theme":[]})", r).error(); };
  EXPECT_EQ(theme_empty(Reader::Text)
                .rfind("invalid length 0, expected tuple variant Color::Theme with 2 elements", 0),
            0U);
  EXPECT_EQ(theme_empty(Reader::Tree).rfind("invalid type:", 0), 0U);
  EXPECT_EQ(theme_empty(Reader::Buffered).rfind("invalid length 0", 0), 0U);
  EXPECT_EQ(read_color(R"({"Theme":[4]})", Reader::Tree).error(),
            "invalid length 1, expected tuple variant Color::Theme with 2 elements");
  EXPECT_EQ(read_color(R"({"Rgb":1,"Auto":null})", Reader::Tree).error(),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(read_color("1", Reader::Tree).error(),
            "invalid type: integer `1`, expected string or map");
  EXPECT_EQ(read_color(R"("Blue")", Reader::Tree).error(),
            "unknown variant `Blue`, expected one of `Auto`, `SystemBackground`, `Rgb`, `Theme`");
}

TEST(ColorJson, OptionalColoursAndPairs) {
  auto none = record_from_text<std::optional<Color>>("null");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(record_from_text<Color>("null"));
  EXPECT_TRUE(optional_color_json(std::nullopt).is_null());
  EXPECT_EQ(optional_color_json(Color::from_rgb(1)).dump(), R"({"Rgb":1})");

  auto pair = record_from_text<ColorWidth>(R"([{"Rgb": 0}, 0.75])");
  ASSERT_TRUE(pair) << pair.error();
  EXPECT_EQ(pair->first, Color::from_rgb(0));
  EXPECT_EQ(pair->second, 0.75F);
  EXPECT_EQ(to_json_text(*pair), R"([{"Rgb":0},0.75])");
  EXPECT_FALSE(record_from_text<ColorWidth>(R"([{"Rgb": 0}])"));
  EXPECT_FALSE(record_from_text<ColorWidth>(R"([{"Rgb": 0}, 1, 2])"));
  auto from_tree = record_from_tree<ColorWidth>(nlohmann::json(*pair));
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_EQ(*from_tree, *pair);

  auto palette = record_from_text<std::vector<Color>>(R"(["Auto",{"Theme":[1,0]}])");
  ASSERT_TRUE(palette);
  EXPECT_EQ(palette->size(), 2U);
}
