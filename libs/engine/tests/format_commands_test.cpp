// The font, colour, alignment and number-format commands through the session.
#include <cmath>

#include "format_fixture.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::engine::cmd::format {
namespace {

using model::Style;

// --- The table ------------------------------------------------------------------------------

TEST(FormatTable, RowsInOrderWithOnePredicateAndBothFlags) {
  const std::vector<CommandSpec> rows = specs();
  ASSERT_EQ(rows.size(), 48u);
  EXPECT_EQ(rows.front().id, "home.bold");
  EXPECT_EQ(rows[14].id, "home.formatCells");
  EXPECT_EQ(rows[14].label, "Format Cells\u2026");
  EXPECT_EQ(rows.back().id, "home.lockCell");
  std::set<std::string_view> ids;
  std::size_t shortcuts = 0;
  for (const CommandSpec& r : rows) {
    EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    EXPECT_EQ(r.available, &has_doc) << r.id;
    EXPECT_TRUE(r.record && r.changes_document) << r.id;
    EXPECT_NE(r.run, nullptr) << r.id << " has no handler";
    EXPECT_FALSE(r.label.empty() || r.params.empty()) << r.id;
    EXPECT_EQ(r.menu.empty(), r.id == "home.shrinkToFit") << r.id;
    shortcuts += r.shortcut.has_value();
    // The system table holds the same row at the same place in its run.
    const CommandSpec* found = find_command(r.id);
    ASSERT_NE(found, nullptr) << r.id;
    EXPECT_EQ(found->run, r.run) << r.id;
  }
  EXPECT_EQ(shortcuts, 16u);
  EXPECT_EQ(find_command("home.hideRows")->menu.size(), 4u);
}

TEST(FormatTable, ListedDisabledWithoutADocument) {
  Session s;
  for (const CommandSpec& r : specs()) {
    const CommandInfo info = r.info(s);
    EXPECT_FALSE(info.enabled) << r.id;
    EXPECT_EQ(info.disabled_reason, "no workbook open") << r.id;
  }
}

// --- Toggles and underline ------------------------------------------------------------------

TEST_F(FormatTest, ToggleDecidesOnceFromTheActiveCell) {
  const std::uint32_t bold = styled([](Style& s) { s.font.bold = true; });
  put_style("A1", bold);
  select("A1:B2", "A1");
  auto r = run("home.bold");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json({{"on", false}}));
  EXPECT_FALSE(style("A1").font.bold);
  r = run("home.bold");
  EXPECT_EQ(*r, Json({{"on", true}}));
  EXPECT_TRUE(style("B2").font.bold) << "a mixed selection ends up uniform";

  // "on" counts only as a JSON boolean.
  for (const Json& on : {Json("true"), Json(1), Json(nullptr)}) {
    r = run("home.bold", {{"on", on}});
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["on"], !style("A1").font.bold ? false : true);
  }
  r = run("home.bold", {{"on", true}});
  EXPECT_EQ(*r, Json({{"on", true}}));
  const std::uint32_t id = id_at("A1");
  EXPECT_EQ(*run("home.bold", {{"on", true}}), Json({{"on", true}}));
  EXPECT_EQ(id_at("A1"), id);
}

TEST_F(FormatTest, DecisionFollowsTheActiveSheetEvenForTargetsElsewhere) {
  add_sheet("Other");
  put_style("A1", styled([](Style& s) { s.font.italic = true; }));
  select("A1", "A1");
  ASSERT_TRUE(run("home.italic", {{"range", "Other!C3"}}));
  EXPECT_FALSE(style("C3", 1).font.italic);
  put_style("C3", styled([](Style& s) { s.font.italic = true; }), 1);
  ASSERT_TRUE(run("home.italic", {{"sheet", "Other"}, {"range", "C3"}}));
  EXPECT_FALSE(style("C3", 1).font.italic)
      << "switched off because A1 of the active sheet is italic";
}

