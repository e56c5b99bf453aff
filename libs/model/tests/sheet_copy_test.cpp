#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

SharedBytes bytes(Bytes b) {
  return SharedBytes::make(std::move(b));
}

// A sheet with something in every kind of field that a copy shares or copies.
Sheet busy_sheet() {
  Sheet s("Data");
  for (std::uint32_t band = 0; band < 4; ++band)
    for (std::uint32_t r = 0; r < 3; ++r)
      s.set_value(band * kBandRows + r, r, Value::text("t" + std::to_string(band * 10 + r)));
  CellPicture pic;
  pic.data = {9, 8, 7};
  pic.mime = "image/png";
  s.set_picture(200, 2, core::Shared<CellPicture>::make(std::move(pic)));
  s.spill_values[{300, 0}] = Value::text("spilled");
  s.spill_ranges[{299, 0}] = RangeRef{{299, 0}, {301, 0}};
  s.rows[4].size = 33;
  s.cols[2].hidden = true;
  s.merges = {RangeRef{{10, 0}, {11, 1}}};
  s.split =
      SplitPane{1200, 800, {5, 2}, "bottomRight", {PaneSelection{"bottomRight", {6, 3}, "D7"}}};
  s.comments[{0, 0}] = Comment{"Ana", "note", {}, false, false, false, {}, std::nullopt};
  Image image;
  image.id = 1;
  image.data = bytes({1, 2, 3, 4});
  image.mime = "image/png";
  s.images.push_back(image);
  Model3d model;
  model.id = 2;
  model.glb = bytes({'g', 'l', 'T', 'F'});
  model.poster = bytes({0x89, 'P', 'N', 'G'});
  s.models3d.push_back(model);
  PreservedPart part{"xl/drawings/drawing1.xml", "application/xml", bytes({'<', '/', '>'}), {}};
  s.preserved = core::Shared<Preserved>::make([&] {
    Preserved p;
    p.parts = {part};
    return p;
  }());
  s.file_id = 7;
  return s;
}

// --- Copy ----------------------------------------------------------------------------------

TEST(SheetCopy, SharesBandsPicturesPayloadsAndKeptContent) {
  const Sheet source = busy_sheet();
  const Sheet copy = source.clone();
  EXPECT_EQ(copy, source);

  for (std::uint32_t band = 0; band < 4; ++band)
    EXPECT_TRUE(copy.cells.shares_band(source.cells, band)) << band;
  EXPECT_TRUE(copy.cell_pictures.at({200, 2}).same(source.cell_pictures.at({200, 2})));
  EXPECT_TRUE(copy.images[0].data.same(source.images[0].data));
  EXPECT_TRUE(copy.models3d[0].glb.same(source.models3d[0].glb));
  EXPECT_TRUE(copy.models3d[0].poster.same(source.models3d[0].poster));
  EXPECT_TRUE(copy.preserved.same(source.preserved));
  // Nothing is reset on the way: spills, source id and kept content travel with the copy.
  EXPECT_EQ(copy.spill_values.size(), 1U);
  EXPECT_EQ(copy.file_id, 7U);
}

TEST(SheetCopy, AWriteToTheCopyMakesOnlyItsBandPrivate) {
  const Sheet source = busy_sheet();
  Sheet copy = source.clone();
  copy.set_value(kBandRows * 2 + 1, 1, Value::number(42));

  EXPECT_EQ(source.value(kBandRows * 2 + 1, 1), Value::text("t21"));
  EXPECT_EQ(copy.value(kBandRows * 2 + 1, 1), Value::number(42));
  EXPECT_FALSE(copy.cells.shares_band(source.cells, 2));
  for (std::uint32_t band : {0U, 1U, 3U}) EXPECT_TRUE(copy.cells.shares_band(source.cells, band));
  EXPECT_NE(copy, source);
}

