#include "tabrix/model/style_json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabrix/model/record_read.hpp"

using namespace tabrix::model;
using tabrix::core::JsonStyle;
using tabrix::core::Shared;
using tabrix::core::to_json_text;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The keys of a JSON object text in the order written.
std::vector<std::string> keys_of(const std::string& text) {
  std::vector<std::string> keys;
  const auto doc = nlohmann::ordered_json::parse(text);
  for (const auto& [key, value] : doc.items()) keys.push_back(key);
  return keys;
}

nlohmann::json tree_of(const Style& s) {
  nlohmann::json tree;
  auto r = style_to_json_tree(s, tree);
  EXPECT_TRUE(r) << r.error();
  return tree;
}
template <class T>
nlohmann::json tree_of(const T& v) {
  nlohmann::json tree;
  to_json(tree, v);
  return tree;
}

// Every writer's output read back by every reader gives the value again.
template <class T>
void expect_round_trip(const T& value) {
  for (auto style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    const std::string text = to_json_text(value, style);
    auto back = record_from_text<T>(text);
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_EQ(*back, value) << text;
  }
  const nlohmann::json tree = tree_of(value);
  auto from_tree = record_from_tree<T>(tree);
  ASSERT_TRUE(from_tree) << tree.dump() << ": " << from_tree.error();
  EXPECT_EQ(*from_tree, value);
  auto from_printed = record_from_text<T>(tree.dump(2));
  ASSERT_TRUE(from_printed) << tree.dump() << ": " << from_printed.error();
  EXPECT_EQ(*from_printed, value);
}

template <class T>
std::string error_of(std::string_view json) {
  auto r = record_from_text<T>(json);
  return r ? std::string("ok") : r.error();
}
template <class T>
std::string tree_error_of(std::string_view json) {
  auto r = record_from_tree<T>(nlohmann::json::parse(json));
  return r ? std::string("ok") : r.error();
}

struct Case {
  std::string json;
  std::string error;  // "ok" to read, else a piece of the message
};

// Text and tree readers alike.
template <class T>
void expect_cases(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    if (c.error == "ok") {
      EXPECT_EQ(error_of<T>(c.json), "ok") << c.json;
      EXPECT_EQ(tree_error_of<T>(c.json), "ok") << c.json;
    } else {
      EXPECT_THAT(error_of<T>(c.json), HasSubstr(c.error)) << c.json;
      EXPECT_NE(tree_error_of<T>(c.json), "ok") << c.json;
    }
  }
}

GradientFill two_stop_gradient() {
  GradientFill g;
  g.attributes = {{"type", "linear"}, {"left", "0.5"}, {"degree", "90"}};
  g.stops = {{"0", Color::automatic()}, {"1.0", Color::from_theme(4, 400)}};
  g.fallback = {PatternType::Solid, Color::from_rgb(0xFF0000), Color::automatic()};
  return g;
}

Style rich_style() {
  Style s;
  s.font.name = "Arial";
  s.font.bold = true;
  s.fill = two_stop_gradient().fallback;
  s.gradient = Shared<GradientFill>::make(two_stop_gradient());
  s.borders.left = {BorderStyle::Thick, Color::from_rgb(0x123456)};
  s.borders.diag_up = {BorderStyle::None, Color::from_theme(1, 0)};
  s.align = {HAlign::CenterAcross, VAlign::Distributed, true, true, 250, -90};
  s.num_fmt = NumFmt::make("m/d/yyyy");
  s.num_fmt_builtin = 14;
  s.protection = {false, true};
  s.dxf_stated.bold = true;
  s.dxf_stated.scheme = "";
  return s;
}

const char* const kFill = R"({"pattern":"None","fg":"Auto","bg":"Auto"})";
const char* const kLine = R"({"style":"None","color":"Auto"})";
const char* const kAlign =
    R"({"h":"General","v":"Bottom","wrap":false,"shrink":false,"indent":0,"rotation":0})";
const char* const kFont =
    R"({"name":"Calibri","size":11,"bold":false,"italic":false,"underline":"None",)"
    R"("strike":false,"color":"Auto","vert":"Baseline"})";

std::string borders_json() {
  return std::string(R"({"left":)") + kLine + R"(,"right":)" + kLine + R"(,"top":)" + kLine +
         R"(,"bottom":)" + kLine + R"(,"diag_down":)" + kLine + R"(,"diag_up":)" + kLine + "}";
}