TEST_F(FormatTest, VerticalPositionsExcludeEachOther) {
  put_style("A1", styled([](Style& s) { s.font.vert = model::VertAlign::Subscript; }));
  select("A1", "A1");
  EXPECT_EQ(*run("home.superscript", {{"on", true}}), Json({{"on", true}}));
  EXPECT_EQ(style("A1").font.vert, model::VertAlign::Superscript);
  EXPECT_EQ(*run("home.subscript"), Json({{"on", true}}));
  EXPECT_EQ(style("A1").font.vert, model::VertAlign::Subscript);
  ASSERT_TRUE(run("home.superscript", {{"on", false}}));
  EXPECT_EQ(style("A1").font.vert, model::VertAlign::Baseline);
}

TEST_F(FormatTest, UnderlineKinds) {
  using U = model::Underline;
  struct Case {
    U before;
    const char* command;
    Json params;
    U after;
    bool on;
    const char* why;
  };
  const Case cases[] = {
      {U::Double, "home.underline", Json::object(), U::Single, true, "Single differs from Double"},
      {U::Single, "home.underline", Json::object(), U::None, false, "same kind: off"},
      {U::None, "home.underline", {{"style", "Double"}}, U::Single, true, "case-sensitive names"},
      {U::Single, "home.underline", {{"style", "none"}}, U::None, true, "none always removes"},
      {U::None, "home.underline", {{"style", "none"}}, U::None, false, ""},
      {U::None, "home.underline", {{"style", "doubleAccounting"}}, U::DoubleAccounting, true, ""},
      {U::Double, "home.doubleUnderline", Json::object(), U::None, false, "double again: off"},
      {U::Double, "home.doubleUnderline", {{"on", true}}, U::Double, true, ""},
      {U::None,
       "home.doubleUnderline",
       {{"style", "single"}, {"on", true}},
       U::Double,
       true,
       "the row forces double"},
      {U::Single, "home.doubleUnderline", Json(5), U::Double, true, "not an object: as {}"},
  };
  select("A1", "A1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.params.dump() + ": " + c.why);
    put_style("A1", styled([&](Style& s) { s.font.underline = c.before; }));
    auto r = run(c.command, c.params);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, Json({{"on", c.on}}));
    EXPECT_EQ(style("A1").font.underline, c.after);
  }
}

TEST_F(FormatTest, LockCellTouchesOnlyLocked) {
  put_style("A1", styled([](Style& s) { s.protection.hidden = true; }));
  select("A1", "A1");
  EXPECT_EQ(*run("home.lockCell"), Json({{"on", false}}));
  EXPECT_FALSE(style("A1").protection.locked);
  EXPECT_TRUE(style("A1").protection.hidden);
}

// --- Font name and size -------------------------------------------------------------------

TEST_F(FormatTest, FontNameIsStoredAsGiven) {
  put_style("A1", styled([](Style& s) {
              s.font.bold = true;
              s.font.size = 14;
              s.font.charset = 0;
              s.font.family = 2;
            }));
  for (const char* name : {"Arial", "", "  arial narrow  "}) {
    ASSERT_TRUE(run("home.fontName", {{"range", "A1"}, {"name", name}}));
    EXPECT_EQ(style("A1").font.name, name);
    EXPECT_TRUE(style("A1").font.bold);
    EXPECT_EQ(style("A1").font.size, 14.0F);
    EXPECT_FALSE(style("A1").font.charset);
    EXPECT_FALSE(style("A1").font.family);
    EXPECT_TRUE(style("A1").font.minor);
  }
}

TEST_F(FormatTest, ParameterErrorsComeBeforeNoWorkbook) {
  struct Case {
    const char* command;
    Json params;
    const char* error;
  };
  const Case cases[] = {
      {"home.fontName", {{"name", 12}}, "invalid parameters for `home.fontName`: missing `name`"},
      {"home.fontName", Json("Arial"), "invalid parameters for `home.fontName`: missing `name`"},
      {"home.fontSize", {{"size", "12"}}, "invalid parameters for `home.fontSize`: missing `size`"},
      {"home.fontSize", {{"size", true}}, "invalid parameters for `home.fontSize`: missing `size`"},
      {"home.fontColor",
       {{"color", "#C000"}},
       "invalid parameters for `home.fontColor`: missing or invalid `color`"},
      {"home.fillColor",
       {{"color", {{"tint", 0.5}}}},
       "invalid parameters for `home.fillColor`: missing or invalid `color`"},
      {"home.numberFormat", Json::object(),
       "invalid parameters for `home.numberFormat`: missing `format` or `code`"},
      {"home.accounting",
       {{"symbol", "a\tb"}},
       "invalid parameters for `home.accounting`: the symbol can't contain a quote, a backslash or "
       "a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A bad range as well: the parameter is named first.
    Json params = c.params;
    if (params.is_object()) params["range"] = "A1:";
    Session closed;
    const Result direct = find_command(c.command)->run(closed, params);
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().text(), c.error) << "without a document";
    EXPECT_EQ(fails(c.command, params), c.error) << "with a bad range";
  }
}

