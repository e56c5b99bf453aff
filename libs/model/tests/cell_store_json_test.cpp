#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tabrix/core/crypto.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/cell_store.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Shared;
using core::Value;

std::string compact(const CellStore& s) {
  return core::to_json_text(s);
}

core::JsonResult<CellStore> read(std::string_view text, std::uint64_t& dropped) {
  CellStore out;
  auto r = read_record_text(text, [&](JsonIn& in) -> JsonResult<void> {
    auto s = read_cell_store(in, dropped);
    if (!s) return std::unexpected(s.error());
    out = std::move(*s);
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return out;
}

Cell formula_cell(std::string_view text, std::optional<RangeRef> array = std::nullopt) {
  Formula f = Formula::make(text);
  f.array = array;
  return Cell(Value::number(1), Shared<Formula>::make(std::move(f)));
}

constexpr std::string_view kOne = R"({"value":{"t":"Number","v":1.0},"formula":null,"style":0})";

TEST(CellStoreJsonForm, NumbersInNumericOrderUnderTheirBands) {
  CellStore s;
  // Set out of order; band 2 before band 10, row 99 before 100, column 9 before 10.
  for (std::uint32_t row : {64U * 10, 64U * 2, 100U, 99U}) s.set(row, 0, Cell(Value::number(1)));
  s.set(99, 10, Cell(Value::number(1)));
  s.set(99, 9, Cell(Value::number(1)));
  const std::string one(kOne);
  EXPECT_EQ(compact(s), R"({"bands":{"1":{"rows":{"99":{"0":)" + one + R"(,"9":)" + one +
                            R"(,"10":)" + one + R"(},"100":{"0":)" + one +
                            R"(}}},"2":{"rows":{"128":{"0":)" + one +
                            R"(}}},"10":{"rows":{"640":{"0":)" + one + R"(}}}},"len":6})");
}

TEST(CellStoreJsonForm, RowsLandInTheBandOfSixtyFourThatHoldsThem) {
  struct Case {
    std::uint32_t row;
    std::string prefix;
  };
  const Case cases[] = {
      {63, R"({"bands":{"0":{"rows":{"63":{"2":)"},
      {64, R"({"bands":{"1":{"rows":{"64":{"2":)"},
      {70, R"({"bands":{"1":{"rows":{"70":{"2":)"},
      {1'048'575, R"({"bands":{"16383":{"rows":{"1048575":{"2":)"},
  };
  for (const Case& c : cases) {
    CellStore s;
    s.set(c.row, 2, Cell(Value::number(1)));
    EXPECT_EQ(compact(s), c.prefix + std::string(kOne) + R"(}}}},"len":1})") << c.row;
  }
}

TEST(CellStoreJsonForm, CompactAndIndentedReadBackAlike) {
  CellStore s;
  s.set(3, 1, Cell(Value::text("a \"quoted\"\ttext/é"), 4));
  s.set(700, 2, formula_cell("SUM(A1:A3)", RangeRef{{700, 2}, {701, 2}}));
  std::string pretty;
  core::JsonWriter w(pretty, core::JsonStyle::Pretty);
  json_write(w, s);
  ASSERT_TRUE(w.finish());
  EXPECT_NE(pretty.find("\n  \"bands\": {"), std::string::npos);
  EXPECT_NE(compact(s).find(R"(a \"quoted\"\ttext/é)"), std::string::npos);
  for (const std::string& text : {compact(s), pretty}) {
    std::uint64_t dropped = 0;
    auto back = read(text, dropped);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(cell_stores_equal(*back, s));
  }
}

TEST(CellStoreJsonForm, ReadingTakesEitherFormAndSkipsUnknownMembers) {
  const std::string one(kOne);
  struct Case {
    std::string text;
    std::uint64_t len;
  };
  const Case cases[] = {
      {R"({"extra":[1,{"x":2}],"bands":{"0":{"rows":{"5":{"1":)" + one + R"(}}}},"len":1})", 1},
      {R"([{"0":[{"5":{"1":)" + one + R"(}}]},1])", 1},
      {R"({"len":7,"bands":{"0":{"rows":{"1":{"0":)" + one + R"(,"1":)" + one + R"(,"2":)" + one +
           R"(}}}}})",
       3},
  };
  for (const Case& c : cases) {
    std::uint64_t dropped = 0;
    auto s = read(c.text, dropped);
    ASSERT_TRUE(s) << c.text << ": " << s.error();
    EXPECT_EQ(s->len(), c.len) << "the count is taken from the cells, not from \"len\"";
  }

  const Case refused[] = {
      {R"({"bands":{},"bands":{},"len":0})", 0},
      {R"([{}])", 0},
      {R"({"bands":{"0":[]},"len":0})", 0},
  };
  const char* messages[] = {"duplicate field `bands`",
                            "invalid length 1, expected struct CellStore with 2 elements",
                            "invalid length 0, expected struct Band with 1 element"};
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    std::uint64_t dropped = 0;
    auto s = read(refused[i].text, dropped);
    ASSERT_FALSE(s) << refused[i].text;
    EXPECT_TRUE(s.error().starts_with(messages[i])) << s.error();
  }
}

TEST(CellStoreJsonForm, PictureMapAndByteFields) {
  Sheet sheet("S");
  EXPECT_EQ(core::to_json_text(sheet).find("cell_pictures"), std::string::npos);
  CellPicture first;
  first.data = {1, 2, 3};
  first.mime = "image/png";
  CellPicture second = first;
  second.alt = "second";
  sheet.set_picture(2, 0, Shared<CellPicture>::make(second));
  sheet.set_picture(1, 1, Shared<CellPicture>::make(first));
  const std::string text = core::to_json_text(sheet);
  EXPECT_NE(text.find(R"("cell_pictures":[[{"row":1,"col":1},{"data":"AQID","mime":"image/png",)"
                      R"("alt":"","options":{"sizing":0,"height":null,"width":null}}],)"
                      R"([{"row":2,"col":0},)"),
            std::string::npos)
      << text;

  // Absent and empty optional bytes differ.
  auto opt_bytes = [](const SharedBytes& b) {
    std::string out;
    core::JsonWriter w(out);
    b64::opt::serialize(w, b);
    return out;
  };
  EXPECT_EQ(opt_bytes(SharedBytes()), "null");
  EXPECT_EQ(opt_bytes(SharedBytes::make()), R"("")");
}

TEST(CellStoreJsonForm, AFailingSinkStopsTheWrite) {
  CellStore s;
  for (std::uint32_t r = 0; r < 2000; ++r) s.set(r, 0, Cell(Value::text("some text to fill")));
  std::size_t calls = 0;
  core::JsonWriter w([&calls](std::string_view) -> core::JsonResult<void> {
    ++calls;
    return std::unexpected(std::string("part limit reached"));
  });
  json_write(w, s);
  auto r = w.finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "part limit reached");
  EXPECT_EQ(calls, 1U) << "nothing more is handed to a sink once it failed";
}