TEST(SheetCopy, SplitPaneCopyOwnsItsTextAndSelections) {
  const Sheet source = busy_sheet();
  Sheet copy = source.clone();
  copy.split->active_pane = "topLeft";
  copy.split->selections[0].ranges = "A1:B2";
  copy.split->selections.push_back(PaneSelection{"topLeft", {0, 0}, "A1"});
  EXPECT_EQ(source.split->active_pane, "bottomRight");
  EXPECT_EQ(source.split->selections.size(), 1U);
  EXPECT_EQ(source.split->selections[0].ranges, "D7");

  const SplitPane pane = source.split->clone();
  EXPECT_EQ(pane, *source.split);
}

TEST(SheetCopy, MakingExclusiveCopiesOnlyWhatOthersStillHold) {
  auto held = core::Shared<Sheet>::make(busy_sheet());
  const Sheet* original = held.get();

  // Sole holder: written in place.
  make_exclusive(held).zoom = 90;
  EXPECT_EQ(held.get(), original);

  // Another snapshot holds it: the writer gets a copy, the snapshot keeps the old content.
  const core::Shared<Sheet> snapshot = held;
  Sheet& mine = make_exclusive(held);
  EXPECT_NE(&mine, original);
  EXPECT_EQ(snapshot.get(), original);
  mine.set_value(0, 0, Value::number(1));
  mine.name = "Renamed";
  EXPECT_EQ(snapshot->name, "Data");
  EXPECT_EQ(snapshot->value(0, 0), Value::text("t0"));
  EXPECT_EQ(snapshot.use_count(), 1U);
  EXPECT_TRUE(mine.cells.shares_band(snapshot->cells, 1));
}

// --- Equality ------------------------------------------------------------------------------

