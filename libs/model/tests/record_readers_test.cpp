#include "tabrix/model/record_readers.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "small_stack.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/objects_min.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_json.hpp"

namespace tabrix::model {
namespace {

using core::CellRef;
using core::Shared;
using core::Value;

template <class T>
std::string to_json(const T& record) {
  return core::to_json_text(record);
}

// The failure text of reading `json` as a T, or "ok".
template <class T>
std::string error_of(std::string_view json) {
  auto r = record_from_text<T>(json);
  return r ? std::string("ok") : r.error();
}

struct Refusal {
  std::string json;
  std::string message;  // the start of the failure text, before its position
};

template <class T>
void expect_refusals(std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    const std::string error = error_of<T>(c.json);
    EXPECT_TRUE(error.starts_with(c.message + " at line ")) << c.json << "\n  gave: " << error;
  }
}

// --- Sheet extras of the snapshot stream --------------------------------------------------------

constexpr std::string_view kBareExtra = R"({"chart_sheet_attrs":{},"spill_ranges":[],"models":[]})";

TEST(SheetExtraRecord, CarriesWhatTheSheetFormLeavesOut) {
  const PreservedRel rel{"rId1", "http://x/model3d", "../media/model1.glb", false};
  SheetExtra extra;
  extra.file_id = 7;
  extra.preserved = Shared<Preserved>::make([&] {
    Preserved p;
    p.package_rels = {rel};
    return p;
  }());
  extra.chart_sheet_attrs["sheetPr"]["codeName"] = "Chart1";
  extra.chart_sheet_attrs["sheetView"] = {};
  extra.spill_ranges = {{{0, 0}, {{0, 0}, {2, 0}}},
                        {{core::kLastRow, core::kLastCol},
                         {{core::kLastRow, core::kLastCol}, {core::kLastRow, core::kLastCol}}}};
  extra.models = {ModelParts{5,
                             {rel},
                             {PreservedPart{"xl/media/model1.glb",
                                            "model/gltf-binary",
                                            SharedBytes::make(std::vector<std::uint8_t>{1, 2, 3}),
                                            {}}}}};
  const std::string text = to_json(extra);
  EXPECT_TRUE(text.starts_with(R"({"file_id":7,"preserved":{)")) << text;
  EXPECT_NE(text.find(R"("chart_sheet_attrs":{"sheetPr":{"codeName":"Chart1"},"sheetView":{}},)"
                      R"("spill_ranges":[[{"row":0,"col":0},)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("models":[[5,[{"id":"rId1",)"), std::string::npos) << text;

  auto back = record_from_text<SheetExtra>(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, extra);
  EXPECT_FALSE(back->preserved.same(extra.preserved));
  auto from_tree = record_from_tree<SheetExtra>(nlohmann::json::parse(text));
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_EQ(*from_tree, extra);

  // The positional form, in key order.
  auto tree = nlohmann::ordered_json::parse(text);
  std::string positional = "[";
  for (const auto& [key, value] : tree.items()) positional += value.dump() + ",";
  positional.back() = ']';
  auto from_array = record_from_text<SheetExtra>(positional);
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(*from_array, extra);

  // Only the three lists are needed; a repeated attribute keeps its last value.
  auto bare = record_from_text<SheetExtra>(kBareExtra);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(*bare, SheetExtra{});
  EXPECT_EQ(to_json(*bare),
            R"({"file_id":0,"preserved":null,"chart_sheet_attrs":{},"spill_ranges":[],)"
            R"("models":[]})");
  auto repeated = record_from_text<SheetExtra>(
      R"({"chart_sheet_attrs":{"sheetPr":{"a":"1","a":"2"}},"spill_ranges":[],"models":[]})");
  ASSERT_TRUE(repeated) << repeated.error();
  EXPECT_EQ(repeated->chart_sheet_attrs.at("sheetPr").at("a"), "2");
}

TEST(SheetExtraRecord, Refusals) {
  auto with = [](std::string_view key, std::string_view value) {
    std::string text(kBareExtra);
    const std::string member = "\"" + std::string(key) + "\":";
    const std::size_t at = text.find(member);
    if (at == std::string::npos) return "{" + member + std::string(value) + "," + text.substr(1);
    const std::size_t from = at + member.size();
    const std::size_t to = text.find_first_of(",}", text.find_first_of("}]", from) + 1);
    return text.replace(from, to - from, value);
  };
  const std::string range = R"({"start":{"row":0,"col":0},"end":{"row":0,"col":0}})";
  const Refusal cases[] = {
      {"{}", "missing field `chart_sheet_attrs`"},
      {R"({"models":[],"chart_sheet_attrs":{}})", "missing field `spill_ranges`"},
      {R"({"chart_sheet_attrs":{},"spill_ranges":[]})", "missing field `models`"},
      {with("file_id", "-1"), "invalid value: integer `-1`, expected u32"},
      {with("models", "[],\"models\":[]"), "duplicate field `models`"},
      {with("chart_sheet_attrs", "[]"), "invalid type: sequence, expected a map"},
      {with("chart_sheet_attrs", R"({"sheetPr":{"codeName":1}})"),
       "invalid type: integer `1`, expected a string"},
      {with("spill_ranges", "null"), "invalid type: null, expected a sequence"},
      // Anchors and ranges outside the grid.
      {with("spill_ranges", R"([[{"row":1048576,"col":0},)" + range + "]]"),
       "Invalid spilled cell"},
      {with("spill_ranges", R"([[{"row":0,"col":16384},)" + range + "]]"), "Invalid spilled cell"},
      {with("spill_ranges",
            R"([[{"row":0,"col":0},{"start":{"row":0,"col":0},"end":{"row":1048576,"col":0}}]])"),
       "Invalid range: corners must be ordered and within the worksheet"},
      {with("spill_ranges", R"([[{"row":0,"col":0}]])"),
       "invalid length 1, expected a tuple of size 2"},
      {with("models", "[[1,[]]]"), "invalid length 2, expected a tuple of size 3"},
      {with("models", "[[1,[],[],[]]]"), "trailing characters"},
      {with("models", R"([[1,[{"id":"rId1"}],[]]])"), "missing field `rel_type`"},
      {with("preserved", "{}"), "missing field `package_rels`"},
      {"[]", "invalid length 1, expected struct SheetExtra with 5 elements"},
      {"5", "invalid type: integer `5`, expected struct SheetExtra"},
  };
  expect_refusals<SheetExtra>(cases);
}

// --- Pictures ------------------------------------------------------------------------------

constexpr std::string_view kAnchor =
    R"({"cell":{"row":1,"col":2},"dx":0,"dy":0,"width":40,"height":30})";

std::string image_json(std::string_view extra = "") {
  return std::string(R"({"id":7,"anchor":)") + std::string(kAnchor) +
         R"(,"data":"AQID","mime":"image/png","alt":"logo")" + std::string(extra) + "}";
}

TEST(ImageRecord, TransformAndCropTakeTheirDefaults) {
  auto image = record_from_text<Image>(image_json());
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->transform, ImageTransform{});
  EXPECT_EQ(image->anchor.cell, (CellRef{1, 2}));
  ASSERT_TRUE(image->data);
  EXPECT_EQ(*image->data, (Bytes{1, 2, 3}));
  EXPECT_EQ(record_from_text<Image>(to_json(*image)), *image);

