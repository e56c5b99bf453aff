#include "tabrix/model/style_table.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/model/sheet.hpp"

using namespace tabrix::model;
using tabrix::core::Shared;

namespace {

Style bold() {
  Style s;
  s.font.bold = true;
  return s;
}

Style sized(float size) {
  Style s;
  s.font.size = size;
  return s;
}

Style with_code(std::string_view code, std::optional<std::uint32_t> builtin) {
  Style s;
  s.num_fmt = NumFmt::make(code);
  s.num_fmt_builtin = builtin;
  return s;
}

Style unlocked() {
  Style s;
  s.protection.locked = false;
  return s;
}

GradientFill stops_gradient() {
  GradientFill g;
  g.stops = {{"0", Color::from_rgb(0)}, {"1", Color::from_rgb(0xFFFFFF)}};
  return g;
}

}  // namespace

TEST(StyleTable, GetNeverFails) {
  const StyleTable empty = StyleTable::from_list({});
  EXPECT_EQ(empty.get(0), Style{});
  EXPECT_EQ(empty.get(UINT32_MAX), Style{});
  EXPECT_EQ(&empty.get(5), &default_style());

  const StyleTable three = StyleTable::from_list({bold(), sized(12), sized(14)});
  EXPECT_EQ(three.get(2), sized(14));
  EXPECT_EQ(&three.get(7), &three.get(0));
  EXPECT_EQ(&three.get(3), &three.get(0));
}

TEST(StyleTable, NewTableHoldsTheDefaultStyle) {
  StyleTable t;
  ASSERT_EQ(t.size(), 1U);
  EXPECT_EQ(t.get(0), Style{});
  EXPECT_FALSE(t.index_stale());
  EXPECT_EQ(t.intern(Style{}), 0U);
  EXPECT_EQ(t.size(), 1U);
  EXPECT_EQ(t.intern(bold()), 1U);
  EXPECT_EQ(t.intern(bold()), 1U);
  EXPECT_EQ(t.size(), 2U);
}

// Equal fonts must intern to one id: sizes of 0 and -0, or NaN sizes, once broke the index
// (equal by value, different by bit pattern; or never equal at all).
TEST(StyleTable, EqualSizesInternToOneId) {
  const std::pair<float, float> pairs[] = {
      {0.0F, -0.0F},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()},
      {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()},
  };
  for (const auto& [a, b] : pairs) {
    StyleTable t;
    const std::uint32_t id = t.intern(sized(a));
    EXPECT_EQ(t.intern(sized(b)), id) << a << " " << b;
    EXPECT_EQ(t.intern(sized(a)), id) << a;
    EXPECT_EQ(t.size(), 2U);
  }
}

TEST(StyleTable, InternDropsBuiltinIdsThatNoLongerFit) {
  const struct {
    Style style;
    bool kept;
  } cases[] = {
      {with_code("m/d/yyyy", 14), true},    {with_code("m/d/yyyy h:mm", 22), true},
      {with_code("dd/mm/yyyy", 14), false}, {with_code("M/D/YYYY", 14), false},
      {with_code("m/d/yyyy", 22), false},   {with_code("General", 0), false},
  };
  for (const auto& c : cases) {
    StyleTable t;
    const std::uint32_t id = t.intern(c.style);
    EXPECT_EQ(t.get(id).num_fmt_builtin.has_value(), c.kept) << debug_text(c.style);
    Style without = c.style;
    without.num_fmt_builtin.reset();
    EXPECT_EQ(t.intern(without) == id, !c.kept) << debug_text(c.style);
  }
  StyleTable t;
  EXPECT_EQ(t.intern(with_code("General", 0)), 0U);
}