// --- Cell digests ---------------------------------------------------------------------------

Shared<RichText> rich(std::string text) {
  RichFont bold;
  bold.bold = true;
  return Shared<RichText>::make(RichText::from_runs({RichTextRun{std::move(text), bold}}));
}

TEST(CellDigest, EqualCellsGiveEqualDigests) {
  auto shared_formula = Shared<Formula>::make(Formula::make("=A1*2"));
  Cell a(Value::number(4), shared_formula, 3);
  Cell b(Value::number(4), Shared<Formula>::make(Formula::make("=A1*2")), 3);
  ASSERT_TRUE(a == b);
  EXPECT_EQ(source_package::hash(&a), source_package::hash(&b)) << "sharing does not matter";

  Cell text_a(Value::text("Total"));
  text_a.set_rich_text(rich("Total"));
  Cell text_b(Value::text("Total"));
  text_b.set_rich_text(rich("Total"));
  EXPECT_EQ(source_package::hash(&text_a), source_package::hash(&text_b));

  // 0 and -0 are equal values: equal cells, equal bytes.
  Cell zero(Value::number(0.0));
  Cell negative_zero(Value::number(-0.0));
  ASSERT_TRUE(zero == negative_zero);
  EXPECT_EQ(core::to_json_text(zero), core::to_json_text(negative_zero));
  EXPECT_EQ(source_package::hash(&zero), source_package::hash(&negative_zero));
  auto row = [](double x) {
    return Value::array(*core::Array::make(1, 2, {Value::number(x), Value::text("t")}));
  };
  EXPECT_EQ(core::to_json_text(Cell(row(0.0))), core::to_json_text(Cell(row(-0.0))));
}