  auto transform = record_from_text<ImageTransform>(R"({"crop":{"left":5}})");
  ASSERT_TRUE(transform) << transform.error();
  EXPECT_EQ(transform->crop, (ImageCrop{5, 0, 0, 0}));
  EXPECT_EQ(transform->rotation, 0);
  EXPECT_FALSE(transform->flip_h || transform->flip_v);
  for (std::string_view empty : {"{}", "[]"}) {
    EXPECT_EQ(record_from_text<ImageTransform>(empty), ImageTransform{}) << empty;
    EXPECT_EQ(record_from_text<ImageCrop>(empty), ImageCrop{}) << empty;
  }
  EXPECT_EQ(record_from_text<ImageCrop>("[1,2]"), (ImageCrop{1, 2, 0, 0}));
}

TEST(ImageRecord, Refusals) {
  std::string twice = image_json(R"(,"mime":"image/gif")");
  const Refusal cases[] = {
      {R"({"id":7,"anchor":)" + std::string(kAnchor) + R"(,"data":"AQID","mime":"image/png"})",
       "missing field `alt`"},
      {twice, "duplicate field `mime`"},
      {R"({"id":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"([7,)" + std::string(kAnchor) + "]",
       "invalid length 3, expected struct Image with 6 elements"},
      {image_json().replace(image_json().find("AQID"), 4, "A*ID"), "invalid base64"},
      {"null", "invalid type: null, expected struct Image"},
  };
  expect_refusals<Image>(cases);

  // The duplicate is refused at the colon after the second key, before its value is read.
  const std::string error = error_of<Image>(twice);
  const std::size_t second = twice.rfind(R"("mime":)") + 7;
  EXPECT_TRUE(error.ends_with(" column " + std::to_string(second))) << error;

  const Refusal crops[] = {
      {"[1,2,3,4,5]", "trailing characters"},
      {R"({"left":null})", "invalid type: null, expected i32"},
  };
  expect_refusals<ImageCrop>(crops);
}