TEST(StyleTable, InternDropsAGradientNotInEffect) {
  Style s;
  s.fill = Fill{PatternType::Solid, Color::from_rgb(1), Color::automatic()};
  GradientFill g = stops_gradient();  // its fallback is the empty fill, not the style's
  s.gradient = Shared<GradientFill>::make(g);

  StyleTable t;
  Style plain = s;
  plain.gradient = {};
  const std::uint32_t plain_id = t.intern(plain);
  EXPECT_EQ(t.intern(s), plain_id);
  EXPECT_FALSE(t.get(plain_id).gradient);

  g.fallback = s.fill;
  s.gradient = Shared<GradientFill>::make(g);
  const std::uint32_t shown = t.intern(s);
  EXPECT_NE(shown, plain_id);
  EXPECT_TRUE(t.get(shown).gradient);
}

TEST(StyleTable, WithDefaultStoresTheFirstStyleUnchanged) {
  const Style first = with_code("0.00", 2);  // an id that interning would drop
  StyleTable t = StyleTable::with_default(first);
  EXPECT_EQ(t.get(0), first);
  EXPECT_EQ(t.find(first), 0U);
  // A later format equal to the first once normalised finds it.
  StyleTable u = StyleTable::with_default(bold());
  Style later = bold();
  later.num_fmt_builtin = 0;
  EXPECT_EQ(u.intern(later), 0U);
}

TEST(StyleTable, StaleIndexIsRebuiltAndTheLastOfEqualStylesWins) {
  StyleTable t = StyleTable::from_list({Style{}, bold(), sized(9), bold()});
  EXPECT_TRUE(t.index_stale());
  EXPECT_EQ(t.intern(bold()), 3U);
  EXPECT_FALSE(t.index_stale());
  EXPECT_EQ(t.intern(Style{}), 0U);
  EXPECT_EQ(t.intern(sized(10)), 4U);
  // Every id of the list still reads its style.
  EXPECT_EQ(t.get(1), bold());
  EXPECT_EQ(t.size(), 5U);
}

TEST(StyleTable, DeriveStartsFromTheStyleGetReads) {
  StyleTable t = StyleTable::from_list({Style{}, sized(20)});
  const auto make_bold = [](Style& s) { s.font.bold = true; };
  const std::uint32_t id = t.derive(1, make_bold);
  EXPECT_EQ(t.get(id).font.size, 20.0F);
  EXPECT_TRUE(t.get(id).font.bold);
  EXPECT_FALSE(t.get(1).font.bold);
  // Past the end: style 0.
  const std::uint32_t past = t.derive(99, make_bold);
  EXPECT_EQ(t.get(past), bold());

  StyleTable empty = StyleTable::from_list({});
  EXPECT_EQ(empty.derive(4, make_bold), 0U);
  EXPECT_EQ(empty.get(0), bold());
  EXPECT_EQ(default_style(), Style{});
}

TEST(StyleTable, CopiesShareUntilOneChanges) {
  StyleTable a;
  a.intern(bold());
  const StyleTable b = a;
  EXPECT_EQ(a, b);
  const Style* before = &b.get(1);
  EXPECT_EQ(a.intern(bold()), 1U);  // a lookup leaves the copy shared
  EXPECT_EQ(&a.get(1), before);
  EXPECT_EQ(a.intern(sized(30)), 2U);
  EXPECT_EQ(b.size(), 2U);
  EXPECT_EQ(&b.get(1), before);
  EXPECT_NE(a, b);
  // The copy keeps its built index: no rebuild needed, and interning in it is independent.
  StyleTable c = b;
  EXPECT_FALSE(c.index_stale());
  EXPECT_EQ(c.intern(sized(31)), 2U);
  EXPECT_EQ(a.get(2), sized(30));
}

TEST(StyleTable, EqualityTakesTheIndex) {
  StyleTable built = StyleTable::from_list({Style{}, bold()});
  const StyleTable stale = built;
  built.rebuild_index();
  EXPECT_NE(built, stale);
  StyleTable stale_copy = StyleTable::from_list({Style{}, bold()});
  EXPECT_EQ(stale, stale_copy);
  stale_copy.rebuild_index();
  EXPECT_EQ(built, stale_copy);

  // A table grown by interning and the same list read back and rebuilt are equal.
  StyleTable grown = StyleTable::from_list({Style{}, bold()});
  grown.rebuild_index();
  grown.intern(sized(8));
  StyleTable reread = StyleTable::from_list({Style{}, bold(), sized(8)});
  reread.rebuild_index();
  EXPECT_EQ(grown, reread);
}