TEST(SheetEquality, EveryFieldTakesPart) {
  struct Case {
    const char* field;
    std::function<void(Sheet&)> change;
  };
  const Case cases[] = {
      {"name", [](Sheet& s) { s.name = "data"; }},
      {"vba_code_name", [](Sheet& s) { s.vba_code_name = "Sheet1"; }},
      {"chart_sheet", [](Sheet& s) { s.chart_sheet = true; }},
      {"chart_sheet_attrs", [](Sheet& s) { s.chart_sheet_attrs["sheetPr"]["codeName"] = "X"; }},
      {"file_id", [](Sheet& s) { s.file_id = 8; }},
      {"cells", [](Sheet& s) { s.set_value(500, 5, Value::boolean(true)); }},
      {"delimited_extent",
       [](Sheet& s) {
         s.delimited_extent = CellRef{400, 9};
       }},
      {"cell_pictures",
       [](Sheet& s) {
         CellPicture p;
         p.alt = "other";
         s.cell_pictures[{200, 2}] = core::Shared<CellPicture>::make(std::move(p));
       }},
      {"spill_values",
       [](Sheet& s) {
         s.spill_values[{300, 0}] = Value::text("Spilled");
       }},
      {"spill_ranges",
       [](Sheet& s) {
         s.spill_ranges[{299, 0}].end.row = 302;
       }},
      {"cols", [](Sheet& s) { s.cols[2].custom = true; }},
      {"rows", [](Sheet& s) { s.rows[4].size = 34; }},
      {"default_col_width", [](Sheet& s) { s.default_col_width = 65; }},
      {"source_default_col_width",
       [](Sheet& s) {
         s.source_default_col_width = SourceColWidth{64, 8.43, std::nullopt};
       }},
      {"source_col_digit_width", [](Sheet& s) { s.source_col_digit_width = 7; }},
      {"default_row_height", [](Sheet& s) { s.default_row_height = 15; }},
      {"merges",
       [](Sheet& s) {
         s.merges.push_back(RangeRef{{20, 0}, {20, 3}});
       }},
      {"freeze",
       [](Sheet& s) {
         s.freeze = CellRef{1, 0};
       }},
      {"freeze_split", [](Sheet& s) { s.freeze_split = true; }},
      {"split", [](Sheet& s) { s.split->x_twips = 1201; }},
      {"tab_color", [](Sheet& s) { s.tab_color = Color::from_theme(4, -250); }},
      {"visibility", [](Sheet& s) { s.visibility = Visibility::VeryHidden; }},
      {"show_gridlines", [](Sheet& s) { s.show_gridlines = false; }},
      {"show_headings", [](Sheet& s) { s.show_headings = false; }},
      {"show_formulas", [](Sheet& s) { s.show_formulas = true; }},
      {"show_zeros", [](Sheet& s) { s.show_zeros = false; }},
      {"show_outline_symbols", [](Sheet& s) { s.show_outline_symbols = false; }},
      {"summary_below", [](Sheet& s) { s.summary_below = false; }},
      {"summary_right", [](Sheet& s) { s.summary_right = false; }},
      {"right_to_left", [](Sheet& s) { s.right_to_left = true; }},
      {"zoom", [](Sheet& s) { s.zoom = 99; }},
      {"cond_formats", [](Sheet& s) { s.cond_formats.push_back(CondFormat{"{}"}); }},
      {"has_unmodeled_x14_cf", [](Sheet& s) { s.has_unmodeled_x14_cf = true; }},
      {"validations", [](Sheet& s) { s.validations.emplace_back(); }},
      {"tables", [](Sheet& s) { s.tables.emplace_back(); }},
      {"autofilter", [](Sheet& s) { s.autofilter = AutoFilter{}; }},
      {"comments",
       [](Sheet& s) {
         s.comments[{0, 0}].visible = true;
       }},
      {"hyperlinks",
       [](Sheet& s) {
         s.hyperlinks[{1, 1}] = Hyperlink{"#A1", {}, false};
       }},
      {"charts", [](Sheet& s) { s.charts.push_back(Chart{"{}"}); }},
      {"images", [](Sheet& s) { s.images[0].transform.flip_h = true; }},
      {"shapes", [](Sheet& s) { s.shapes.push_back(Shape{"{}"}); }},
      {"models3d",
       [](Sheet& s) {
         s.models3d[0].initial_frame = std::pair{100.0F, 80.0F};
       }},
      {"sparklines", [](Sheet& s) { s.sparklines.push_back(Sparkline{"{}"}); }},
      {"slicers", [](Sheet& s) { s.slicers.push_back(Slicer{"{}"}); }},
      {"pivots", [](Sheet& s) { s.pivots.emplace_back().json = "{}"; }},
      {"protection", [](Sheet& s) { s.protection = SheetProtection{}; }},
      {"edit_ranges", [](Sheet& s) { s.edit_ranges.emplace_back(); }},
      {"print", [](Sheet& s) { s.print.margins.top = 0.5F; }},
      {"view_active",
       [](Sheet& s) {
         s.view_active = CellRef{0, 1};
       }},
      {"view_top_left",
       [](Sheet& s) {
         s.view_top_left = CellRef{1, 0};
       }},
      {"view_selected", [](Sheet& s) { s.view_selected = true; }},
      {"view", [](Sheet& s) { s.view = SheetViewMode::PageBreakPreview; }},
      {"preserved", [](Sheet& s) { s.preserved = core::Shared<Preserved>(); }},
  };
  const Sheet source = busy_sheet();
  for (const auto& c : cases) {
    Sheet changed = source.clone();
    c.change(changed);
    EXPECT_FALSE(changed == source) << c.field;
    EXPECT_FALSE(source == changed) << c.field;
  }
}

TEST(SheetEquality, ANaNEqualsNothingNotEvenThroughASharedBand) {
  Sheet s("S");
  s.default_col_width = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(s == s);

  Sheet cells("S");
  cells.set_value(0, 0, Value::number(1));
  cells.cells.get_mut(0, 0)->value = Value::number(kNaN);
  const Sheet copy = cells.clone();
  ASSERT_TRUE(copy.cells.shares_band(cells.cells, 0));
  EXPECT_FALSE(copy == cells) << "sharing a band is never taken as equality";

  Sheet spilled("S");
  spilled.spill_values[{0, 0}] = Value::number(kNaN);
  EXPECT_FALSE(spilled == spilled.clone());
}