// --- Source package identity ------------------------------------------------------------------

std::string numbers(std::size_t count, std::string_view last = "") {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += (i + 1 == count && !last.empty()) ? std::string(last) : std::to_string(i);
  }
  return out + "]";
}

XlsxSource sample_source() {
  XlsxSource s;
  s.bytes = SharedBytes::make(Bytes{0x50, 0x4B, 3, 4});
  for (std::size_t i = 0; i < 32; ++i) s.metadata[i] = static_cast<std::uint8_t>(255 - i);
  XlsxSheetSource sheet;
  sheet.part = "xl/worksheets/sheet1.xml";
  XlsxCellSource cell;
  cell.at = {4, 1};
  cell.content[0] = 9;
  cell.properties[31] = 200;
  sheet.cells = {cell};
  sheet.view_active = {2, 2};
  s.sheets = {sheet};
  return s;
}

TEST(XlsxSourceRecord, ComesBackWithItsBytesInABlockOfItsOwn) {
  const XlsxSource source = sample_source();
  const std::string text = to_json(source);
  auto a = record_from_text<XlsxSource>(text);
  auto b = record_from_text<XlsxSource>(text);
  ASSERT_TRUE(a && b) << text;
  EXPECT_EQ(*a, source);
  EXPECT_FALSE(a->bytes.same(b->bytes)) << "every read gets a block of its own";

  // The positional form, and a sheet that leaves its view cells out.
  auto positional = record_from_text<XlsxSource>(R"(["UEsDBA==",)" + numbers(32) +
                                                 R"(,[{"part":"p","cells":[]}]])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->metadata[31], 31);
  EXPECT_EQ(positional->sheets.at(0).view_top_left, (CellRef{0, 0}));
}

TEST(XlsxSourceRecord, Refusals) {
  const auto source = [](std::string_view metadata) {
    return R"({"bytes":"","metadata":)" + std::string(metadata) + R"(,"sheets":[]})";
  };
  const Refusal cases[] = {
      {source(numbers(31)), "invalid length 31, expected an array of length 32"},
      {source(numbers(33)), "trailing characters"},
      {source(numbers(32, "256")), "invalid value: integer `256`, expected u8"},
      {source(numbers(32, "-1")), "invalid value: integer `-1`, expected u8"},
      {source("null"), "invalid type: null, expected an array of length 32"},
      {R"({"bytes":"","metadata":)" + numbers(32) + "}", "missing field `sheets`"},
      {R"({"metadata":)" + numbers(32) + R"(,"sheets":[]})", "missing field `bytes`"},
      {R"({"bytes":"!","metadata":)" + numbers(32) + R"(,"sheets":[]})", "invalid base64"},
      {R"({"bytes":"","metadata":)" + numbers(32) + R"(,"sheets":[{"cells":[]}]})",
       "missing field `part`"},
      {R"({"bytes":"","metadata":)" + numbers(32) +
           R"(,"sheets":[{"part":"p","cells":[{"at":{"row":0,"col":0},"content":[]}]}]})",
       "invalid length 0, expected an array of length 32"},
  };
  expect_refusals<XlsxSource>(cases);
}

// --- Workbook lists -------------------------------------------------------------------------

TEST(WorkbookListRecords, DefinedNamesAndPhoneticTextsComeBack) {
  const DefinedName names[] = {
      {"Rate", std::nullopt, "Sheet1!$A$1", "", false},
      {"Local", 2, "0.5", "a note", true},
  };
  for (const DefinedName& n : names) EXPECT_EQ(record_from_text<DefinedName>(to_json(n)), n);
  auto absent = record_from_text<DefinedName>(
      R"({"name":"N","formula":"1","comment":"","hidden":false,"extra":{"a":[1]}})");
  ASSERT_TRUE(absent) << absent.error();
  EXPECT_FALSE(absent->scope);
  EXPECT_EQ(record_from_text<DefinedName>(R"(["N",0,"1","",true])")->scope, 0U);

  // An unknown key is passed over whatever it holds, without a level of recursion per level.
  const std::string deep = R"({"name":"N","later":)" + std::string(100000, '[') +
                           std::string(100000, ']') +
                           R"(,"formula":"1","comment":"","hidden":true})";
  test_support::on_small_stack([&] {
    auto skipped = record_from_text<DefinedName>(deep);
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_TRUE(skipped->hidden);
  });

  PhoneticString text{"東京", {PhoneticRun{0, 2, "とうきょう"}}, PhoneticProps{3, "Hiragana", {}}};
  EXPECT_EQ(record_from_text<PhoneticString>(to_json(text)), text);
  auto bare = record_from_text<PhoneticString>(R"({"text":"x","runs":[]})");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_FALSE(bare->props);
}

TEST(WorkbookListRecords, Refusals) {
  const Refusal names[] = {
      {R"({"name":"N","scope":null,"comment":"","hidden":false})", "missing field `formula`"},
      {R"({"name":"N","scope":-1,"formula":"1","comment":"","hidden":false})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"name":null,"formula":"1","comment":"","hidden":false})",
       "invalid type: null, expected a string"},
      {R"(["N"])", "invalid length 1, expected struct DefinedName with 5 elements"},
  };
  expect_refusals<DefinedName>(names);

  const Refusal texts[] = {
      {R"({"text":"x"})", "missing field `runs`"},
      {R"({"text":"x","runs":null})", "invalid type: null, expected a sequence"},
      {R"({"text":"x","runs":[{"start":0,"text":"y"}]})", "missing field `end`"},
      {R"({"text":"x","runs":[],"props":{"kind":5}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"text":"x","runs":[{"start":0,"end":1,"text":"y"},]})", "trailing comma"},
  };
  expect_refusals<PhoneticString>(texts);
}

// --- Kept differential formats and WordArt stops -----------------------------------------------

TEST(KeptRecords, OriginalDifferentialFormat) {
  report_style::OriginalDxf dxf{
      Shared<std::string>::make("<dxf><font><b/></font></dxf>"), Style{}, {"bold"}};
  dxf.style.font.bold = true;
  auto back = record_from_text<report_style::OriginalDxf>(to_json(dxf));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, dxf);
  EXPECT_FALSE(back->xml.same(dxf.xml));

  auto shared = record_from_text<Shared<report_style::OriginalDxf>>(to_json(dxf));
  ASSERT_TRUE(shared && *shared);
  EXPECT_EQ(**shared, dxf);

  const std::string style = to_json(Style{});
  const Refusal cases[] = {
      {R"({"xml":"<dxf/>","style":)" + style + "}", "missing field `fields`"},
      {R"({"style":)" + style + R"(,"fields":[]})", "missing field `xml`"},
      {R"({"xml":"<dxf/>","style":{},"fields":[]})", "missing field `font`"},
  };
  expect_refusals<report_style::OriginalDxf>(cases);
}