TEST(StyleTable, ManyStylesKeepTheirIds) {
  StyleTable t;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 3000; ++i) {
    Style s;
    s.font.size = 1.0F + static_cast<float>(i) / 4.0F;
    s.align.indent = static_cast<std::uint8_t>(i % 7);
    ids.push_back(t.intern(std::move(s)));
  }
  for (int i = 0; i < 3000; ++i) {
    Style s;
    s.font.size = 1.0F + static_cast<float>(i) / 4.0F;
    s.align.indent = static_cast<std::uint8_t>(i % 7);
    EXPECT_EQ(t.intern(std::move(s)), ids[i]);
  }
  StyleTable reread =
      StyleTable::from_list(std::vector<Style>(t.styles().begin(), t.styles().end()));
  reread.rebuild_index();
  EXPECT_EQ(reread, t);
}

// --- Changes ------------------------------------------------------------------------------

TEST(StyleChange, Indent) {
  const struct {
    std::uint8_t indent;
    HAlign h;
    int step;
    std::uint8_t want_indent;
    HAlign want_h;
  } cases[] = {
      {249, HAlign::Left, 5, 250, HAlign::Left},
      {3, HAlign::General, -5, 0, HAlign::General},
      {0, HAlign::Center, 1, 1, HAlign::Left},
      {0, HAlign::CenterAcross, 1, 1, HAlign::Left},
      {0, HAlign::Right, 1, 1, HAlign::Right},
      {0, HAlign::Distributed, 1, 1, HAlign::Distributed},
      {250, HAlign::Fill, -300, 0, HAlign::Fill},
  };
  for (const auto& c : cases) {
    Style s;
    s.align.indent = c.indent;
    s.align.h = c.h;
    step_indent(s, c.step);
    EXPECT_EQ(s.align.indent, c.want_indent) << int(c.indent) << " " << c.step;
    EXPECT_EQ(s.align.h, c.want_h) << int(c.indent) << " " << c.step;
  }
}

TEST(StyleChange, FillColourAndFontName) {
  Style s;
  s.fill = Fill{PatternType::Solid, Color::from_rgb(1), Color::automatic()};
  GradientFill g = stops_gradient();
  g.fallback = s.fill;
  s.gradient = Shared<GradientFill>::make(g);
  set_fill_color(s, Color::automatic());
  EXPECT_EQ(s.fill, Fill{});
  EXPECT_FALSE(s.gradient);
  set_fill_color(s, Color::from_theme(4, 0));
  EXPECT_EQ(s.fill, (Fill{PatternType::Solid, Color::from_theme(4, 0), Color::automatic()}));

  s.font.charset = 1;
  s.font.family = 2;
  set_font_name(s, "Arial");
  EXPECT_EQ(s.font.name, "Arial");
  EXPECT_FALSE(s.font.charset);
  EXPECT_FALSE(s.font.family);
}