TEST(CellDigest, ValueAndPropertiesAreDigestedApart) {
  const Cell base(Value::number(4), Shared<Formula>::make(Formula::make("=A1*2")), 3);
  Cell new_value = base;
  new_value.value = Value::number(5);
  Cell new_style = base;
  new_style.style = 4;

  const auto full = source_package::hash(&base);
  const auto props = source_package::properties(&base);
  ASSERT_TRUE(full && props);
  EXPECT_NE(full, source_package::hash(&new_value));
  EXPECT_EQ(props, source_package::properties(&new_value));
  EXPECT_NE(full, source_package::hash(&new_style));
  EXPECT_NE(props, source_package::properties(&new_style));

  // No stored cell is digested as the empty default cell.
  const Cell empty;
  EXPECT_EQ(source_package::hash(nullptr), source_package::hash(&empty));
  EXPECT_EQ(source_package::properties(nullptr), source_package::hash(&empty));

  // The digest is SHA-256 of the compact record text.
  const std::string text = core::to_json_text(base);
  auto expected =
      core::digest(core::DigestKind::Sha256,
                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(expected);
  EXPECT_TRUE(std::equal(full->begin(), full->end(), expected->begin(), expected->end()));
}

TEST(CellDigest, LongRecordsGoThroughInBlocks) {
  // Texts of every length around the 64-byte blocks and the writer's chunks.
  for (std::size_t n : {0U, 1U, 20U, 63U, 64U, 65U, 127U, 128U, 5000U, 9000U}) {
    Cell cell(Value::text(std::string(n, 'x')));
    const std::string text = core::to_json_text(cell);
    auto expected =
        core::digest(core::DigestKind::Sha256,
                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    auto got = source_package::hash(&cell);
    ASSERT_TRUE(got && expected) << n;
    EXPECT_TRUE(std::equal(got->begin(), got->end(), expected->begin(), expected->end())) << n;
  }
}

// --- Queries of the worksheet part writer ---------------------------------------------------

TEST(CellStoreQueries, DynamicSpillAnchorsAndLookups) {
  CellStore s;
  s.set(0, 0, formula_cell("SEQUENCE(3)"));
  s.set(0, 1, formula_cell("{1;2;3}", RangeRef{{0, 1}, {2, 1}}));  // legacy array formula
  s.set(0, 2, Cell(Value::number(1)));                             // no formula
  s.set(5, 5, formula_cell("SEQUENCE(1)"));
  core::CellMap<RangeRef> spills{
      {{0, 0}, RangeRef{{0, 0}, {2, 0}}},  {{0, 1}, RangeRef{{0, 1}, {2, 1}}},
      {{0, 2}, RangeRef{{0, 2}, {0, 3}}},  {{5, 5}, RangeRef{{5, 5}, {5, 5}}},
      {{9, 9}, RangeRef{{9, 9}, {9, 10}}},
  };
  const auto kept = dynamic_spill_anchors(s, spills);
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(kept.begin()->first, (CellRef{0, 0}));

  const std::set<CellRef> at{{5, 5}, {0, 2}, {1, 1}};
  const auto cells = lookup_cells(s, at);
  ASSERT_EQ(cells.size(), 3U);
  EXPECT_EQ(cells[0].row, 0U);
  EXPECT_EQ(cells[0].col, 2U);
  EXPECT_EQ(cells[0].cell, s.get(0, 2));
  EXPECT_EQ(cells[1].cell, nullptr);
  EXPECT_EQ(cells[2].cell, s.get(5, 5));
}

}  // namespace
}  // namespace tabrix::model