TEST_F(FormatTest, FontSizeRangeAndRounding) {
  struct Case {
    double given;
    float stored;  // 0: refused
  };
  const Case cases[] = {{11, 11}, {10.25, 10.5}, {10.75, 11}, {1, 1},  {409, 409}, {408.8, 409},
                        {1.2, 1}, {0.9, 0},      {0, 0},      {-3, 0}, {409.2, 0}, {1000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string err = fails("home.fontSize", {{"range", "A1"}, {"size", c.given}});
    if (c.stored == 0) {
      EXPECT_EQ(err, "The number must be between 1 and 409.");
    } else {
      EXPECT_EQ(err, "");
      EXPECT_EQ(style("A1").font.size, c.stored);
    }
  }
}

TEST(FontLadder, StepsOnThe32BitSizes) {
  struct Case {
    float from;
    float up;
    float down;
  };
  const Case cases[] = {{11, 12, 10},   {10.5, 11, 10},  {72, 96, 48},   {96, 409, 72},
                        {409, 409, 96}, {500, 409, 409}, {200, 409, 96}, {1, 8, 1},
                        {5, 8, 1},      {8, 9, 1},       {9, 10, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(next_font_size(c.from, true), c.up) << c.from;
    EXPECT_EQ(next_font_size(c.from, false), c.down) << c.from;
  }
}

TEST_F(FormatTest, SizeStepAppliesOneSizeToEveryTarget) {
  put_style("A1", styled([](Style& s) { s.font.size = 10; }));
  put_style("A2", styled([](Style& s) { s.font.size = 20; }));
  put_style("A3", styled([](Style& s) { s.font.size = 30; }));
  select("A1:A3", "A2");
  auto r = run("home.increaseFontSize");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dump(), R"({"size":24.0})");
  for (const char* a : {"A1", "A2", "A3"}) EXPECT_EQ(style(a).font.size, 24.0F) << a;
  Session closed;
  EXPECT_EQ(closed.execute_input("home.increaseFontSize", Json::object()).error().kind,
            EngineError::Kind::NotAvailable);
  EXPECT_EQ(step_font(closed, Json::object(), true).error().text(), "no workbook open");
}

// --- Colours ------------------------------------------------------------------------------

TEST_F(FormatTest, FontAndFillColours) {
  const auto red = model::Color::from_rgb(0xC00000);
  put_style("A1", styled([](Style& s) {
              s.font.bold = true;
              s.fill = {model::PatternType::DarkGrid, model::Color::from_rgb(1),
                        model::Color::from_rgb(2)};
            }));
  ASSERT_TRUE(run("home.fontColor", {{"range", "A1"}, {"color", "#C00000"}}));
  EXPECT_EQ(style("A1").font.color, red);
  EXPECT_TRUE(style("A1").font.bold);
  EXPECT_EQ(style("A1").fill.pattern, model::PatternType::DarkGrid);
  ASSERT_TRUE(run("home.fontColor", {{"range", "A1"}, {"color", {{"theme", 4}, {"tint", -0.25}}}}));
  EXPECT_EQ(style("A1").font.color, model::Color::from_theme(4, -250));
  ASSERT_TRUE(run("home.fontColor", {{"range", "A1"}, {"color", "automatic"}}));
  EXPECT_EQ(style("A1").font.color, model::Color::automatic());

  ASSERT_TRUE(run("home.fillColor", {{"range", "A1"}, {"color", "#FFFF00"}}));
  EXPECT_EQ(style("A1").fill,
            (model::Fill{model::PatternType::Solid, model::Color::from_rgb(0xFFFF00),
                         model::Color::automatic()}));
  ASSERT_TRUE(run("home.fillColor", {{"range", "A1"}, {"color", "None"}}));
  EXPECT_EQ(style("A1").fill, model::Fill{});
}

// --- Alignment ----------------------------------------------------------------------------

TEST_F(FormatTest, HorizontalToggleBackToGeneral) {
  using H = model::HAlign;
  const std::uint32_t left = styled([](Style& s) { s.align.h = H::Left; });
  const std::uint32_t right = styled([](Style& s) { s.align.h = H::Right; });
  struct Case {
    Json params;
    H result;
  };
  const Case cases[] = {{Json::object(), H::General},
                        {{{"on", true}}, H::Left},
                        {{{"on", false}}, H::Left},
                        {{{"on", nullptr}}, H::Left},
                        {Json(3), H::General}};
  select("A1:B2", "A1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    put_style("A1", left);
    put_style("B2", right);
    ASSERT_TRUE(run("home.alignLeft", c.params));
    EXPECT_EQ(style("A1").align.h, c.result);
    EXPECT_EQ(style("B2").align.h, c.result) << "whatever the cell's own alignment was";
  }
  // A row style decides for an unstyled active cell.
  edit_sheet().rows[4].style = right;
  put_style("B1", styled([](Style& s) {
              s.align.h = H::Right;
              s.font.bold = true;
            }));
  select("A5", "A5");
  ASSERT_TRUE(run("home.alignRight", {{"range", "B1"}}));
  EXPECT_EQ(style("B1").align.h, H::General);
  ASSERT_TRUE(run("home.alignMiddle"));
  ASSERT_TRUE(run("home.alignMiddle"));
  EXPECT_EQ(style("A5").align.v, model::VAlign::Center) << "no toggle";
}

TEST_F(FormatTest, IndentSteps) {
  using H = model::HAlign;
  struct Case {
    H h;
    int indent;
    const char* command;
    H h_after;
    int indent_after;
  };
  const Case cases[] = {
      {H::General, 0, "home.increaseIndent", H::Left, 1},
      {H::Right, 0, "home.increaseIndent", H::Right, 1},
      {H::Distributed, 0, "home.increaseIndent", H::Distributed, 1},
      {H::Center, 0, "home.increaseIndent", H::Left, 1},
      {H::Left, 1, "home.decreaseIndent", H::Left, 0},
      {H::Center, 0, "home.decreaseIndent", H::Center, 0},
      {H::Center, 3, "home.decreaseIndent", H::Left, 2},
      {H::Justify, 250, "home.increaseIndent", H::Left, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " from " << c.indent);
    put_style("A1", styled([&](Style& s) {
                s.align.h = c.h;
                s.align.indent = static_cast<std::uint8_t>(c.indent);
                s.align.wrap = true;
              }));
    ASSERT_TRUE(run(c.command, {{"range", "A1"}}));
    EXPECT_EQ(style("A1").align.h, c.h_after);
    EXPECT_EQ(style("A1").align.indent, c.indent_after);
    EXPECT_TRUE(style("A1").align.wrap);
  }
}

TEST_F(FormatTest, OrientationAngles) {
  const std::pair<Json, int> cases[] = {{90.5, 90},
                                        {-0.5, 0},
                                        {45.9, 45},
                                        {-45.9, -45},
                                        {1000, 90},
                                        {"vertical", 255},
                                        {"clockwise", -45},
                                        {"CLOCKWISE", 0},
                                        {"up", 90},
                                        {"down", -90},
                                        {"counterclockwise", 45},
                                        {"45", 0},
                                        {nullptr, 0},
                                        {Json::array(), 0},
                                        {true, 0}};
  for (const auto& [angle, rotation] : cases) {
    ASSERT_TRUE(run("home.orientation", {{"range", "A1"}, {"angle", angle}}));
    EXPECT_EQ(style("A1").align.rotation, rotation) << angle.dump();
  }
  ASSERT_TRUE(run("home.orientation", {{"range", "A1"}}));
  EXPECT_EQ(style("A1").align.rotation, 0);
}

// --- Number formats -------------------------------------------------------------------------

TEST_F(FormatTest, NumberFormatCodes) {
  struct Case {
    const char* command;
    Json params;
    const char* code;
  };
  const Case cases[] = {
      {"home.numberFormat", {{"format", "Percentage"}}, "0.00%"},
      {"home.numberFormat", {{"format", "percentage"}}, "percentage"},
      {"home.numberFormat",
       {{"format", "Comma"}},
       R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))"},
      {"home.numberFormat", {{"format", "Text"}, {"code", "0.0"}}, "0.0"},
      {"home.numberFormat", {{"format", "Text"}, {"code", 5}}, "@"},
      {"home.numberFormat", {{"code", ""}}, ""},
      {"home.accounting",
       {{"symbol", "\u20ac"}},
       "_(\"\u20ac\"* #,##0.00_);_(\"\u20ac\"* \\(#,##0.00\\);_(\"\u20ac\"* \"-\"??_);_(@_)"},
      {"home.accounting",
       {{"symbol", ""}},
       R"(_(""* #,##0.00_);_(""* \(#,##0.00\);_(""* "-"??_);_(@_))"},
      {"home.accounting",
       {{"symbol", 7}},
       R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))"},
      {"home.percent", Json::object(), "0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Json params = c.params;
    params["range"] = "A1";
    ASSERT_TRUE(run(c.command, params));
    EXPECT_EQ(style("A1").num_fmt.text(), c.code);
    EXPECT_FALSE(style("A1").num_fmt_builtin);
  }
  for (const char* symbol : {"a\"b", "a\\b", "\x7f", "\xc2\x85"})
    EXPECT_NE(fails("home.accounting", {{"range", "A1"}, {"symbol", symbol}}), "") << symbol;
}