TEST(StyleChange, BorderPresets) {
  const Color red = Color::from_rgb(0xFF0000);
  const BorderLine thin{BorderStyle::Thin, red};
  const BorderLine thick{BorderStyle::Thick, red};
  const BorderLine none{};
  const CellEdges single{true, true, true, true};
  const CellEdges middle{};
  const struct {
    std::string_view preset;
    CellEdges at;
    BorderLine left, right, top, bottom;
  } cases[] = {
      {"outside", single, thin, thin, thin, thin},
      {"inside", single, none, none, none, none},
      {"inside", middle, thin, thin, thin, thin},
      {"thickOutside", single, thick, thick, thick, thick},
      {"insideHorizontal", middle, none, none, thin, thin},
      {"topThickBottom", single, none, none, thin, thick},
      {"doubleBottom", single, none, none, none, BorderLine{BorderStyle::Double, red}},
      {"all", middle, thin, thin, thin, thin},
      {"left", CellEdges{false, false, false, true}, none, none, none, none},
      {"whatever", single, none, none, none, none},
  };
  for (const auto& c : cases) {
    Style s;
    apply_border_preset(s, c.preset, red, BorderStyle::Thin, c.at);
    EXPECT_EQ(s.borders.left, c.left) << c.preset;
    EXPECT_EQ(s.borders.right, c.right) << c.preset;
    EXPECT_EQ(s.borders.top, c.top) << c.preset;
    EXPECT_EQ(s.borders.bottom, c.bottom) << c.preset;
  }
  Style diag;
  apply_border_preset(diag, "diagonalUp", red, BorderStyle::Thin, middle);
  EXPECT_EQ(diag.borders.diag_up, thin);
  apply_border_preset(diag, "none", red, BorderStyle::Thin, middle);
  EXPECT_EQ(diag.borders, Borders{});

  // An unknown preset leaves the style as it was, and interning finds the cell's style.
  StyleTable t;
  const std::uint32_t id = t.intern(bold());
  EXPECT_EQ(
      t.derive(
          id, [&](Style& st) { apply_border_preset(st, "bogus", red, BorderStyle::Thin, single); }),
      id);
}

TEST(StyleChange, RangeBorders) {
  const Color blue = Color::from_rgb(0x0000FF);
  Style s;
  s.borders.top = BorderLine{BorderStyle::Dashed, blue};
  s.borders.left = BorderLine{BorderStyle::Thin, blue};
  s.borders.bottom = BorderLine{BorderStyle::Thin, blue};
  const std::map<std::string, EdgeSetting, std::less<>> edges = {
      {"insideHorizontal", EdgeSetting{std::nullopt, BorderStyle::Medium}},
      {"left", EdgeSetting{Color::from_rgb(1), BorderStyle::None}},
      {"diagonalDown", EdgeSetting{Color::from_rgb(2), BorderStyle::Hair}},
  };
  apply_range_borders(s, edges, CellEdges{false, true, true, false});
  EXPECT_EQ(s.borders.top, (BorderLine{BorderStyle::Medium, blue}));   // colour kept
  EXPECT_EQ(s.borders.bottom, (BorderLine{BorderStyle::Thin, blue}));  // "bottom" absent
  EXPECT_EQ(s.borders.left, BorderLine{});                             // cleared
  EXPECT_EQ(s.borders.right, BorderLine{});                            // "insideVertical" absent
  EXPECT_EQ(s.borders.diag_down, (BorderLine{BorderStyle::Hair, Color::from_rgb(2)}));
}

TEST(StyleChange, NamedStyles) {
  Style cell = bold();
  cell.fill = Fill{PatternType::Solid, Color::from_rgb(3), Color::automatic()};
  cell.num_fmt = NumFmt::make("0.00%");

  Style percent;
  percent.num_fmt = NumFmt::make("0%");
  percent.font.italic = true;
  Style got = cell;
  apply_named_style(got, percent, "Percent");
  EXPECT_TRUE(got.font.bold);
  EXPECT_FALSE(got.font.italic);
  EXPECT_EQ(got.fill, cell.fill);
  EXPECT_EQ(got.num_fmt.text(), "0%");

  Style heading;
  heading.font.size = 15;
  got = cell;
  apply_named_style(got, heading, "Heading 1");
  EXPECT_EQ(got.font.size, 15.0F);
  EXPECT_FALSE(got.font.bold);
  EXPECT_EQ(got.fill, Fill{});
  EXPECT_EQ(got.num_fmt.text(), "0.00%");

  got = with_code("m/d/yyyy", 14);
  apply_named_style(got, heading, "Heading 1");
  EXPECT_EQ(got.num_fmt_builtin, 14U);
  got = cell;
  apply_named_style(got, with_code("0.0", std::nullopt), "percent");  // case matters: a full style
  EXPECT_EQ(got.num_fmt.text(), "0.0");
  EXPECT_FALSE(got.font.bold);
  EXPECT_EQ(got.fill, Fill{});
}

// --- Deleting lines of a protected sheet --------------------------------------------------

