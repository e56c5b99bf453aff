#include "tabrix/model/font_json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tabrix/model/record_read.hpp"

using namespace tabrix::model;
using tabrix::core::JsonStyle;
using tabrix::core::JsonWriter;
using tabrix::core::Shared;
using testing::HasSubstr;

namespace {

constexpr const char* kRequired =
    R"("name":"Arial","size":10,"bold":true,"italic":false,"underline":"Single",)"
    R"("strike":false,"color":{"Rgb":255},"vert":"Superscript")";

// A font object holding the eight required keys and `extra` after them.
std::string font_json(const std::string& extra = "") {
  return std::string("{") + kRequired + extra + "}";
}

Shared<FontMetadata> metadata_with(std::optional<RichFontScheme> scheme) {
  FontMetadata m;
  m.name = "Calibri";
  m.family = 2;
  m.scheme = scheme;
  return Shared<FontMetadata>::make(std::move(m));
}

std::string write(const Font& f, JsonStyle style = JsonStyle::Compact) {
  std::string out;
  JsonWriter w(out, style);
  json_write(w, f);
  auto r = w.finish();
  return r ? out : "failed: " + r.error();
}

template <class T>
std::string error_of(std::string_view json) {
  auto r = record_from_text<T>(json);
  return r ? std::string("ok") : r.error();
}

}  // namespace

TEST(FontJson, WritesEveryKeyButAbsentMetadataInOrder) {
  EXPECT_EQ(write(Font{}),
            R"({"name":"Calibri","size":11.0,"bold":false,"italic":false,"underline":"None",)"
            R"("strike":false,"color":"Auto","vert":"Baseline","charset":null,"family":null,)"
            R"("minor":true})");

  Font f;
  f.name = "Cambria";
  f.size = 10.1F;
  f.underline = Underline::DoubleAccounting;
  f.color = Color::from_theme(1, -250);
  f.vert = VertAlign::Subscript;
  f.metadata = metadata_with(RichFontScheme::Major);
  f.charset = 0;
  f.family = 255;
  f.minor = false;
  EXPECT_EQ(write(f),
            R"({"name":"Cambria","size":10.1,"bold":false,"italic":false,)"
            R"("underline":"DoubleAccounting","strike":false,"color":{"Theme":[1,-250]},)"
            R"("vert":"Subscript","metadata":{"name":"Calibri","family":2,"charset":null,)"
            R"("scheme":"major","outline":null,"shadow":null,"condense":null,"extend":null,)"
            R"("color":null},"charset":0,"family":255,"minor":false})");

  // The indented writer gives the same content, and both read back equal.
  for (auto style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    auto back = record_from_text<Font>(write(f, style));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, f);
    EXPECT_FALSE(back->metadata.same(f.metadata));  // every read builds its own record
  }
  EXPECT_NE(write(f, JsonStyle::Pretty).find("\n  \"size\": 10.1,\n"), std::string::npos);
}

TEST(FontJson, TreeValueSortsKeysAndWidensTheSize) {
  Font f;
  f.size = 10.1F;
  f.metadata = metadata_with(RichFontScheme::Minor);
  nlohmann::json tree;
  ASSERT_TRUE(font_to_json_tree(f, tree));
  const std::string printed = tree.dump();
  EXPECT_EQ(printed.find(R"({"bold":false,"charset":null,"color":"Auto","family":null,)"), 0U)
      << printed;
  EXPECT_THAT(printed, HasSubstr(R"("metadata":{"charset":null,"color":null,"condense":null,)"
                                 R"("extend":null,"family":2,"name":"Calibri","outline":null,)"
                                 R"("scheme":"minor","shadow":null})"));
  // The widened double, printed in full, still reads back as the same float.
  EXPECT_EQ(tree["size"].get<double>(), static_cast<double>(10.1F));
  EXPECT_THAT(printed, HasSubstr(R"("size":10.100000381469727)"));
  for (const std::string& text : {printed, tree.dump(2)}) {
    auto back = record_from_text<Font>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, f);
  }
  auto from_tree = record_from_tree<Font>(tree);
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_EQ(*from_tree, f);
}