TEST(KeptRecords, GradientStopsReadFromACapturedValue) {
  wordart::GradientStop stop;
  stop.position = 0.25F;
  stop.color = Color::from_rgb(0x336699);
  stop.transparency = 40;
  const std::string one = to_json(stop);
  EXPECT_TRUE(one.starts_with(R"({"position":0.25,"color":)")) << one;

  // A fill tagged by a key that comes after its stops captures them first and reads them
  // once the tag is known, by the same rules.
  const std::string list = "[" + one + R"(,{"color":)" + to_json(stop.color) + R"(,"position":1}])";
  auto capture = core::json_from_text(list, [](core::JsonIn& in) { return in.capture_value(); });
  ASSERT_TRUE(capture) << capture.error();
  std::vector<wordart::GradientStop> stops;
  auto r =
      core::read_json_buffered(*capture, [&](core::JsonIn& in) { return read_into(in, stops); });
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(stops.size(), 2U);
  EXPECT_EQ(stops[0], stop);
  EXPECT_EQ(stops[1].position, 1.0F);
  EXPECT_EQ(stops[1].transparency, 0.0F);

  auto missing = core::json_from_text(R"([{"position":0.5}])",
                                      [](core::JsonIn& in) { return in.capture_value(); });
  ASSERT_TRUE(missing);
  r = core::read_json_buffered(*missing, [&](core::JsonIn& in) { return read_into(in, stops); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "missing field `color`");
}

// --- Snapshot cell entries ------------------------------------------------------------------

TEST(CellEntryRecord, CarriesTheFormulaTreeAsWritten) {
  // A tree that its text would no longer give back: the entry must keep the tree.
  auto f = Formula::make("A1+1");
  Cell cell(Value::number(2), Shared<Formula>::make(std::move(f)), 4);
  CellEntry entry = CellEntry::of({3, 1}, cell);
  ASSERT_TRUE(entry.tree);
  entry.tree = Shared<formula::Expr>::make(*formula::parse_top("B2*3"));
  const std::string text = to_json(entry);
  auto back = record_from_text<CellEntry>(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->at, (CellRef{3, 1}));
  EXPECT_EQ(back->cell.value, Value::number(2));
  EXPECT_EQ(back->cell.style, 4U);
  ASSERT_TRUE(back->tree);
  EXPECT_EQ(*back->tree, *entry.tree);
  EXPECT_FALSE(back->tree.same(entry.tree));

  const CellEntry plain = CellEntry::of({0, 0}, Cell(Value::text("x")));
  EXPECT_FALSE(plain.tree);
  EXPECT_TRUE(to_json(plain).ends_with(",null]")) << to_json(plain);
  auto plain_back = record_from_text<CellEntry>(to_json(plain));
  ASSERT_TRUE(plain_back) << plain_back.error();
  EXPECT_FALSE(plain_back->tree);

  const std::string cell_json = to_json(Cell(Value::number(1)));
  const Refusal cases[] = {
      {R"([{"row":0,"col":0},)" + cell_json + "]",
       "invalid length 2, expected tuple struct CellEntry with 3 elements"},
      {R"([{"row":0,"col":0},)" + cell_json + ",null,null]", "trailing characters"},
      {R"({"at":{"row":0,"col":0}})", "invalid type: map, expected tuple struct CellEntry"},
  };
  expect_refusals<CellEntry>(cases);
}

// Plain cells are written in one piece; the bytes must be the general writer's, token by
// token, in every corner of the value forms.
TEST(CellEntryRecord, PlainEntriesAreTheGeneralWritersBytes) {
  const auto general = [](const CellEntry& e) {
    std::string out = "[";
    out += to_json(e.at) + "," + to_json(e.cell) + ",null]";
    return out;
  };
  const Cell cells[] = {
      Cell(Value::number(0.1)),
      Cell(Value::number(-0.0), 7),
      Cell(Value::number(1e300)),
      Cell(Value::number(-5e-324)),
      Cell(Value::number(123456789012345680.0), 4294967295U),
      Cell(Value::number(3)),
      Cell(Value::boolean(true)),
      Cell(Value::boolean(false), 2),
      Cell(Value{}),
      Cell(Value::number(std::numeric_limits<double>::infinity())),  // the general way: #NUM!
      Cell(Value::text("a\"b")),                                     // the general way
  };
  for (const CellRef at : {CellRef{0, 0}, CellRef{1048575, 16383}, CellRef{4294967295U, 7}}) {
    for (const Cell& cell : cells) {
      const CellEntry e = CellEntry::of(at, cell);
      EXPECT_EQ(to_json(e), general(e));
      std::string pretty;
      core::JsonWriter w(pretty, core::JsonStyle::Pretty);
      json_write(w, e);
      ASSERT_TRUE(w.finish());
      EXPECT_NE(pretty.find('\n'), std::string::npos) << "an indented text stays indented";
    }
  }
}

TEST(CellEntryRecord, ReadsEveryTreeTheWriterEmits) {
  // A long operator chain nests one level per operator: far beyond the general limit.
  std::string text = "1";
  for (int i = 0; i < 3000; ++i) text += "+1";
  auto tree = formula::parse_top(text);
  ASSERT_TRUE(tree);
  CellEntry entry{{0, 0}, Cell(Value::number(3001)), Shared<formula::Expr>::make(*tree)};
  const std::string json = to_json(entry);
  CellEntry back;
  auto r = read_record_text(
      json, [&](core::JsonIn& in) { return read_into(in, back); }, core::kJsonNoDepthLimit);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(back.tree);
  EXPECT_EQ(*back.tree, *tree);
}

TEST(CellEntryRecord, TheCellKeepsTheNestingLimitWhenTheTreeDoesNot) {
  // An array value inside an array value, `levels` deep, as the cell of an entry; the
  // content either follows its tag or comes first and is read once the tag is known.
  auto entry = [](int levels, bool content_first) {
    std::string v;
    for (int i = 0; i < levels; ++i)
      v += content_first ? R"({"v":{"rows":1,"cols":1,"data":[)"
                         : R"({"t":"Array","v":{"rows":1,"cols":1,"data":[)";
    v += R"({"t":"Number","v":1})";
    for (int i = 0; i < levels; ++i) v += content_first ? R"(]},"t":"Array"})" : "]}}";
    return R"([{"row":0,"col":0},{"value":)" + v + R"(,"formula":null,"style":0},null])";
  };
  auto read = [](const std::string& json) {
    CellEntry back;
    auto r = read_record_text(
        json, [&](core::JsonIn& in) { return read_into(in, back); }, core::kJsonNoDepthLimit);
    return r ? std::string("ok") : r.error();
  };
  for (bool content_first : {false, true}) {
    EXPECT_EQ(read(entry(3, content_first)), "ok");
    // Deep enough to end the process if the reader recursed without a limit.
    EXPECT_TRUE(read(entry(200'000, content_first)).starts_with("recursion limit exceeded"))
        << content_first;
  }
}

// --- Sheet lists --------------------------------------------------------------------------------

std::string sheet_list(std::initializer_list<const Sheet*> sheets) {
  std::string out = "[";
  for (const Sheet* s : sheets) {
    if (out.size() > 1) out += ',';
    out += to_json(*s);
  }
  return out + "]";
}

JsonResult<std::vector<Shared<Sheet>>> read_sheets(std::string_view text, std::uint64_t& dropped) {
  std::vector<Shared<Sheet>> sheets;
  auto r = read_record_text(text,
                            [&](core::JsonIn& in) { return read_sheet_list(in, sheets, dropped); });
  if (!r) return std::unexpected(r.error());
  return sheets;
}

TEST(SheetList, EverySheetGetsABlockOfItsOwn) {
  Sheet a("Data");
  a.set_value(2, 3, Value::number(5));
  std::uint64_t dropped = 0;
  auto sheets = read_sheets(sheet_list({&a, &a}), dropped);
  ASSERT_TRUE(sheets) << sheets.error();
  ASSERT_EQ(sheets->size(), 2U);
  EXPECT_FALSE((*sheets)[0].same((*sheets)[1]));
  EXPECT_EQ(*(*sheets)[0], a);
  EXPECT_EQ(*(*sheets)[1], a);
  EXPECT_EQ(dropped, 0U);
}

TEST(SheetList, CellsOutsideTheGridAreDroppedAndCounted) {
  Sheet a("A");
  a.cells.set(core::kLastRow + 1, 0, Cell(Value::number(1)));  // not refused by the store
  a.cells.set(5, core::kLastCol + 1, Cell(Value::number(2)));
  a.cells.set(core::kLastRow, core::kLastCol, Cell(Value::number(3)));
  Sheet b("B");
  b.cells.set(core::kLastRow + 64, 7, Cell(Value::text("far")));
  std::uint64_t dropped = 1;  // counts add up across reads
  auto sheets = read_sheets(sheet_list({&a, &b}), dropped);
  ASSERT_TRUE(sheets) << sheets.error();
  EXPECT_EQ(dropped, 4U);
  const Sheet& first = *(*sheets)[0];
  EXPECT_EQ(first.cells.len(), 1U);
  EXPECT_EQ(first.value(core::kLastRow, core::kLastCol), Value::number(3));
  EXPECT_EQ(first.used_range(),
            (core::RangeRef{{core::kLastRow, core::kLastCol}, {core::kLastRow, core::kLastCol}}));
  EXPECT_TRUE((*sheets)[1]->cells.empty());
  EXPECT_FALSE((*sheets)[1]->used_range());
}

TEST(SheetList, AFailingElementFailsTheWholeList) {
  Sheet a("A");
  a.set_value(0, 0, Value::number(1));
  a.cells.set(core::kLastRow + 1, 0, Cell(Value::number(1)));
  Sheet b("B");
  b.tables.resize(3);
  std::string text = sheet_list({&a, &b});
  // The third table of the second sheet loses a required key.
  std::size_t at = text.find(R"("tables")", text.find(R"("name":"B")"));
  for (int i = 0; i < 3; ++i) at = text.find(R"("id":)", at + 1);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 4, R"("ix")");
  std::uint64_t dropped = 0;
  auto sheets = read_sheets(text, dropped);
  ASSERT_FALSE(sheets);
  EXPECT_TRUE(sheets.error().starts_with("missing field `id` at line 1")) << sheets.error();
  EXPECT_EQ(dropped, 0U) << "nothing of a failed read is reported";

  const Refusal cases[] = {
      {"null", "invalid type: null, expected a sequence"},
      {"[null]", "invalid type: null, expected struct Sheet"},
  };
  for (const Refusal& c : cases) {
    auto r = read_sheets(c.json, dropped);
    ASSERT_FALSE(r) << c.json;
    EXPECT_TRUE(r.error().starts_with(c.message)) << r.error();
  }
}

}  // namespace
}  // namespace tabrix::model
