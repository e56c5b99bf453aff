#include "tabrix/model/parsed_read.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace tabrix::model;
using Json = nlohmann::json;

namespace {

template <class F>
std::string error_of(F read, const char* json) {
  auto r = read(Json::parse(json));
  return r ? std::string("ok") : r.error();
}

}  // namespace

TEST(ParsedRead, ImageOptions) {
  auto o = read_image_options(Json::parse(R"({"sizing":1})"));
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(*o, (ImageOptions{1, std::nullopt, std::nullopt}));
  o = read_image_options(Json::parse(R"({"sizing":1,"height":null,"width":200,"extra":[1]})"));
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(*o, (ImageOptions{1, std::nullopt, 200}));
  o = read_image_options(Json::parse("[0,null,null]"));
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(*o, ImageOptions{});

  const std::pair<const char*, std::string_view> cases[] = {
      {R"({"height":10})", "missing field `sizing`"},
      {R"({"sizing":256})", "invalid value: integer `256`, expected u8"},
      {R"({"sizing":-1})", "invalid value: integer `-1`, expected u8"},
      {R"({"sizing":1.5})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"sizing":0,"width":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"sizing":0,"width":"5"})", "invalid type: string \"5\", expected u32"},
      {"[0]", "invalid length 1, expected struct ImageOptions with 3 elements"},
      {"[0,null,null,1]", "invalid length 4, expected fewer elements in array"},
      {"7", "invalid type: integer `7`, expected struct ImageOptions"},
      {"null", "invalid type: null, expected struct ImageOptions"},
  };
  for (const auto& [json, error] : cases)
    EXPECT_EQ(error_of(read_image_options, json), error) << json;
}

TEST(ParsedRead, CellPicture) {
  auto p = read_cell_picture(Json::parse(R"({"data":"QUJD","mime":"image/png","alt":"logo"})"));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->data, (std::vector<std::uint8_t>{'A', 'B', 'C'}));
  EXPECT_EQ(p->mime, "image/png");
  EXPECT_EQ(p->options, ImageOptions{});

  p = read_cell_picture(Json::parse(R"(["QQ==","image/gif",""])"));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->data, (std::vector<std::uint8_t>{'A'}));
  EXPECT_EQ(p->options, ImageOptions{});

  p = read_cell_picture(Json::parse(R"(["","image/gif","",{"sizing":2,"width":9}])"));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->options, (ImageOptions{2, std::nullopt, 9}));

  const std::pair<const char*, std::string_view> cases[] = {
      {R"({"data":"QU*D","mime":"","alt":""})", "invalid base64"},
      {R"({"data":12,"mime":"","alt":""})", "invalid type: integer `12`, expected a string"},
      {R"({"data":"","mime":null,"alt":""})", "invalid type: null, expected a string"},
      {R"({"data":"","mime":"","alt":"","options":null})",
       "invalid type: null, expected struct ImageOptions"},
      {R"({"data":"","mime":"","alt":"","options":{"height":1}})", "missing field `sizing`"},
      {R"({"data":"","alt":""})", "missing field `mime`"},
      {R"(["",""])", "invalid length 2, expected struct CellPicture with 4 elements"},
      {R"(["","","",[0,null,null],5])", "invalid length 5, expected fewer elements in array"},
      {R"("picture")", "invalid type: string \"picture\", expected struct CellPicture"},
  };
  for (const auto& [json, error] : cases)
    EXPECT_EQ(error_of(read_cell_picture, json), error) << json;
}

TEST(ParsedRead, FontMetadata) {
  auto m = read_font_metadata(Json::parse(R"({"name":"Calibri","unknown":{"x":[1,2]}})"));
  ASSERT_TRUE(m) << m.error();
  FontMetadata want;
  want.name = "Calibri";
  EXPECT_EQ(*m, want);

  m = read_font_metadata(Json::parse(
      R"({"name":"Cambria","family":-1,"charset":2147483647,"scheme":{"major":null},)"
      R"("outline":true,"shadow":null,"condense":false,"extend":null,"color":{"Theme":[4,-250]}})"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->family, -1);
  EXPECT_EQ(m->charset, 2147483647);
  EXPECT_EQ(m->scheme, RichFontScheme::Major);
  EXPECT_EQ(m->outline, true);
  EXPECT_EQ(m->condense, false);
  EXPECT_FALSE(m->shadow);
  EXPECT_EQ(m->color, Color::from_theme(4, -250));

  m = read_font_metadata(Json::parse(R"(["Arial",null,null,"none",null,null,null,null,null])"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->scheme, RichFontScheme::None);

  const std::pair<const char*, std::string_view> cases[] = {
      {R"({"family":1})", "missing field `name`"},
      {R"({})", "missing field `name`"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      {R"({"name":"x","family":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {R"({"name":"x","scheme":"Minor"})",
       "unknown variant `Minor`, expected one of `none`, `major`, `minor`"},
      {R"({"name":"x","color":{"Rgb":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"name":"x","outline":1})", "invalid type: integer `1`, expected a boolean"},
      {R"(["x",null,null,null,null,null,null,null])",
       "invalid length 8, expected struct FontMetadata with 9 elements"},
      {R"(["x",null,null,null,null,null,null,null,null,null])",
       "invalid length 10, expected fewer elements in array"},
  };
  for (const auto& [json, error] : cases)
    EXPECT_EQ(error_of(read_font_metadata, json), error) << json;
}

TEST(ParsedRead, RichFontScheme) {
  const std::pair<const char*, std::string_view> cases[] = {
      {R"("minor")", "ok"},
      {R"({"minor":null})", "ok"},
      {R"({"minor":1})", "invalid type: integer `1`, expected unit"},
      {R"({"minor":null,"major":null})", "invalid value: map, expected map with a single key"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["minor"])", "invalid type: sequence, expected string or map"},
      {R"("Minor")", "unknown variant `Minor`, expected one of `none`, `major`, `minor`"},
      {R"({"Minor":null})", "unknown variant `Minor`, expected one of `none`, `major`, `minor`"},
  };
  for (const auto& [json, error] : cases)
    EXPECT_EQ(error_of(read_rich_font_scheme, json), error) << json;

  for (auto s : {RichFontScheme::None, RichFontScheme::Major, RichFontScheme::Minor}) {
    Json j = s;
    EXPECT_TRUE(j.is_string());
    auto back = read_rich_font_scheme(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, s);
  }
  EXPECT_EQ(Json(RichFontScheme::Major).get<std::string>(), "major");
}

TEST(ParsedRead, ProgramBuiltValuesAreCheckedAtTheBoundary) {
  // Text that is not UTF-8, as a value and as a key, and numbers no JSON text can hold.
  Json bad_text = {{"name", std::string("ab\xff")}};
  EXPECT_EQ(read_font_metadata(bad_text).error(), "invalid UTF-8 in string");
  Json bad_key = {{"name", "x"}, {std::string("\xc0\x80"), 1}};
  EXPECT_EQ(read_font_metadata(bad_key).error(), "invalid UTF-8 in string");
  Json bad_mime = {{"data", ""}, {"mime", std::string("\xed\xa0\x80")}, {"alt", ""}};
  EXPECT_FALSE(read_cell_picture(bad_mime));
  Json infinite = {{"sizing", 0}, {"width", std::numeric_limits<double>::infinity()}};
  EXPECT_FALSE(read_image_options(infinite));
}