namespace {

struct LineFixture {
  Sheet sheet{"S"};
  StyleTable styles;
  std::uint32_t locked_id = 0;
  std::uint32_t unlocked_id = 0;

  explicit LineFixture(bool style0_locked) {
    styles = style0_locked ? StyleTable() : StyleTable::with_default(unlocked());
    Style l = bold();
    locked_id = styles.intern(l);
    Style u = unlocked();
    u.font.bold = true;
    unlocked_id = styles.intern(u);
  }
  void line_style(LineMap& lines, std::uint32_t at, std::uint32_t style) {
    lines[at].style = style;
  }
  bool row_passes(std::uint32_t row) {
    return line_unlocked(sheet, styles, LockedLines::of(sheet, styles, false), row);
  }
  bool col_passes(std::uint32_t col) {
    return line_unlocked(sheet, styles, LockedLines::of(sheet, styles, true), col);
  }
};

}  // namespace

TEST(StyleLineTest, RowsAndColumns) {
  {
    LineFixture f(true);
    f.line_style(f.sheet.rows, 4, f.unlocked_id);
    EXPECT_TRUE(f.row_passes(4)) << "an unlocked row style covers the row";
    EXPECT_FALSE(f.row_passes(5)) << "style 0 is locked";
    EXPECT_FALSE(f.col_passes(2)) << "rows without a style fall to style 0";
    f.sheet.set_style(4, 3, f.locked_id);
    EXPECT_FALSE(f.row_passes(4)) << "a locked stored cell";
  }
  {
    LineFixture f(false);
    EXPECT_TRUE(f.col_passes(2));
    EXPECT_TRUE(f.row_passes(9));
    f.line_style(f.sheet.rows, 7, f.locked_id);
    EXPECT_FALSE(f.col_passes(2)) << "row 7's locked style reaches column 2";
    f.sheet.set_style(7, 2, f.unlocked_id);
    EXPECT_TRUE(f.col_passes(2)) << "an unlocked stored cell overrides the row style";
    f.line_style(f.sheet.cols, 2, f.locked_id);
    EXPECT_FALSE(f.col_passes(2)) << "a locked column style covers rows without a style";
    f.line_style(f.sheet.cols, 2, f.unlocked_id);
    EXPECT_TRUE(f.col_passes(2));
  }
  {
    // A locked column style over a row is covered only by stored unlocked cells.
    LineFixture f(false);
    f.line_style(f.sheet.cols, 1, f.locked_id);
    EXPECT_FALSE(f.row_passes(0));
    f.sheet.set_style(0, 1, f.unlocked_id);
    EXPECT_TRUE(f.row_passes(0));
  }
}

TEST(StyleLineTest, CheckLinesProtection) {
  LineFixture f(true);
  EXPECT_TRUE(check_lines_protection(f.sheet, f.styles, false, 0, 3, false)) << "unprotected";
  f.sheet.protection = SheetProtection{};
  const auto refused = check_lines_protection(f.sheet, f.styles, false, 0, 1, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The cell or chart you're trying to change is on a protected sheet.");
  f.sheet.protection->insert_rows = true;
  EXPECT_TRUE(check_lines_protection(f.sheet, f.styles, false, 0, 1, true));
  EXPECT_FALSE(check_lines_protection(f.sheet, f.styles, true, 0, 1, true));
  EXPECT_FALSE(check_lines_protection(f.sheet, f.styles, false, 0, 1, false));
  f.sheet.protection->delete_rows = true;
  f.line_style(f.sheet.rows, 1, f.unlocked_id);
  f.line_style(f.sheet.rows, 2, f.unlocked_id);
  EXPECT_TRUE(check_lines_protection(f.sheet, f.styles, false, 1, 2, false));
  EXPECT_FALSE(check_lines_protection(f.sheet, f.styles, false, 1, 3, false));
  // The last line is capped at the grid's edge.
  f.line_style(f.sheet.rows, kSheetRows - 1, f.unlocked_id);
  EXPECT_TRUE(check_lines_protection(f.sheet, f.styles, false, kSheetRows - 1, UINT32_MAX, false));
}
