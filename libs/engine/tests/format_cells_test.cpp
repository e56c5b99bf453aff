// Format Cells: the style patch, its key spelling and colours, and range borders in the same
// undo step.
#include "format_fixture.hpp"

namespace tabrix::engine::cmd::format {
namespace {

using model::BorderLine;
using model::BorderStyle;
using model::Color;
using model::Style;

TEST(MergeJson, MembersMergeAndEverythingElseReplaces) {
  const auto j = [](const char* text) { return Json::parse(text); };
  EXPECT_EQ(merge_json(j(R"({"a":{"b":1,"c":2}})"), j(R"({"a":{"b":null,"d":[1]}})")),
            j(R"({"a":{"b":null,"c":2,"d":[1]}})"));
  EXPECT_EQ(merge_json(j("[1,2]"), j("[3]")), j("[3]"));
  EXPECT_EQ(merge_json(j(R"({"a":1})"), j(R"("x")")), j(R"("x")"));
  EXPECT_EQ(merge_json(j(R"({"a":1})"), j("{}")), j(R"({"a":1})"));
  EXPECT_EQ(merge_json(j(R"("text")"), j("{}")), j("{}"));
}

TEST(SnakeCaseKeys, LowerFirstLettersOnly) {
  const auto j = [](const char* text) { return Json::parse(text); };
  EXPECT_EQ(snake_case_keys(j(R"({"numFmtBuiltin":1,"aBC":2,"diag_up":3,"DiagUp":4,"Rgb":5})")),
            j(R"({"num_fmt_builtin":1,"a_b_c":2,"diag_up":3,"DiagUp":4,"Rgb":5})"));
  EXPECT_EQ(snake_case_keys(j(R"({"numFmt":"0","num_fmt":"0.00"})")), j(R"({"num_fmt":"0.00"})"));
  EXPECT_EQ(snake_case_keys(j(R"({"stops":[{"fooBar":1}],"x":{"yZ":2}})")),
            j(R"({"stops":[{"fooBar":1}],"x":{"y_z":2}})"));
}

class FormatCells : public FormatTest {
 protected:
  std::string apply(Json style, const char* range = "A1") {
    return fails("home.formatCells", {{"range", range}, {"style", std::move(style)}});
  }
};

TEST_F(FormatCells, WithoutAStyleTheDialogIsAsked) {
  for (const Json& params : {Json::object(), Json({{"range", "A1:B2"}}), Json(3)}) {
    s.ui_requests.clear();
    const auto before = doc().workbook;
    auto r = run("home.formatCells", params);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
    ASSERT_EQ(s.ui_requests.size(), 1u);
    EXPECT_EQ(s.ui_requests[0].kind, "formatCells");
    EXPECT_TRUE(doc().workbook.same(before));
  }
}

TEST_F(FormatCells, PatchKeepsWhatItDoesNotName) {
  put_style("A1", styled([](Style& s) {
              s.font.name = "Arial";
              s.font.size = 14;
              s.font.color = Color::from_rgb(255);
            }));
  put_style("A2", styled([](Style& s) { s.font.italic = true; }));
  ASSERT_EQ(apply({{"font", {{"bold", true}}}}, "A1:A2"), "");
  EXPECT_TRUE(style("A1").font.bold && style("A2").font.bold);
  EXPECT_EQ(style("A1").font.name, "Arial");
  EXPECT_EQ(style("A1").font.size, 14.0F);
  EXPECT_TRUE(style("A2").font.italic);
  ASSERT_EQ(apply({{"font", {{"color", {{"Theme", {4, -250}}}}}}}), "");
  EXPECT_EQ(style("A1").font.color, Color::from_theme(4, -250)) << "the whole colour is replaced";
  ASSERT_EQ(apply({{"align", {{"h", "Center"}}}, {"numFmt", "0"}, {"num_fmt", "0.00"}}), "");
  EXPECT_EQ(style("A1").align.h, model::HAlign::Center);
  EXPECT_EQ(style("A1").num_fmt.text(), "0.00");
  ASSERT_EQ(apply({{"borders", {{"diagUp", {{"style", "Thin"}, {"color", "#000000"}}}}}}), "");
  EXPECT_EQ(style("A1").borders.diag_up, (BorderLine{BorderStyle::Thin, Color::from_rgb(0)}));
  const std::uint32_t id = id_at("A1");
  ASSERT_EQ(apply({{"Fill", "#FF0000"}, {"font", {{"Bold", false}}}}), "");
  EXPECT_EQ(id_at("A1"), id) << "keys with a capital first letter name nothing";
}

TEST_F(FormatCells, FillShorthands) {
  const model::Fill solid{model::PatternType::Solid, Color::from_rgb(0x1F4E78), Color{}};
  auto gradient = core::Shared<model::GradientFill>::make();
  const std::uint32_t with_gradient = styled([&](Style& s) {
    s.fill.bg = Color::from_rgb(7);
    s.gradient = gradient;
  });
  for (const Json& fill : {Json("#1F4E78"), Json({{"color", "#1F4E78"}})}) {
    put_style("A1", with_gradient);
    ASSERT_EQ(apply({{"fill", fill}}), "") << fill.dump();
    EXPECT_EQ(style("A1").fill, solid);
    EXPECT_FALSE(style("A1").gradient);
  }
  ASSERT_EQ(apply({{"fill", "none"}}), "");
  EXPECT_EQ(style("A1").fill, model::Fill{});
  put_style("A1", with_gradient);
  ASSERT_EQ(apply({{"fill", {{"pattern", "Gray50"}, {"fg", "#FF0000"}}}}), "");
  EXPECT_EQ(style("A1").fill.pattern, model::PatternType::Gray50);
  EXPECT_EQ(style("A1").fill.bg, Color::from_rgb(7)) << "the native form merges member by member";
  const std::uint32_t id = id_at("A1");
  ASSERT_EQ(apply({{"fill", Json::object()}}), "");
  EXPECT_EQ(id_at("A1"), id);
}

TEST_F(FormatCells, RefusalsInOrder) {
  const std::string colors =
      ": color must be #RRGGBB, Auto, SystemBackground, {Rgb:integer} or {Theme:[index,tint]}";
  struct Case {
    Json style;
    std::string error;
  };
  const Case cases[] = {
      {{{"fill", {{"color", "#FF0000"}, {"pattern", "Solid"}}}},
       "invalid parameters for `home.formatCells`: style.fill: use {color:hex} alone or native "
       "{pattern,fg,bg}; do not mix the two forms"},
      {{{"fill", "teal"}}, "invalid parameters for `home.formatCells`: style/fill" + colors},
      {{{"font", {{"color", nullptr}}}, {"fill", {{"bg", 5}}}},
       "invalid parameters for `home.formatCells`: style/font/color" + colors},
      {{{"fill", nullptr}}, ""},
      {{{"align", "center"}}, ""},
      {{{"align", {{"indent", 300}}}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style.dump());
    const auto before = doc().workbook;
    const std::string err = apply(c.style);
    EXPECT_NE(err, "");
    if (!c.error.empty()) {
      EXPECT_EQ(err, c.error);
    }
    EXPECT_TRUE(err.starts_with("invalid parameters for `home.formatCells`: ")) << err;
    EXPECT_TRUE(doc().workbook.same(before));
  }
  for (const double size : {0.5, 409.5, -1.0, 1e9}) {
    EXPECT_EQ(apply({{"font", {{"size", size}}}}), "The number must be between 1 and 409.") << size;
  }
  ASSERT_EQ(apply({{"font", {{"size", 409}}}}), "");
  EXPECT_EQ(style("A1").font.size, 409.0F);
  Session closed;
  EXPECT_EQ(format_cells(closed, {{"style", {{"fill", "teal"}}}}).error().text(),
            "invalid parameters for `home.formatCells`: style/fill" + colors)
      << "parameter errors come before the missing document";
  EXPECT_EQ(format_cells(closed, {{"style", {{"fill", "#FFFFFF"}}}}).error().text(),
            "no workbook open");
}

TEST_F(FormatCells, ProtectionAndTheActiveCell) {
  add_sheet("Other");
  protect(true);
  EXPECT_EQ(apply({{"protection", {{"locked", false}}}}),
            "You can't change cell protection on a protected sheet. Unprotect it first.");
  protect(false);
  EXPECT_EQ(apply({{"font", {{"bold", true}}}}),
            "The cell or chart you're trying to change is on a protected sheet.");
  // The patch is proven on the active sheet and applied to the named one.
  ASSERT_EQ(fails("home.formatCells",
                  {{"sheet", "Other"}, {"range", "B2"}, {"style", {{"font", {{"bold", true}}}}}}),
            "");
  EXPECT_TRUE(style("B2", 1).font.bold);
}

// --- Range borders --------------------------------------------------------------------------

TEST(RangeBorders, ParseRefusals) {
  const std::string variants =
      "expected one of `None`, `Thin`, `Medium`, `Thick`, `Dashed`, `Dotted`, `Double`, `Hair`, "
      "`MediumDashed`, `DashDot`, `MediumDashDot`, `DashDotDot`, `MediumDashDotDot`, "
      "`SlantDashDot`";
  struct Case {
    Json value;
    std::string message;
  };
  Json nine = Json::object();
  for (const char* e : {"top", "bottom", "left", "right", "insideHorizontal", "insideVertical",
                        "diagonalDown", "diagonalUp", "extra"})
    nine[e] = {{"style", "Thin"}};
  const Case cases[] = {
      {Json::array(), "rangeBorders must be an object"},
      {"x", "rangeBorders must be an object"},
      {nullptr, "rangeBorders must be an object"},
      {{{"Top", {{"style", "Thin"}}}}, "unknown range border edge"},
      {nine, "unknown range border edge"},
      {{{"top", {{"color", "#FF0000"}}}}, "missing field `style`"},
      {{{"top", {{"style", "Thin"}, {"width", 2}}}},
       "unknown field `width`, expected `style` or `color`"},
      {{{"top", {{"style", "thin"}}}}, "unknown variant `thin`, " + variants},
      {{{"top", {{"style", 5}}}}, "invalid type: integer `5`, expected string or map"},
      {{{"top", "Thin"}}, "invalid type: string \"Thin\", expected struct LineEdit"},
      {{{"top", {"Thin"}}}, "invalid length 1, expected struct LineEdit with 2 elements"},
      {{{"top", {"Thin", nullptr, 1}}}, "invalid length 3, expected fewer elements in array"},
  };
  for (const Case& c : cases) {
    auto got = range_borders::parse(&c.value);
    ASSERT_FALSE(got) << c.value.dump();
    EXPECT_EQ(got.error().text(), "invalid parameters for `home.formatCells`: " + c.message)
        << c.value.dump();
  }
  const Json bad_color = {{"top", {{"style", "Thin"}, {"color", nullptr}}}};
  const auto refused = range_borders::parse(&bad_color);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text().find("rangeBorders.top.color"), std::string::npos);
  const Json pair = {{"top", {"Thin", nullptr}}, {"left", {{"style", "None"}, {"color", "auto"}}}};
  const auto edges = range_borders::parse(&pair);
  ASSERT_TRUE(edges);
  EXPECT_EQ(edges->at("top").style, BorderStyle::Thin);
  EXPECT_FALSE(edges->at("top").color);
  EXPECT_EQ(edges->at("left").color, Color::automatic());
  EXPECT_TRUE(range_borders::parse(nullptr)->empty());
}

class RangeBorderLines : public FormatTest {
 protected:
  std::string draw(Json edges, const char* range) {
    return fails("home.formatCells",
                 {{"range", range}, {"style", Json::object()}, {"rangeBorders", std::move(edges)}});
  }
  const model::Borders& lines(const char* a1) { return style(a1).borders; }
};

TEST_F(RangeBorderLines, EdgesByPlace) {
  const BorderLine thin{BorderStyle::Thin, Color{}};
  const BorderLine red{BorderStyle::Thin, Color::from_rgb(0xFF0000)};
  put_style("C1", styled([&](Style& s) { s.borders.bottom = thin; }));
  ASSERT_EQ(draw({{"top", {{"style", "Thin"}}}}, "B2:D4"), "");
  EXPECT_EQ(lines("C2").top, thin);
  EXPECT_EQ(lines("C3").top, BorderLine{});
  EXPECT_EQ(lines("C1").bottom, thin) << "a drawn line leaves the neighbour alone";
  ASSERT_EQ(draw({{"insideHorizontal", {{"style", "Thin"}, {"color", "#FF0000"}}}}, "B2:D4"), "");
  EXPECT_EQ(lines("B2").bottom, red);
  EXPECT_EQ(lines("B3").top, red);
  EXPECT_EQ(lines("B2").top, thin);
  EXPECT_EQ(lines("B4").bottom, BorderLine{});
  ASSERT_EQ(draw({{"top", {{"style", "None"}}}}, "B2:D4"), "");
  EXPECT_EQ(lines("C2").top, BorderLine{});
  EXPECT_EQ(lines("C1").bottom, BorderLine{}) << "removing an outline line clears the neighbour";
  EXPECT_EQ(cell("B1"), nullptr) << "a neighbour without the line is not written";
  EXPECT_EQ(doc().undo.size(), 3u);
  EXPECT_EQ(doc().undo.back().label, "Format Cells");
}

TEST_F(RangeBorderLines, GroupRollsBackTheStylePatch) {
  EXPECT_EQ(fails("home.formatCells", {{"range", "A1:B1000001"},
                                       {"style", {{"font", {{"bold", true}}}}},
                                       {"rangeBorders", {{"top", {{"style", "Thin"}}}}}}),
            "invalid parameters for `home.formatCells`: selection too large for range borders");
  EXPECT_FALSE(style("A1").font.bold);
  EXPECT_TRUE(doc().undo.empty());
  ASSERT_EQ(fails("home.formatCells", {{"range", "A1:B2"},
                                       {"style", {{"font", {{"bold", true}}}}},
                                       {"rangeBorders", {{"diagonalUp", {{"style", "Thin"}}}}}}),
            "");
  EXPECT_TRUE(style("B2").font.bold);
  EXPECT_EQ(style("B2").borders.diag_up.style, BorderStyle::Thin);
  ASSERT_EQ(doc().undo.size(), 1u);
  ASSERT_TRUE(run("edit.undo"));
  EXPECT_FALSE(style("B2").font.bold);
  EXPECT_EQ(style("B2").borders.diag_up.style, BorderStyle::None);
}

}  // namespace
}  // namespace tabrix::engine::cmd::format