TEST_F(FormatTest, DecimalStepReadsTheActiveCellOfTheActiveSheet) {
  add_sheet("Other");
  put("A1", core::Value::number(3.14159));
  select("A1", "A1");
  ASSERT_TRUE(run("home.increaseDecimal", {{"range", "Other!B2"}}));
  EXPECT_EQ(style("B2", 1).num_fmt.text(), "0.000000");
  // An unstored active cell in a styled column takes that column's code.
  edit_sheet().cols[3].style = styled([](Style& s) { s.num_fmt = model::NumFmt::make("0.00"); });
  select("D7", "D7");
  ASSERT_TRUE(run("home.decreaseDecimal", {{"range", "A1"}}));
  EXPECT_EQ(style("A1").num_fmt.text(), "0.0");
  // A built-in short date keeps its code but loses the id.
  put_style("C1", styled([](Style& s) {
              s.num_fmt = model::NumFmt::make("m/d/yyyy");
              s.num_fmt_builtin = model::kBuiltinShortDate;
            }));
  select("C1", "C1");
  ASSERT_TRUE(run("home.increaseDecimal"));
  EXPECT_EQ(style("C1").num_fmt.text(), "m/d/yyyy");
  EXPECT_FALSE(style("C1").num_fmt_builtin);
}

TEST_F(FormatTest, NumberFormatListLabels) {
  const auto entries = number_format_entries(s, core::Value::number(0.5), {});
  ASSERT_EQ(entries.size(), 11u);
  EXPECT_EQ(entries[7].first, "Percentage");
  EXPECT_EQ(entries[7].second, "Percentage     50.00%");
  EXPECT_EQ(entries[10].second, "Text" + std::string(8, ' ') + "   0.5");
  const auto long_name = number_format_entries(s, core::Value::number(1), [](std::string_view) {
    return std::string("Zahlenformatierung");
  });
  EXPECT_EQ(long_name[0].second, "Zahlenformatierung   1");
  Session closed;
  EXPECT_EQ(number_format_entries(closed, core::Value::number(1), {})[1].second,
            "Number" + std::string(6, ' ') + "   ");
}

}  // namespace
}  // namespace tabrix::engine::cmd::format