TEST(SheetEquality, CellsCompareByValueAndStyle) {
  struct Case {
    const char* name;
    Value a;
    Value b;
    bool equal;
  };
  const Case cases[] = {
      {"0 and -0", Value::number(0.0), Value::number(-0.0), true},
      {"letter case", Value::text("a"), Value::text("A"), false},
      {"number and text", Value::number(1), Value::text("1"), false},
      {"same error", Value::error(core::CellError::NA), Value::error(core::CellError::NA), true},
  };
  for (const auto& c : cases) {
    Sheet a("S");
    Sheet b("S");
    a.set_value(3, 3, c.a);
    b.set_value(3, 3, c.b);
    EXPECT_EQ(a == b, c.equal) << c.name;
  }

  Sheet a("S");
  Sheet b("S");
  a.set_value(0, 0, Value::number(1));
  b.set_value(0, 0, Value::number(1));
  b.set_style(0, 0, 3);
  EXPECT_FALSE(a == b) << "style ids take part";
  b.set_style(0, 0, 0);
  EXPECT_TRUE(a == b);
  b.set_value(0, 1, Value::number(1));
  EXPECT_FALSE(a == b) << "an extra cell";
  a.set_value(1, 0, Value::number(1));
  EXPECT_FALSE(a == b) << "same count, other positions";
}

TEST(SheetEquality, ListsCompareInOrderMapsInKeyOrder) {
  Sheet a("S");
  Sheet b("S");
  a.cond_formats = {CondFormat{R"({"priority":1})"}, CondFormat{R"({"priority":2})"}};
  b.cond_formats = {a.cond_formats[1], a.cond_formats[0]};
  EXPECT_FALSE(a == b);

  b.cond_formats = a.cond_formats;
  a.comments[{5, 0}] = Comment{"Ana", "first", {}, false, false, false, {}, std::nullopt};
  a.comments[{1, 2}] = Comment{"Luis", "second", {}, false, false, false, {}, std::nullopt};
  b.comments[{1, 2}] = a.comments[{1, 2}];
  b.comments[{5, 0}] = a.comments[{5, 0}];
  EXPECT_TRUE(a == b);
}

TEST(SheetEquality, KeptPackageContentByIdentityThenContent) {
  const Sheet source = busy_sheet();
  Sheet same_record = source.clone();
  EXPECT_TRUE(same_record == source);

  Sheet equal_content = source.clone();
  equal_content.preserved = core::Shared<Preserved>::make(*source.preserved);
  ASSERT_FALSE(equal_content.preserved.same(source.preserved));
  EXPECT_TRUE(equal_content == source);

  Sheet other_content = source.clone();
  Preserved changed = *source.preserved;
  changed.parts[0].data = bytes({'<', 'a', '/', '>'});
  other_content.preserved = core::Shared<Preserved>::make(std::move(changed));
  EXPECT_FALSE(other_content == source);

  Sheet neither("S");
  Sheet neither_too("S");
  EXPECT_TRUE(neither == neither_too);
}

TEST(SheetEquality, PayloadsBySharedBlockElseLengthAndContent) {
  Image a;
  a.data = bytes({1, 2, 3});
  Image b = a;
  EXPECT_EQ(a, b);
  b.data = bytes({1, 2, 3});
  EXPECT_EQ(a, b) << "distinct blocks with the same bytes";
  b.data = bytes({1, 2, 4});
  EXPECT_NE(a, b);
  b.data = bytes({1, 2});
  EXPECT_NE(a, b);
  b.data = SharedBytes();
  a.data = bytes({});
  EXPECT_EQ(a, b) << "no bytes and an empty block";

  Model3d m;
  m.glb = bytes({1});
  Model3d n = m;
  n.poster = bytes({2});
  EXPECT_NE(m, n);
}

}  // namespace
}  // namespace tabrix::model