// The six required members of a style but those left out, with `extra` appended.
std::string style_json(std::initializer_list<std::pair<std::string, std::string>> extra = {},
                       std::initializer_list<std::string_view> leave_out = {}) {
  const std::pair<std::string, std::string> members[] = {
      {"font", kFont},
      {"fill", kFill},
      {"borders", borders_json()},
      {"align", kAlign},
      {"num_fmt", "\"General\""},
      {"protection", R"({"locked":true,"hidden":false})"},
  };
  std::string out;
  for (const auto& [key, value] : members)
    if (std::find(leave_out.begin(), leave_out.end(), key) == leave_out.end())
      out += (out.empty() ? "" : ",") + ("\"" + key + "\":" + value);
  for (const auto& [key, value] : extra) out += ",\"" + key + "\":" + value;
  return "{" + out + "}";
}

}  // namespace

// --- Fills --------------------------------------------------------------------------------

TEST(StyleJsonFill, WritesAllMembersAndReadsBothForms) {
  EXPECT_EQ(to_json_text(Fill{}), kFill);
  expect_round_trip(Fill{});
  expect_round_trip(
      Fill{PatternType::LightTrellis, Color::system_background(), Color::from_rgb(0xFF000000)});
  // An in-memory value prints its members by name.
  EXPECT_EQ(tree_of(Fill{PatternType::Solid, Color::from_rgb(1), Color::automatic()}).dump(),
            R"({"bg":"Auto","fg":{"Rgb":1},"pattern":"Solid"})");

  auto positional = record_from_text<Fill>(R"(["Solid", "Auto", "Auto"])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, (Fill{PatternType::Solid, Color::automatic(), Color::automatic()}));
  auto extra = record_from_text<Fill>(R"({"note":[1,{"a":null}],"pattern":"Solid","fg":"Auto",)"
                                      R"("bg":"Auto","note":2})");
  ASSERT_TRUE(extra) << extra.error();
  EXPECT_EQ(to_json_text(*extra), R"({"pattern":"Solid","fg":"Auto","bg":"Auto"})");

  expect_cases<Fill>({
      {R"({"pattern":"Solid"})", "missing field `fg`"},
      {"{}", "missing field `pattern`"},
      {R"(["Solid", "Auto"])", "invalid length 2, expected struct Fill with 3 elements"},
      {R"(["Solid", "Auto", "Auto", "Auto"])", ""},
      {R"({"pattern":"Solid","fg":null,"bg":"Auto"})", ""},
      {"null", "expected struct Fill"},
  });
  EXPECT_THAT(error_of<Fill>(R"({"pattern":"Solid","fg":"Auto","fg":"Auto","bg":"Auto"})"),
              HasSubstr("duplicate field `fg`"));
}

TEST(StyleJsonFill, PatternTypeIsReadByExactName) {
  for (std::size_t i = 0; i < pattern_type_names().size(); ++i) {
    const auto p = static_cast<PatternType>(i);
    EXPECT_EQ(to_json_text(p), "\"" + std::string(pattern_type_name(p)) + "\"");
    expect_round_trip(Fill{p, Color::automatic(), Color::automatic()});
  }
  expect_cases<PatternType>({
      {R"("Solid")", "ok"},
      {R"({"Solid":null})", "ok"},
      {R"("solid")",
       "unknown variant `solid`, expected one of `None`, `Solid`, `Gray50`, `Gray75`, "
       "`Gray25`, `Gray125`, `Gray0625`, `DarkHorizontal`, `DarkVertical`, `DarkDown`, "
       "`DarkUp`, `DarkGrid`, `DarkTrellis`, `LightHorizontal`, `LightVertical`, "
       "`LightDown`, `LightUp`, `LightGrid`, `LightTrellis`"},
      {R"(" Solid")", "unknown variant ` Solid`"},
      {R"({"Solid":1})", "expected unit"},
      {R"({"Solid":null,"Gray50":null})", ""},
      {"null", ""},
      {"1", ""},
      {"[]", ""},
  });
}

TEST(StyleJsonFill, GradientKeepsItsTextsAsGiven) {
  GradientFill empty;
  EXPECT_EQ(
      to_json_text(empty),
      R"({"attributes":{},"stops":[],"fallback":{"pattern":"None","fg":"Auto","bg":"Auto"}})");
  expect_round_trip(empty);
  EXPECT_FALSE(empty.is_valid());  // reads and writes back, but interning will drop it

  const GradientFill g = two_stop_gradient();
  EXPECT_EQ(to_json_text(g),
            R"({"attributes":{"degree":"90","left":"0.5","type":"linear"},)"
            R"("stops":[{"position":"0","color":"Auto"},)"
            R"({"position":"1.0","color":{"Theme":[4,400]}}],)"
            R"("fallback":{"pattern":"Solid","fg":{"Rgb":16711680},"bg":"Auto"}})");
  expect_round_trip(g);
  EXPECT_THAT(keys_of(tree_of(g).dump()), ElementsAre("attributes", "fallback", "stops"));
  EXPECT_THAT(keys_of(tree_of(g.stops[0]).dump()), ElementsAre("color", "position"));

  // Form only: no stop count, position text or attribute name is judged here.
  GradientFill odd;
  odd.attributes = {{"angle", "abc"}};
  odd.stops.assign(200, GradientStop{"abc", Color::automatic()});
  expect_round_trip(odd);

  auto later = record_from_text<GradientFill>(
      R"({"attributes":{"degree":"45","degree":"90"},"stops":[["0.5","Auto"]],)"
      R"("fallback":["None","Auto","Auto"]})");
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(later->attributes.at("degree"), "90");
  EXPECT_EQ(later->stops.at(0).position, "0.5");

  const std::string fallback = R"("fallback":{"pattern":"None","fg":"Auto","bg":"Auto"})";
  expect_cases<GradientFill>({
      {R"({"attributes":{"degree":90},"stops":[],)" + fallback + "}", "invalid type: integer"},
      {R"({"attributes":{"degree":null},"stops":[],)" + fallback + "}", "invalid type: null"},
      {R"({"attributes":[],"stops":[],)" + fallback + "}", "expected a map"},
      {R"({"attributes":{},"stops":[{"position":0.5,"color":"Auto"}],)" + fallback + "}",
       "invalid type: floating point `0.5`"},
      {R"({"attributes":{},"stops":[["0.5"]],)" + fallback + "}",
       "expected struct GradientStop with 2 elements"},
      {R"({"attributes":{},"stops":{},)" + fallback + "}", "expected a sequence"},
      {R"({"attributes":{},"stops":[]})", "missing field `fallback`"},
      {R"({"stops":[]})", "missing field `attributes`"},
      {R"([{}, []])", "invalid length 2, expected struct GradientFill with 3 elements"},
  });
}

// --- Borders ------------------------------------------------------------------------------

TEST(StyleJsonBorders, WritesEveryLineAndReadsBothForms) {
  const BorderLine thin{BorderStyle::Thin, Color::automatic()};
  EXPECT_EQ(to_json_text(thin), R"({"style":"Thin","color":"Auto"})");
  auto positional = record_from_text<BorderLine>(R"(["Thin", "Auto"])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, thin);

  EXPECT_EQ(to_json_text(Borders{}), borders_json());
  expect_round_trip(Borders{});
  const Borders mixed{thin,
                      {BorderStyle::None, Color::from_rgb(5)},
                      {BorderStyle::SlantDashDot, Color::from_theme(9, -1000)},
                      {BorderStyle::Thick, Color::system_background()},
                      {BorderStyle::Double, Color::automatic()},
                      {BorderStyle::Hair, Color::automatic()}};
  expect_round_trip(mixed);
  EXPECT_THAT(keys_of(to_json_text(mixed)),
              ElementsAre("left", "right", "top", "bottom", "diag_down", "diag_up"));
  EXPECT_THAT(keys_of(tree_of(mixed).dump()),
              ElementsAre("bottom", "diag_down", "diag_up", "left", "right", "top"));
  EXPECT_THAT(keys_of(tree_of(thin).dump()), ElementsAre("color", "style"));

  auto six = record_from_text<Borders>(
      R"([["Thin","Auto"],["None",{"Rgb":5}],["SlantDashDot",{"Theme":[9,-1000]}],)"
      R"(["Thick","SystemBackground"],["Double","Auto"],[{"Hair":null},"Auto"]])");
  ASSERT_TRUE(six) << six.error();
  EXPECT_EQ(*six, mixed);
}

TEST(StyleJsonBorders, Refusals) {
  auto without = [](std::initializer_list<std::string_view> gone) {
    auto doc = nlohmann::json::parse(borders_json());
    for (auto key : gone) doc.erase(std::string(key));
    return doc.dump();
  };
  expect_cases<Borders>({
      {without({"diag_up"}), "missing field `diag_up`"},
      {without({"diag_up", "top"}), "missing field `top`"},
      {R"(["Thin","Auto"])", "expected struct BorderLine"},
      {"null", "expected struct Borders"},
      {R"({"left":null})", "invalid type: null"},
  });
  EXPECT_THAT(error_of<Borders>(R"({"left":{"style":"Thin","color":"Auto"},"left":)"
                                R"({"style":"Thin","color":"Auto"}})"),
              HasSubstr("duplicate field `left`"));
  auto extra = nlohmann::json::parse(borders_json());
  extra["width"] = 2;
  extra["left"]["width"] = {{"x", 1}};
  EXPECT_EQ(error_of<Borders>(extra.dump()), "ok");
  EXPECT_EQ(tree_error_of<Borders>(extra.dump()), "ok");

  expect_cases<BorderLine>({
      {R"({"color":"Auto"})", "missing field `style`"},
      {R"({"style":"Thin"})", "missing field `color`"},
      {R"({"style":"Thin","color":null})", ""},
      {R"({"style":"thin","color":"Auto"})",
       "unknown variant `thin`, expected one of `None`, `Thin`, `Medium`, `Thick`, `Dashed`, "
       "`Dotted`, `Double`, `Hair`, `MediumDashed`, `DashDot`, `MediumDashDot`, `DashDotDot`, "
       "`MediumDashDotDot`, `SlantDashDot`"},
      {R"({"style":"THIN","color":"Auto"})", "unknown variant `THIN`"},
      {R"({"style":{"Thin":null},"color":"Auto"})", "ok"},
      {R"({"style":{"Thin":0},"color":"Auto"})", "expected unit"},
      {R"({"style":{},"color":"Auto"})", ""},
      {R"({"style":1,"color":"Auto"})", ""},
      {R"(["Thin"])", "invalid length 1, expected struct BorderLine with 2 elements"},
      {R"(["Thin","Auto",1])", ""},
  });
  auto read = record_from_text<BorderLine>(R"({"style":{"Thin":null},"color":"Auto"})");
  ASSERT_TRUE(read);
  EXPECT_EQ(to_json_text(*read), R"({"style":"Thin","color":"Auto"})");
}

// --- Alignment ----------------------------------------------------------------------------

TEST(StyleJsonAlignment, WritesAllSixKeysInOrder) {
  const Alignment a{HAlign::Center, VAlign::Bottom, true, false, 2, -90};
  EXPECT_EQ(to_json_text(a),
            R"({"h":"Center","v":"Bottom","wrap":true,"shrink":false,"indent":2,"rotation":-90})");
  expect_round_trip(a);
  EXPECT_EQ(to_json_text(Alignment{}), kAlign);
  expect_round_trip(Alignment{HAlign::Distributed, VAlign::Justify, false, true, 255, -32768});
  EXPECT_THAT(keys_of(tree_of(a).dump()),
              ElementsAre("h", "indent", "rotation", "shrink", "v", "wrap"));

  auto reordered = record_from_text<Alignment>(
      R"({"rotation":-90,"indent":2,"shrink":false,"wrap":true,"v":"Bottom","h":"Center"})");
  ASSERT_TRUE(reordered) << reordered.error();
  EXPECT_EQ(*reordered, a);
  auto positional = record_from_text<Alignment>(R"(["Right", "Top", false, true, 0, 45])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, (Alignment{HAlign::Right, VAlign::Top, false, true, 0, 45}));
}

TEST(StyleJsonAlignment, Refusals) {
  auto with = [](const std::string& key, const std::string& value) {
    auto doc = nlohmann::json::parse(kAlign);
    doc[key] = nlohmann::json::parse(value);
    return doc.dump();
  };
  auto without = [](std::initializer_list<std::string_view> gone) {
    auto doc = nlohmann::json::parse(kAlign);
    for (auto key : gone) doc.erase(std::string(key));
    return doc.dump();
  };
  expect_cases<Alignment>({
      {without({"rotation"}), "missing field `rotation`"},
      {without({"indent", "v"}), "missing field `v`"},
      {with("note", R"({"a":[1,2,{}]})"), "ok"},
      {with("indent", "255"), "ok"},
      {with("indent", "256"), "invalid value: integer `256`, expected u8"},
      {with("indent", "-1"), "invalid value: integer `-1`, expected u8"},
      {with("indent", "1.5"), "invalid type: floating point `1.5`, expected u8"},
      {with("rotation", "255"), "ok"},
      {with("rotation", "-32768"), "ok"},
      {with("rotation", "32768"), "invalid value: integer `32768`, expected i16"},
      {with("wrap", "1"), "invalid type: integer `1`, expected a boolean"},
      {with("wrap", R"("true")"), "invalid type: string \"true\", expected a boolean"},
      {with("h", R"("left")"),
       "unknown variant `left`, expected one of `General`, `Left`, `Center`, `Right`, `Fill`, "
       "`Justify`, `CenterAcross`, `Distributed`"},
      {with("v", R"({"Top":null})"), "ok"},
      {with("v", R"({"Top":0})"), "expected unit"},
      {with("v", "{}"), ""},
      {with("v", R"({"Top":null,"Center":null})"), ""},
      {with("v", R"("CenterAcross")"),
       "unknown variant `CenterAcross`, expected one of `Top`, `Center`, `Bottom`, `Justify`, "
       "`Distributed`"},
      {with("h", "null"), ""},
      {R"(["Right", "Top", false, true, 0])",
       "invalid length 5, expected struct Alignment with 6 elements"},
      {R"(["Right", "Top", false, true, 0, 45, 1])", ""},
  });
  auto top = record_from_text<Alignment>(with("v", R"({"Top":null})"));
  ASSERT_TRUE(top);
  EXPECT_EQ(top->v, VAlign::Top);
  EXPECT_THAT(error_of<Alignment>(R"({"wrap":true,"h":"Left","wrap":true})"),
              HasSubstr("duplicate field `wrap`"));
}

// --- Style --------------------------------------------------------------------------------

TEST(StyleJson, WritesOptionalMembersOnlyWhenPresent) {
  const std::string plain = to_json_text(Style{});
  EXPECT_THAT(keys_of(plain), ElementsAre("font", "fill", "borders", "align", "num_fmt",
                                          "protection", "dxf_stated"));
  EXPECT_THAT(plain, HasSubstr(R"("num_fmt":"General","protection":{"locked":true,)"
                               R"("hidden":false},"dxf_stated":{"bold":false,"italic":false,)"
                               R"("strike":false,"underline":false,"size":false,"name":false,)"
                               R"("scheme":null,"protection":false}})"));
  expect_round_trip(Style{});

  const Style rich = rich_style();
  const std::string text = to_json_text(rich, JsonStyle::Pretty);
  EXPECT_THAT(keys_of(text), ElementsAre("font", "fill", "gradient", "borders", "align", "num_fmt",
                                         "num_fmt_builtin", "protection", "dxf_stated"));
  expect_round_trip(rich);
  auto back = style_from_json(text);
  ASSERT_TRUE(back) << back.error();
  ASSERT_TRUE(back->gradient);
  EXPECT_FALSE(back->gradient.same(rich.gradient));
  EXPECT_EQ(*back->gradient, *rich.gradient);
  EXPECT_EQ(back->num_fmt_builtin, 14U);
  EXPECT_EQ(back->dxf_stated.scheme, "");

  const nlohmann::json tree = tree_of(rich);
  EXPECT_THAT(keys_of(tree.dump()),
              ElementsAre("align", "borders", "dxf_stated", "fill", "font", "gradient", "num_fmt",
                          "num_fmt_builtin", "protection"));
  auto from_tree = style_from_json_tree(tree);
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_EQ(*from_tree, rich);

  Style nan = rich;
  nan.font.size = std::numeric_limits<float>::quiet_NaN();
  nlohmann::json untouched = "kept";
  EXPECT_FALSE(style_to_json_tree(nan, untouched));
  EXPECT_EQ(untouched, "kept");
}

TEST(StyleJson, ReadsRequiredAndDefaultedMembers) {
  auto minimal = style_from_json(style_json());
  ASSERT_TRUE(minimal) << minimal.error();
  Style want;
  want.font.minor = false;  // not stated, and no metadata says minor
  EXPECT_EQ(*minimal, want);

  expect_cases<Style>({
      {style_json({{"gradient", "null"}, {"num_fmt_builtin", "null"}}), "ok"},
      {style_json({{"num_fmt_builtin", "4294967295"}}), "ok"},
      {style_json({{"note", R"([{"x":1}])"}}), "ok"},
      {style_json({{"dxf_stated", "null"}}), "invalid type: null, expected struct DxfStated"},
      {style_json({}, {"num_fmt"}), "missing field `num_fmt`"},
      {style_json({}, {"font", "protection"}), "missing field `font`"},
      {style_json({{"num_fmt_builtin", "-1"}}), "invalid value: integer `-1`, expected u32"},
      {style_json({{"num_fmt_builtin", "4294967296"}}), "expected u32"},
      {style_json({{"num_fmt_builtin", "14.5"}}), "invalid type: floating point `14.5`"},
      {style_json({{"gradient", "[]"}}), "expected struct GradientFill with 3 elements"},
      {style_json({{"protection", R"({"locked":true})"}}), "duplicate field `protection`"},
      {R"("General")", "expected struct Style"},
  });

  for (const char* bad : {"0", "null"}) {
    auto doc = nlohmann::json::parse(style_json());
    doc["num_fmt"] = nlohmann::json::parse(bad);
    EXPECT_THAT(error_of<Style>(doc.dump()), HasSubstr("expected a string")) << bad;
    EXPECT_NE(tree_error_of<Style>(doc.dump()), "ok");
  }
  auto doc = nlohmann::json::parse(style_json());
  doc["num_fmt"] = "";
  auto empty_code = style_from_json_tree(doc);
  ASSERT_TRUE(empty_code) << empty_code.error();
  EXPECT_EQ(empty_code->num_fmt.text(), "");
  EXPECT_THAT(to_json_text(*empty_code), HasSubstr(R"("num_fmt":"",)"));

  EXPECT_THAT(error_of<Style>(std::string(R"({"font":)") + kFont + R"(,"font":)" + kFont + "}"),
              HasSubstr("duplicate field `font`"));
}

TEST(StyleJson, PositionalForm) {
  const std::string head = std::string("[") + kFont + "," + kFill + ",null," + borders_json() +
                           "," + kAlign + R"(,"0.00",null,[true,false])";
  auto eight = style_from_json(head + "]");
  ASSERT_TRUE(eight) << eight.error();
  EXPECT_FALSE(eight->gradient);
  EXPECT_FALSE(eight->num_fmt_builtin);
  EXPECT_EQ(eight->num_fmt.text(), "0.00");
  EXPECT_EQ(eight->protection, (Protection{true, false}));
  EXPECT_EQ(eight->dxf_stated, DxfStated{});

  auto nine = style_from_json(head + R"(,[true,false,false,false,true,false,"minor",true]])");
  ASSERT_TRUE(nine) << nine.error();
  EXPECT_TRUE(nine->dxf_stated.bold);
  EXPECT_TRUE(nine->dxf_stated.size);
  EXPECT_EQ(nine->dxf_stated.scheme, "minor");
  EXPECT_TRUE(nine->dxf_stated.protection);

  const std::string seven = std::string("[") + kFont + "," + kFill + ",null," + borders_json() +
                            "," + kAlign + R"(,"0.00",null])";
  EXPECT_THAT(error_of<Style>(seven),
              HasSubstr("invalid length 7, expected struct Style with 9 elements"));
  EXPECT_THAT(tree_error_of<Style>(seven), HasSubstr("expected struct Style with 9 elements"));
  EXPECT_NE(error_of<Style>(head + R"(,[false,false,false,false,false,false,null,false],1])"),
            "ok");
  // The optional members still need their element, null for none.
  const std::string short_six = std::string("[") + kFont + "," + kFill + "," + borders_json() +
                                "," + kAlign + R"(,"0.00",null,[true,false]])";
  EXPECT_NE(error_of<Style>(short_six), "ok");
}

TEST(StyleJson, ProtectionAndDxfStated) {
  expect_round_trip(Protection{false, true});
  expect_cases<Protection>({
      {"[true,false]", "ok"},
      {R"({"locked":true})", "missing field `hidden`"},
      {"{}", "missing field `locked`"},
      {R"({"locked":1,"hidden":false})", "expected a boolean"},
      {"[true]", "invalid length 1, expected struct Protection with 2 elements"},
  });
  EXPECT_THAT(error_of<Protection>(R"({"locked":true,"locked":true,"hidden":false})"),
              HasSubstr("duplicate field `locked`"));

  DxfStated d;
  d.name = true;
  d.scheme = "major";
  expect_round_trip(d);
  d.scheme = "";
  expect_round_trip(d);
  EXPECT_EQ(to_json_text(d),
            R"({"bold":false,"italic":false,"strike":false,"underline":false,"size":false,)"
            R"("name":true,"scheme":"","protection":false})");

  const std::string seven_flags =
      R"("bold":false,"italic":false,"strike":false,"underline":false,"size":false,)"
      R"("name":false,"protection":false)";
  expect_cases<DxfStated>({
      {"{" + seven_flags + "}", "ok"},
      {"{" + seven_flags + R"(,"scheme":null})", "ok"},
      {R"({"bold":false,"italic":false,"strike":false,"underline":false,"name":false,)"
       R"("protection":false})",
       "missing field `size`"},
      {"{" + seven_flags + R"(,"scheme":5})", "expected a string"},
      {"[false,false,false,false,false,false,null]",
       "invalid length 7, expected struct DxfStated with 8 elements"},
      {"[false,false,false,false,false,false,false]", "expected a string"},
      {"[false,false,false,false,false,false,null,false]", "ok"},
      {"[false,false,false,false,false,false,null,0]", "expected a boolean"},
  });
  auto no_scheme = record_from_text<DxfStated>("{" + seven_flags + "}");
  ASSERT_TRUE(no_scheme);
  EXPECT_FALSE(no_scheme->scheme);
}

// --- Style table --------------------------------------------------------------------------

TEST(StyleJson, TableKeepsPositionsAsIds) {
  StyleTable table;
  Style bold;
  bold.font.bold = true;
  ASSERT_EQ(table.intern(bold), 1U);
  const std::string text = to_json_text(table, JsonStyle::Pretty);
  EXPECT_THAT(keys_of(text), ElementsAre("styles"));

  // Equal styles at 0 and 2, as a list may hold after a merge of documents.
  const std::string three = R"({"styles":[)" + to_json_text(Style{}) + "," + to_json_text(bold) +
                            "," + to_json_text(Style{}) + "]}";
  auto read = style_table_from_json(three);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 3U);
  EXPECT_TRUE(read->index_stale());
  EXPECT_EQ(read->get(1), bold);
  EXPECT_EQ(read->get(0), read->get(2));
  EXPECT_EQ(to_json_text(*read), three);
  // The index comes back on the next intern; of equal styles the last position wins.
  EXPECT_EQ(read->intern(Style{}), 2U);
  EXPECT_EQ(read->size(), 3U);

  auto round = style_table_from_json(text);
  ASSERT_TRUE(round) << round.error();
  round->rebuild_index();
  EXPECT_EQ(*round, table);

  auto with_extra = style_table_from_json(R"({"note":{"x":[]},"styles":[]})");
  ASSERT_TRUE(with_extra) << with_extra.error();
  EXPECT_EQ(with_extra->size(), 0U);
  EXPECT_EQ(with_extra->get(0), Style{});  // no styles read as the default style

  auto nested = style_table_from_json("[[]]");
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_EQ(nested->size(), 0U);

  const std::pair<const char*, const char*> cases[] = {
      {"{}", "missing field `styles`"},
      {R"({"styles":[],"styles":[]})", "duplicate field `styles`"},
      {"[]", "invalid length 0, expected struct StyleTable with 1 element"},
      {"[[],[]]", "trailing"},
      {R"({"styles":[{}]})", "missing field `font`"},
      {R"({"styles":null})", "expected a sequence"},
  };
  for (const auto& [json, error] : cases)
    EXPECT_THAT(style_table_from_json(json).error(), HasSubstr(error)) << json;
}