TEST(FontJson, NonFiniteSizeIsNeverWritten) {
  for (float size :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    Font f;
    f.size = size;
    EXPECT_THAT(write(f), HasSubstr("failed: cannot write a non-finite number"));
    nlohmann::json tree = "untouched";
    auto r = font_to_json_tree(f, tree);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "cannot write a non-finite number");
    EXPECT_EQ(tree, "untouched");
  }
}

TEST(FontJson, MinorFlagIsDerivedOnlyWhenUnstated) {
  struct Case {
    std::string extra;
    bool minor;
  };
  const std::string meta = R"(,"metadata":{"name":"Calibri","scheme":)";
  const Case cases[] = {
      {"", false},
      {meta + R"("minor"})", true},
      {meta + R"({"minor":null}})", true},
      {meta + R"("major"})", false},
      {meta + R"("none"})", false},
      {meta + "null}", false},
      {R"(,"metadata":{"name":"Calibri"})", false},
      {R"(,"metadata":null)", false},
      {meta + R"("minor"},"minor":false)", false},
      {R"(,"minor":true)", true},
  };
  for (const auto& c : cases) {
    const std::string json = font_json(c.extra);
    auto text = record_from_text<Font>(json);
    ASSERT_TRUE(text) << json << ": " << text.error();
    EXPECT_EQ(text->minor, c.minor) << json;
    auto tree = record_from_tree<Font>(nlohmann::json::parse(json));
    ASSERT_TRUE(tree) << json << ": " << tree.error();
    EXPECT_EQ(tree->minor, c.minor) << json;
  }
}

TEST(FontJson, ReadsTheRequiredKeysAloneAndThePositionalForm) {
  Font want;
  want.name = "Arial";
  want.size = 10.0F;
  want.bold = true;
  want.underline = Underline::Single;
  want.color = Color::from_rgb(255);
  want.vert = VertAlign::Superscript;
  want.minor = false;

  const std::string positional =
      R"(["Arial", 10, true, false, "Single", false, {"Rgb": 255}, "Superscript"])";
  for (const std::string& json :
       {font_json(), positional, font_json(R"(,"outline":1,"outline":[{}])"),
        font_json(R"(,"metadata":null,"charset":null,"family":null)"),
        std::string(R"(["Arial", 10, true, false, {"Single": null}, false, {"Rgb": 255},)"
                    R"( "Superscript", null, null, null, false])")}) {
    auto f = record_from_text<Font>(json);
    ASSERT_TRUE(f) << json << ": " << f.error();
    EXPECT_EQ(*f, want) << json;
    EXPECT_FALSE(f->metadata);
  }

  auto f = record_from_text<Font>(
      R"(["Arial", 1e1, true, false, "Single", false, {"Rgb": 255}, "Superscript", null, 255, 0])");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->size, 10.0F);
  EXPECT_EQ(f->charset, 255);
  EXPECT_EQ(f->family, 0);
}

TEST(FontJson, Refusals) {
  struct Case {
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {font_json(R"(,"minor":null)"), "invalid type: null, expected a boolean"},
      {R"({"name":"A","size":"11"})", "invalid type: string \"11\""},
      {font_json(R"(,"charset":256)"), "invalid value: integer `256`, expected u8"},
      {font_json(R"(,"charset":-1)"), "invalid value: integer `-1`, expected u8"},
      {font_json(R"(,"family":2.5)"), "invalid type: floating point `2.5`, expected u8"},
      {font_json(R"(,"family":2.0)"), "invalid type: floating point `2.0`, expected u8"},
      {R"({"name":"A","size":11,"bold":false,"italic":false,"underline":"single"})",
       "unknown variant `single`, expected one of `None`, `Single`, `Double`, "
       "`SingleAccounting`, `DoubleAccounting`"},
      {R"({"name":"A","size":11,"bold":false,"italic":false,"underline":{"Double":true}})",
       "expected unit"},
      {R"({"name":"A","size":11,"bold":false,"italic":false,)"
       R"("underline":{"Double":null,"Single":null}})",
       "expected value"},
      {R"({"vert":"Superscript","name":"A","size":11,"vert":"Baseline"})",
       "duplicate field `vert`"},
      {R"({"size":11,"bold":false,"italic":false,"underline":"None","strike":false,)"
       R"("color":"Auto"})",
       "missing field `name`"},
      {R"({"name":"A","size":11,"bold":false,"italic":false,"underline":"None",)"
       R"("strike":false,"color":"Auto"})",
       "missing field `vert`"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {font_json(R"(,"bold":1)"), "duplicate field `bold`"},
      {R"(["A", 11, false, false, "None", false, "Auto"])",
       "invalid length 7, expected struct Font with 12 elements"},
      {R"(["A", 11, false, false, "None", false, "Auto", "Baseline", null, null, null, true, 1])",
       "trailing"},
      {R"("Calibri")", "invalid type: string \"Calibri\", expected struct Font"},
      {"null", "invalid type: null, expected struct Font"},
      {font_json(R"(,"metadata":{"name":"A","scheme":"Minor"})"), "unknown variant `Minor`"},
      {R"(["A", 1e39, false, false, "None", false, "Auto", "Baseline"])", "expected a finite f32"},
  };
  for (const auto& c : cases) EXPECT_THAT(error_of<Font>(c.json), HasSubstr(c.error)) << c.json;

  // The tree reader refuses the same values.
  for (const char* extra : {R"(,"minor":null)", R"(,"charset":256)", R"(,"underline":"single")"}) {
    auto doc = nlohmann::json::parse(font_json());
    auto patch = nlohmann::json::parse(std::string("{") + (extra + 1) + "}");
    doc.update(patch);
    EXPECT_FALSE(record_from_tree<Font>(doc)) << extra;
  }
  EXPECT_THAT(error_of<Font>(R"({"name":"A","bold":false})"), HasSubstr("missing field `size`"));
}

TEST(FontJson, EnumerationsTravelByName) {
  for (auto u : {Underline::None, Underline::Single, Underline::Double, Underline::SingleAccounting,
                 Underline::DoubleAccounting}) {
    nlohmann::json j;
    to_json(j, u);
    EXPECT_EQ(j.get<std::string>(), underline_name(u));
    auto back = record_from_tree<Underline>(j);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, u);
  }
  for (auto v : {VertAlign::Baseline, VertAlign::Superscript, VertAlign::Subscript}) {
    nlohmann::json j;
    to_json(j, v);
    EXPECT_EQ(j.get<std::string>(), vert_align_name(v));
    auto back = record_from_text<VertAlign>("{\"" + j.get<std::string>() + "\": null}");
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, v);
  }
}

TEST(FontJson, MetadataWritesNullsAndReadsBack) {
  FontMetadata m;
  m.name = "Calibri";
  m.family = 2;
  m.charset = 0;
  m.scheme = RichFontScheme::Minor;
  EXPECT_EQ(tabrix::core::to_json_text(m),
            R"({"name":"Calibri","family":2,"charset":0,"scheme":"minor","outline":null,)"
            R"("shadow":null,"condense":null,"extend":null,"color":null})");
  auto positional =
      record_from_text<FontMetadata>(R"(["Calibri",2,0,"minor",null,null,null,null,null])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, m);

  // "none" is a value of its own, not the absent scheme.
  FontMetadata full;
  full.name = "";
  full.family = -1;
  full.charset = 2147483647;
  full.scheme = RichFontScheme::None;
  full.outline = true;
  full.shadow = false;
  full.condense = true;
  full.extend = false;
  full.color = Color::from_theme(3, 100);
  nlohmann::json tree = full;
  EXPECT_EQ(tree.dump(),
            R"({"charset":2147483647,"color":{"Theme":[3,100]},"condense":true,"extend":false,)"
            R"("family":-1,"name":"","outline":true,"scheme":"none","shadow":false})");
  auto back = record_from_tree<FontMetadata>(tree);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, full);

  FontMetadata arial;
  arial.name = "Arial";
  nlohmann::json bare = arial;
  EXPECT_EQ(bare.dump(),
            R"({"charset":null,"color":null,"condense":null,"extend":null,"family":null,)"
            R"("name":"Arial","outline":null,"scheme":null,"shadow":null})");
  back = record_from_tree<FontMetadata>(bare);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, arial);
}
