// The record rules held against every record reader as one table: each row names a record,
// gives a JSON text and what reading it must give ("ok", or the start of the failure text
// before its position). Rows are grouped by record; a rule shared by all records (the
// wrong-type text, the array form) gets a row per record so that a reader that forgets it
// shows up by name.

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sheet_keys.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/cell_store.hpp"
#include "tabrix/model/data_model.hpp"
#include "tabrix/model/external_cache.hpp"
#include "tabrix/model/features_min.hpp"
#include "tabrix/model/objects_min.hpp"
#include "tabrix/model/pivot_dxf.hpp"
#include "tabrix/model/print_min.hpp"
#include "tabrix/model/queries.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/record_readers.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_json.hpp"

namespace tabrix::model {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Shared;
using core::Value;
using testing::kSheetKeys;

// "ok", or the failure text without its " at line {} column {}" suffix.
template <class T>
std::string outcome(std::string_view json) {
  auto r = record_from_text<T>(json);
  if (r) return "ok";
  const std::size_t at = r.error().rfind(" at line ");
  return at == std::string::npos ? r.error() : r.error().substr(0, at);
}

struct Row {
  std::string_view record;
  std::string (*read)(std::string_view);
  std::string json;
  std::string expect;
};

template <class T>
Row row(std::string_view record, std::string json, std::string expect) {
  return Row{record, &outcome<T>, std::move(json), std::move(expect)};
}

void check(std::span<const Row> rows) {
  for (const Row& r : rows) EXPECT_EQ(r.read(r.json), r.expect) << r.record << " from " << r.json;
}

std::string bytes_text(std::size_t count, std::string_view last = "") {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += (i + 1 == count && !last.empty()) ? std::string(last) : std::to_string(i * 7 % 256);
  }
  return out + "]";
}

// --- Kept package records -----------------------------------------------------------------

const std::string kRel = R"({"id":"rId1","rel_type":"t","target":"x.xml","external":false})";

std::string cell_source(std::string_view content) {
  return R"({"at":{"row":1,"col":2},"content":)" + std::string(content) + R"(,"properties":)" +
         bytes_text(32) + "}";
}

std::string cache_with_formats(std::string_view formats) {
  return R"({"cache":)" + kRel + R"(,"cache_id":3,"parts":[],"number_formats":)" +
         std::string(formats) + "}";
}

std::string preserved_with(std::string_view pivots) {
  return R"({"package_rels":[],"rels":[],"parts":[],"elements":[],"sheets":[],"pivots":)" +
         std::string(pivots) + R"(,"pivot_caches":[]})";
}

TEST(RecordsConformance, KeptPackageRecords) {
  const std::string dxf_style = core::to_json_text(Style{});
  const Row rows[] = {
      // A kept sheet: `sheet_id` alone may be left out, in both forms.
      row<PreservedSheet>("PreservedSheet",
                          R"({"name":"C","visibility":"Hidden","rel_id":"rId3","before":2})", "ok"),
      row<PreservedSheet>("PreservedSheet", R"(["C","Hidden","rId3",2])", "ok"),
      row<PreservedSheet>("PreservedSheet", R"(["C","Hidden","rId3",2,9])", "ok"),
      row<PreservedSheet>("PreservedSheet", R"(["C","Hidden","rId3"])",
                          "invalid length 3, expected struct PreservedSheet with 5 elements"),
      row<PreservedSheet>("PreservedSheet", R"(["C","Hidden","rId3",2,9,1])",
                          "trailing characters"),
      row<PreservedSheet>("PreservedSheet", R"({"name":"C","visibility":"Hidden","rel_id":"r"})",
                          "missing field `before`"),
      // The first absent key in declared order is named.
      row<PreservedSheet>("PreservedSheet", R"({"name":"C","visibility":"Hidden"})",
                          "missing field `rel_id`"),
      row<PreservedSheet>("PreservedSheet",
                          R"({"name":"C","visibility":"Hidden","rel_id":"r","before":0,)"
                          R"("sheet_id":4294967296})",
                          "invalid value: integer `4294967296`, expected u32"),
      row<PreservedSheet>("PreservedSheet",
                          R"({"name":"C","visibility":"Hidden","rel_id":"r","before":-1})",
                          "invalid value: integer `-1`, expected usize"),
      // A fraction or an exponent is a floating point value whatever it is worth.
      row<PreservedSheet>("PreservedSheet",
                          R"({"name":"C","visibility":"Hidden","rel_id":"r","before":2.0})",
                          "invalid type: floating point `2.0`, expected usize"),
      row<PreservedSheet>("PreservedSheet",
                          R"({"name":"C","visibility":"Hidden","rel_id":"r","before":1e2})",
                          "invalid type: floating point `100.0`, expected usize"),
      // Null is no default, also where an absent key has one.
      row<PreservedSheet>("PreservedSheet",
                          R"({"name":"C","visibility":"Hidden","rel_id":"r","before":0,)"
                          R"("sheet_id":null})",
                          "invalid type: null, expected u32"),
      row<PreservedSheet>("PreservedSheet",
                          R"({"name":"C","visibility":"hidden","rel_id":"r","before":0})",
                          "unknown variant `hidden`, expected one of `Visible`, `Hidden`, "
                          "`VeryHidden`"),

      // Kept XML: a repeated key fails before its second value, an unknown one is skipped.
      row<PreservedXml>("PreservedXml", R"({"slot":"a","slot":"a","xml":"<x/>"})",
                        "duplicate field `slot`"),
      row<PreservedXml>("PreservedXml", R"({"slot":"a","more":[{"x":[1,{}]}],"xml":"<x"})", "ok"),
      row<PreservedXml>("PreservedXml", R"(["a"])",
                        "invalid length 1, expected struct PreservedXml with 2 elements"),

      // Kept pivot caches: number formats are exact [id, code] pairs.
      row<PreservedPivotCache>("PreservedPivotCache", cache_with_formats(R"([[164,"0.00"]])"),
                               "ok"),
      row<PreservedPivotCache>("PreservedPivotCache", cache_with_formats("[[164]]"),
                               "invalid length 1, expected a tuple of size 2"),
      row<PreservedPivotCache>("PreservedPivotCache", cache_with_formats(R"([[1,"a","b"]])"),
                               "trailing characters"),
      row<PreservedPivotCache>("PreservedPivotCache", cache_with_formats(R"([{"0":1}])"),
                               "invalid type: map, expected a tuple of size 2"),
      row<PreservedPivotCache>("PreservedPivotCache", cache_with_formats(R"([[-1,"a"]])"),
                               "invalid value: integer `-1`, expected u32"),
      row<PreservedPivotCache>("PreservedPivotCache", R"({"cache":)" + kRel + "}",
                               "missing field `cache_id`"),
      row<PreservedPivotCache>("PreservedPivotCache", R"([)" + kRel + ",1,[]]",
                               "invalid length 3, expected struct PreservedPivotCache with 4 "
                               "elements"),

      // Kept drawing objects.
      row<PreservedDrawingObject>("PreservedDrawingObject",
                                  R"({"anchor_index":0,"kind":"sp","id":2,"snapshot":[0,255]})",
                                  "ok"),
      row<PreservedDrawingObject>("PreservedDrawingObject", R"({"kind":"sp","snapshot":[]})",
                                  "missing field `anchor_index`"),
      row<PreservedDrawingObject>("PreservedDrawingObject",
                                  R"({"anchor_index":0,"kind":"sp","id":2,"snapshot":[256]})",
                                  "invalid value: integer `256`, expected u8"),
      row<PreservedDrawingObject>("PreservedDrawingObject",
                                  R"({"anchor_index":-3,"kind":"sp","id":2,"snapshot":[]})",
                                  "invalid value: integer `-3`, expected usize"),
      row<PreservedDrawingObject>("PreservedDrawingObject", R"([0,"sp",2])",
                                  "invalid length 3, expected struct PreservedDrawingObject "
                                  "with 4 elements"),

      // Source identities: view cells default to A1; digests are exactly 32 bytes.
      row<XlsxSheetSource>("XlsxSheetSource", R"({"part":"p","cells":[]})", "ok"),
      row<XlsxSheetSource>("XlsxSheetSource", R"(["p",[]])", "ok"),
      row<XlsxSheetSource>("XlsxSheetSource", R"(["p"])",
                           "invalid length 1, expected struct XlsxSheetSource with 4 elements"),
      row<XlsxCellSource>("XlsxCellSource", cell_source(bytes_text(32)), "ok"),
      row<XlsxCellSource>("XlsxCellSource", cell_source(bytes_text(31)),
                          "invalid length 31, expected an array of length 32"),
      row<XlsxCellSource>("XlsxCellSource", cell_source(bytes_text(33)), "trailing characters"),
      row<XlsxCellSource>("XlsxCellSource", cell_source(bytes_text(32, "256")),
                          "invalid value: integer `256`, expected u8"),
      row<XlsxCellSource>("XlsxCellSource", cell_source(R"("AAAA")"),
                          "invalid type: string \"AAAA\", expected an array of length 32"),
      row<XlsxCellSource>("XlsxCellSource", R"({"at":{"col":1},"content":[],"properties":[]})",
                          "missing field `row`"),

      // Original differential formats.
      row<report_style::OriginalDxf>(
          "OriginalDxf", R"({"xml":"<dxf/>","style":)" + dxf_style + R"(,"fields":[]})", "ok"),
      row<report_style::OriginalDxf>("OriginalDxf", R"({"xml":"<dxf/>","style":)" + dxf_style + "}",
                                     "missing field `fields`"),
      row<report_style::OriginalDxf>("OriginalDxf", R"(["<dxf/>"])",
                                     "invalid length 1, expected struct OriginalDxf with 3 "
                                     "elements"),

      // The holder: its three typed lists, and its members kept as text.
      row<Preserved>("Preserved", preserved_with("[]"), "ok"),
      row<Preserved>("Preserved", preserved_with(R"([{"table":{"x":1}}])"), "ok"),
      row<Preserved>("Preserved", preserved_with("{}"), "invalid type: map, expected a sequence"),
      row<Preserved>("Preserved", R"({"package_rels":[],"rels":[],"parts":[]})",
                     "missing field `elements`"),
      row<Preserved>("Preserved", "[[],[],[]]",
                     "invalid length 3, expected struct Preserved with 11 elements"),
      // An optional member without a default still needs its element in the array form.
      row<Preserved>("Preserved", "[[],[],[],[]]",
                     "invalid length 4, expected struct Preserved with 11 elements"),
      row<Preserved>("Preserved", "[[],[],[],[],null,[],null,[],[],null,null]", "ok"),
  };
  check(rows);

  // A JSON string where a record is expected names the record.
  const Row wrong_kind[] = {
      row<PreservedSheet>("PreservedSheet", R"("x")",
                          "invalid type: string \"x\", expected struct PreservedSheet"),
      row<PreservedXml>("PreservedXml", R"("x")",
                        "invalid type: string \"x\", expected struct PreservedXml"),
      row<PreservedPivotCache>("PreservedPivotCache", R"("x")",
                               "invalid type: string \"x\", expected struct PreservedPivotCache"),
      row<PreservedDrawingObject>(
          "PreservedDrawingObject", R"("x")",
          "invalid type: string \"x\", expected struct PreservedDrawingObject"),
      row<XlsxSheetSource>("XlsxSheetSource", R"("x")",
                           "invalid type: string \"x\", expected struct XlsxSheetSource"),
      row<XlsxCellSource>("XlsxCellSource", R"("x")",
                          "invalid type: string \"x\", expected struct XlsxCellSource"),
      row<report_style::OriginalDxf>("OriginalDxf", R"("x")",
                                     "invalid type: string \"x\", expected struct OriginalDxf"),
      row<Preserved>("Preserved", R"("x")",
                     "invalid type: string \"x\", expected struct Preserved"),
  };
  check(wrong_kind);
}

TEST(RecordsConformance, KeptRecordDefaults) {
  auto sheet = record_from_text<PreservedSheet>(R"(["C","VeryHidden","rId3",2])");
  ASSERT_TRUE(sheet) << sheet.error();
  EXPECT_EQ(*sheet, (PreservedSheet{"C", Visibility::VeryHidden, "rId3", 2, 0}));

  auto source = record_from_text<XlsxSheetSource>(R"({"part":"p","cells":[]})");
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(source->view_active, (CellRef{0, 0}));
  EXPECT_EQ(source->view_top_left, (CellRef{0, 0}));
}

// Equal records read twice stay two records: nothing read is merged with anything.
TEST(RecordsConformance, EqualOriginalFormatsStayApart) {
  const std::string one =
      R"({"xml":"<dxf/>","style":)" + core::to_json_text(Style{}) + R"(,"fields":["a","a"]})";
  auto both =
      record_from_text<std::vector<Shared<report_style::OriginalDxf>>>("[" + one + "," + one + "]");
  ASSERT_TRUE(both) << both.error();
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ(*(*both)[0], *(*both)[1]);
  EXPECT_FALSE((*both)[0].same((*both)[1]));
  EXPECT_FALSE((*both)[0]->xml.same((*both)[1]->xml));
  EXPECT_EQ((*both)[0]->fields.size(), 2u);
}

// Everything a holder keeps comes back as it went out, compact or indented, and an indented
// text reads to the same record as a compact one.
TEST(RecordsConformance, KeptContentRoundTrips) {
  Preserved p;
  p.package_rels = {PreservedRel{"rId1", "t", "custom.xml", false}};
  p.parts = {PreservedPart{
      "xl/x.bin", "application/octet-stream", SharedBytes::make(Bytes{0, 1, 255}), {}}};
  p.elements = {PreservedXml{"extLst", "<extLst xmlns=\"u\"><ext/></extLst>"}};
  p.vml = R"({"name":"xl/vml.vml","content_type":"v","data":"","rels":[]})";
  p.sheets = {PreservedSheet{"Chart 1", Visibility::Hidden, "rId9", 1, 4}};
  p.drawing = R"({"rel_id":"rId2","objects":[1,2.5,"x",null,{"a":[]}]})";
  p.pivots = R"([{"table":"t"}])";
  p.pivot_caches = {PreservedPivotCache{
      PreservedRel{"rId4", "c", "pc.xml", false}, 7, {}, {{164, "0.00"}, {165, "#,##0"}}}};
  p.filters = "[]";
  for (const core::JsonStyle style : {core::JsonStyle::Compact, core::JsonStyle::Pretty}) {
    const std::string text = core::to_json_text(p, style);
    auto back = record_from_text<Preserved>(text);
    ASSERT_TRUE(back) << back.error() << "\n" << text;
    EXPECT_EQ(*back, p) << text;
    EXPECT_FALSE(back->vba_signatures);
  }
  EXPECT_EQ(record_from_text<Preserved>(core::to_json_text(p, core::JsonStyle::Pretty))->drawing,
            p.drawing);

  const PreservedDrawingObject object{3, "graphicFrame", 12, {0, 1, 2, 255}};
  const std::string text = core::to_json_text(object);
  EXPECT_EQ(text, R"({"anchor_index":3,"kind":"graphicFrame","id":12,"snapshot":[0,1,2,255]})");
  EXPECT_EQ(*record_from_text<PreservedDrawingObject>(text), object);
}

// --- Shared record rules, sheets and their nested records ------------------------------------

using Json = nlohmann::ordered_json;

template <class T>
Json json_of(const T& record) {
  return Json::parse(core::to_json_text(record));
}

// The JSON text of a written sheet after `edit`.
template <class F>
std::string sheet_with(F&& edit) {
  Json j = json_of(Sheet("S"));
  edit(j);
  return j.dump();
}

std::string nested(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

const std::string kRange = R"({"start":{"row":0,"col":0},"end":{"row":1,"col":1}})";

std::string range_text(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
  return R"({"start":{"row":)" + std::to_string(r1) + R"(,"col":)" + std::to_string(c1) +
         R"(},"end":{"row":)" + std::to_string(r2) + R"(,"col":)" + std::to_string(c2) + "}}";
}

TEST(RecordsConformance, SharedRules) {
  const std::string line = core::to_json_text(LineInfo{});
  const auto cols = [&](std::string_view key) {
    return sheet_with([&](Json& j) {
      j["cols"] = Json::parse(R"({")" + std::string(key) + R"(":)" + line + "}");
    });
  };
  const Row rows[] = {
      row<CellRef>("CellRef", R"({"col":1,"row":2})", "ok"),
      row<CellRef>("CellRef", "[2,1]", "ok"),
      // Unknown keys are skipped at any depth, up to the nesting limit of the whole text.
      // Unknown keys are skipped at any depth: a skipped value is walked without recursion,
      // so it needs no limit (a value that is read keeps the 127 levels).
      row<Hyperlink>("Hyperlink", R"({"target":"x","junk":)" + nested(126) + "}", "ok"),
      row<Hyperlink>("Hyperlink", R"({"target":"x","junk":)" + nested(127) + "}", "ok"),
      row<Hyperlink>("Hyperlink", R"({"target":"x","junk":)" + nested(5000) + "}", "ok"),
      row<CellRef>("CellRef", R"({"row":1,"row":1,"col":0})", "duplicate field `row`"),
      row<CellRef>("CellRef", "{}", "missing field `row`"),
      row<CellRef>("CellRef", R"({"row":0})", "missing field `col`"),
      row<Hyperlink>("Hyperlink", R"({"target":"x","tooltip":null})", "ok"),
      row<Hyperlink>("Hyperlink", R"(["x"])",
                     "invalid length 1, expected struct Hyperlink with 3 elements"),
      row<Hyperlink>("Hyperlink", R"(["x",null])", "ok"),
      // Integer-keyed maps.
      row<Sheet>("Sheet cols", cols("7"), "ok"),
      row<Sheet>("Sheet cols", cols(" 7"), "invalid value: expected key to be a number in quotes"),
      row<Sheet>("Sheet cols", cols("x"), "invalid value: expected key to be a number in quotes"),
      row<Sheet>("Sheet cols", cols("7x"), "expected `\"`"),
      row<Sheet>("Sheet cols", cols("07"), "invalid number"),
      row<Sheet>("Sheet cols", cols("-1"), "invalid value: integer `-1`, expected u32"),
      row<Sheet>("Sheet cols", cols("4294967296"),
                 "invalid value: integer `4294967296`, expected u32"),
      // Choices without content.
      row<Visibility>("Visibility", R"("Hidden")", "ok"),
      row<Visibility>("Visibility", R"({"Hidden":null})", "ok"),
      row<Visibility>("Visibility", R"({"Hidden":1})", "invalid type: integer `1`, expected unit"),
      row<Visibility>("Visibility", R"({"Hidden":null,"Visible":null})", "expected value"),
      row<Visibility>(
          "Visibility", R"("hidden")",
          "unknown variant `hidden`, expected one of `Visible`, `Hidden`, `VeryHidden`"),
      row<SheetViewMode>("SheetViewMode", R"("PageLayout")",
                         "unknown variant `PageLayout`, expected one of `normal`, `pageLayout`, "
                         "`pageBreakPreview`"),
      // Numbers.
      row<Margins>("Margins", "[1e400,0,0,0,0,0]", "number out of range"),
      row<CellRef>("CellRef", R"({"row":1.5,"col":0})",
                   "invalid type: floating point `1.5`, expected u32"),
      row<CellRef>("CellRef", R"({"row":1.0,"col":0})",
                   "invalid type: floating point `1.0`, expected u32"),
      row<CellRef>("CellRef", R"({"row":-1,"col":0})", "invalid value: integer `-1`, expected u32"),
      // A raw control character inside a text.
      row<Hyperlink>("Hyperlink", "{\"target\":\"a\tb\"}",
                     "control character (\\u0000-\\u001F) found while parsing a string"),
  };
  check(rows);

  // A value that is read keeps the limit of 127 levels.
  const auto read_tree = [](const std::string& text) {
    nlohmann::json tree;
    auto r = read_record_text(text, [&](JsonIn& in) { return core::json_read(in, tree); });
    return r ? std::string("ok") : r.error().substr(0, r.error().rfind(" at line "));
  };
  EXPECT_EQ(read_tree(nested(127)), "ok");
  EXPECT_EQ(read_tree(nested(128)), "recursion limit exceeded");

  EXPECT_EQ(*record_from_text<CellRef>("[2,1]"), (CellRef{2, 1}));
  EXPECT_EQ(*record_from_text<CellRef>(R"({"col":1,"row":2})"), (CellRef{2, 1}));
  EXPECT_EQ(core::to_json_text(Hyperlink{"a\tb", std::nullopt, false}),
            R"({"target":"a\tb","tooltip":null,"external":false})");
  // The last of two entries for one line wins.
  auto sheet = record_from_text<Sheet>(sheet_with(
      [&](Json& j) { j["cols"] = Json::parse(R"({"3":{"size":10.0},"3":{"size":20.0}})"); }));
  if (sheet) {
    EXPECT_EQ(sheet->cols.at(3).size, 20.0F);
  }
}

// Every key of a sheet in field order, with a value a written sheet would hold or the value of
// an absent member.
Json sheet_array() {
  const Json full = json_of(Sheet("S"));
  Json out = Json::array();
  for (std::string_view key : kSheetKeys) {
    const std::string k(key);
    if (full.contains(k))
      out.push_back(full[k]);
    else if (k == "cell_pictures" || k == "edit_ranges")
      out.push_back(Json::array());
    else if (k == "has_unmodeled_x14_cf")
      out.push_back(false);
    else
      out.push_back(nullptr);
  }
  return out;
}

std::string sheet_prefix(std::size_t n) {
  Json a = sheet_array();
  a.erase(a.begin() + static_cast<std::ptrdiff_t>(n), a.end());
  return a.dump();
}

TEST(RecordsConformance, SheetRecords) {
  static constexpr std::string_view kRequired[] = {"name",
                                                   "cells",
                                                   "cols",
                                                   "rows",
                                                   "default_col_width",
                                                   "default_row_height",
                                                   "merges",
                                                   "visibility",
                                                   "show_gridlines",
                                                   "show_headings",
                                                   "show_formulas",
                                                   "show_zeros",
                                                   "right_to_left",
                                                   "zoom",
                                                   "cond_formats",
                                                   "validations",
                                                   "tables",
                                                   "comments",
                                                   "hyperlinks",
                                                   "charts",
                                                   "images",
                                                   "shapes",
                                                   "sparklines",
                                                   "print",
                                                   "view_active",
                                                   "view_top_left"};
  const std::string required_only = sheet_with([](Json& j) {
    Json kept = Json::object();
    for (std::string_view k : kRequired) kept[std::string(k)] = j[std::string(k)];
    j = kept;
  });
  const auto set = [](std::string key, std::string value) {
    return sheet_with([&](Json& j) { j[key] = Json::parse(value); });
  };
  const std::string picture = core::to_json_text(CellPicture{{1}, "image/png", "a", {}});
  const Row rows[] = {
      row<Sheet>("Sheet", "{}", "missing field `name`"),
      row<Sheet>("Sheet", sheet_with([](Json& j) { j.erase("view_top_left"); }),
                 "missing field `view_top_left`"),
      row<Sheet>("Sheet", sheet_with([](Json& j) {
                   j.erase("cells");
                   j.erase("print");
                 }),
                 "missing field `cells`"),
      row<Sheet>("Sheet", required_only, "ok"),
      row<Sheet>("Sheet", set("junk", R"({"a":[1,{"b":null}]})"), "ok"),
      row<Sheet>("Sheet", set("freeze", "null"), "ok"),
      row<Sheet>("Sheet", set("tab_color", "null"), "ok"),
      row<Sheet>("Sheet", set("autofilter", "null"), "ok"),
      row<Sheet>("Sheet", set("protection", "null"), "ok"),
      row<Sheet>("Sheet", set("zoom", "null"), "invalid type: null, expected u16"),
      row<Sheet>("Sheet", set("zoom", "0"), "ok"),
      row<Sheet>("Sheet", set("zoom", "65535"), "ok"),
      row<Sheet>("Sheet", set("zoom", "65536"), "invalid value: integer `65536`, expected u16"),
      row<Sheet>("Sheet", set("view_active", R"({"row":2000000,"col":90000})"), "ok"),
      // The array form: defaulted positions are passed over before the first one that is not.
      row<Sheet>("Sheet", R"(["S"])", "invalid length 3, expected struct Sheet with 48 elements"),
      row<Sheet>("Sheet", sheet_prefix(14),
                 "invalid length 16, expected struct Sheet with 48 elements"),
      row<Sheet>("Sheet", sheet_prefix(44),
                 "invalid length 44, expected struct Sheet with 48 elements"),
      row<Sheet>("Sheet", sheet_prefix(46), "ok"),
      row<Sheet>("Sheet", sheet_prefix(48), "ok"),
      // Merges pass the corner check.
      row<Sheet>("Sheet", set("merges", "[" + range_text(2, 0, 1, 0) + "]"),
                 "Invalid range: corners must be ordered and within the worksheet"),
      row<Sheet>("Sheet", set("merges", "[" + range_text(0, 2, 0, 1) + "]"),
                 "Invalid range: corners must be ordered and within the worksheet"),
      row<Sheet>("Sheet", set("merges", "[" + range_text(0, 0, 1048576, 0) + "]"),
                 "Invalid range: corners must be ordered and within the worksheet"),
      row<Sheet>("Sheet", set("merges", "[" + range_text(0, 0, 0, 16383) + "]"), "ok"),
      // Cell-keyed maps.
      row<Sheet>("Sheet comments",
                 set("comments", R"({"3B":)" + core::to_json_text(Comment{}) + "}"),
                 "invalid cell reference `3B`"),
      row<Sheet>("Sheet comments",
                 set("comments", R"({"B3x":)" + core::to_json_text(Comment{}) + "}"),
                 "invalid cell reference `B3x`"),
      row<Sheet>("Sheet pictures", set("cell_pictures", R"([[{"row":0,"col":0},)" + picture + "]]"),
                 "ok"),
  };
  check(rows);

  // A known key given twice fails even with equal values.
  const std::string twice = sheet_with([](Json&) {});
  EXPECT_EQ(outcome<Sheet>(twice.substr(0, twice.size() - 1) + R"(,"zoom":100})"),
            "duplicate field `zoom`");

  auto sheet = record_from_text<Sheet>(required_only);
  ASSERT_TRUE(sheet) << sheet.error();
  EXPECT_FALSE(sheet->vba_code_name || sheet->delimited_extent || sheet->source_default_col_width ||
               sheet->source_col_digit_width || sheet->freeze || sheet->split || sheet->tab_color ||
               sheet->autofilter || sheet->protection);
  EXPECT_TRUE(sheet->cell_pictures.empty() && sheet->models3d.empty() && sheet->slicers.empty() &&
              sheet->pivots.empty() && sheet->edit_ranges.empty());
  EXPECT_FALSE(sheet->chart_sheet || sheet->freeze_split || sheet->has_unmodeled_x14_cf ||
               sheet->view_selected);
  EXPECT_TRUE(sheet->show_outline_symbols && sheet->summary_below && sheet->summary_right);
  EXPECT_EQ(sheet->view, SheetViewMode::Normal);

  Json array = sheet_array();
  array[13] = nullptr;
  sheet = record_from_text<Sheet>(array.dump());
  ASSERT_TRUE(sheet) << sheet.error();
  EXPECT_FALSE(sheet->freeze);

  auto commented = record_from_text<Sheet>(sheet_with([](Json& j) {
    j["comments"] = Json::parse(R"({"B3":)" + core::to_json_text(Comment{}) + "}");
  }));
  ASSERT_TRUE(commented) << commented.error();
  EXPECT_TRUE(commented->comments.contains(CellRef{2, 1}));

  // Of two pictures for one cell the later one stays.
  const std::string later = core::to_json_text(CellPicture{{2}, "image/gif", "b", {}});
  auto pictured = record_from_text<Sheet>(sheet_with([&](Json& j) {
    j["cell_pictures"] = Json::parse(R"([[{"row":0,"col":0},)" + picture +
                                     R"(],[{"row":0,"col":0},)" + later + "]]");
  }));
  ASSERT_TRUE(pictured) << pictured.error();
  EXPECT_EQ(pictured->cell_pictures.find(CellRef{0, 0})->second->mime, "image/gif");
}

TEST(RecordsConformance, SheetWriter) {
  // A plain sheet: 40 keys in field order, the four optional members written as null.
  Json plain = json_of(Sheet("S"));
  EXPECT_EQ(plain.size(), 40u);
  std::vector<std::string> keys;
  for (auto it = plain.begin(); it != plain.end(); ++it) keys.push_back(it.key());
  // Left out when absent, empty or false.
  const std::set<std::string_view> left_out = {"vba_code_name",          "delimited_extent",
                                               "cell_pictures",          "source_default_col_width",
                                               "source_col_digit_width", "split",
                                               "has_unmodeled_x14_cf",   "edit_ranges"};
  std::vector<std::string> expected;
  for (std::string_view key : kSheetKeys)
    if (!left_out.contains(key)) expected.emplace_back(key);
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(plain["freeze"].is_null() && plain["tab_color"].is_null() &&
              plain["autofilter"].is_null() && plain["protection"].is_null());

  Sheet s("S");
  s.has_unmodeled_x14_cf = true;
  s.freeze = CellRef{2, 1};
  s.merges = {core::RangeRef{{0, 0}, {1, 1}}};
  s.hyperlinks.insert_or_assign(CellRef{1, 0}, Hyperlink{"a2", std::nullopt, false});
  s.hyperlinks.insert_or_assign(CellRef{0, 1}, Hyperlink{"b1", std::nullopt, false});
  s.cols.insert_or_assign(10, LineInfo{});
  s.cols.insert_or_assign(2, LineInfo{});
  SourceColWidth width;
  width.pixels = 64.0F;
  width.default_width = std::numeric_limits<double>::quiet_NaN();
  s.source_default_col_width = width;
  const std::string text = core::to_json_text(s);
  EXPECT_NE(text.find(R"("cond_formats":[],"has_unmodeled_x14_cf":true,"validations":)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("freeze":[2,1],)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("merges":[{"start":{"row":0,"col":0},"end":{"row":1,"col":1}}])"),
            std::string::npos);
  EXPECT_LT(text.find(R"("B1":)"), text.find(R"("A2":)"));
  EXPECT_LT(text.find(R"("2":)"), text.find(R"("10":)"));
  EXPECT_NE(text.find(R"("source_default_col_width":[64.0,null,null])"), std::string::npos) << text;

  // Indented: an empty list stays on its key's line; records of a list get lines of their own.
  s.merges.push_back(core::RangeRef{{3, 3}, {4, 4}});
  const std::string pretty = core::to_json_text(s, core::JsonStyle::Pretty);
  EXPECT_NE(pretty.find("\n  \"cond_formats\": [],\n"), std::string::npos);
  EXPECT_NE(pretty.find("\n  \"merges\": [\n    {\n      \"start\": {"), std::string::npos)
      << pretty.substr(0, 600);

  SplitPane split;
  EXPECT_NE(core::to_json_text(split).find(R"("selections":[])"), std::string::npos);
}

// A cell store as the sheet reader reads it.
struct StoreRecord {
  CellStore store;
  std::uint64_t dropped = 0;
};
JsonResult<void> json_read(JsonIn& in, StoreRecord& out) {
  auto store = read_cell_store(in, out.dropped);
  if (!store) return std::unexpected(std::move(store.error()));
  out.store = std::move(*store);
  return {};
}

TEST(RecordsConformance, CellStoreAndViewRecords) {
  const std::string one = core::to_json_text(Cell(Value::number(1)));
  const std::string two = core::to_json_text(Cell(Value::number(2)));
  const Row rows[] = {
      row<StoreRecord>("CellStore", R"({"bands":{},"len":0})", "ok"),
      row<StoreRecord>("CellStore", R"({"bands":{},"len":-1})",
                       "invalid value: integer `-1`, expected usize"),
      row<StoreRecord>("CellStore", R"({"bands":{"x":{"rows":{}}},"len":0})",
                       "invalid value: expected key to be a number in quotes"),
      row<RangeRef>("RangeRef", range_text(0, 0, 2000000, 0),
                    "Invalid range: corners must be ordered and within the worksheet"),
      row<CellRef>("CellRef", R"({"row":2000000,"col":0})", "ok"),
      row<SplitPane>("SplitPane",
                     R"({"x_twips":1.0,"y_twips":2.0,"top_left":{"row":1,"col":1},)"
                     R"("active_pane":"bottomRight"})",
                     "ok"),
      row<SplitPane>("SplitPane", R"([1.0,2.0,{"row":1,"col":1},"topLeft"])", "ok"),
      row<SplitPane>("SplitPane", R"([1.0,2.0,{"row":1,"col":1}])",
                     "invalid length 3, expected struct SplitPane with 5 elements"),
      row<PaneSelection>("PaneSelection",
                         R"({"pane":"topLeft","active":{"row":0,"col":0},"ranges":""})", "ok"),
      row<PaneSelection>("PaneSelection",
                         R"({"pane":"topLeft","active":{"row":0,"col":0},"ranges":"no range"})",
                         "ok"),
  };
  check(rows);

  // Bands come back in order; a cell in the wrong band, a wrong count and repeats are taken as
  // read, the last repeat winning.
  auto read = record_from_text<StoreRecord>(R"({"bands":{"2":{"rows":{"140":{"0":)" + one +
                                            R"(}}},"0":{"rows":{"9":{"0":)" + one +
                                            R"(}}},"0":{"rows":{"5":{"1":)" + one + R"(,"1":)" +
                                            two + R"(},"130":{"0":)" + two + R"(}}}},"len":5})");
  ASSERT_TRUE(read) << read.error();
  // A store is rebuilt as it is read: its count is that of its cells, and a row given in the
  // wrong band is put where lookups find it.
  const CellStore* store = &read->store;
  EXPECT_EQ(store->len(), 3u);
  ASSERT_TRUE(store->get(5, 1));
  EXPECT_EQ(store->get(5, 1)->value, Value::number(2));
  EXPECT_FALSE(store->get(9, 0)) << "the band given last replaces the first";
  EXPECT_TRUE(store->get(140, 0));
  EXPECT_TRUE(store->get(130, 0));
}

TEST(RecordsConformance, CellRecords) {
  const std::string number = R"({"t":"Number","v":1.0})";
  const std::string long_text = "=" + std::string(8193, '1');
  const Row rows[] = {
      row<Cell>("Cell", R"({"value":)" + number + R"(,"style":0})", "ok"),
      row<Cell>("Cell", "[" + number + ",null,0]", "ok"),
      row<Cell>("Cell", "[" + number + ",null,0,null]", "ok"),
      row<Cell>("Cell", "[" + number + ",null]",
                "invalid length 2, expected struct Cell with 5 elements"),
      row<Cell>(
          "Cell",
          R"({"value":)" + number + R"(,"formula":{"text":")" + long_text + R"("},"style":0})",
          "ok"),
      row<Cell>("Cell",
                R"({"value":{"t":"Text","v":"a"},"style":0,"rich_text":{"text":"b","runs":[]}})",
                "ok"),
      row<RichError>("RichError", R"({"error":"Value"})", "ok"),
      row<RichError>("RichError", R"(["Spill"])",
                     "invalid length 1, expected struct RichError with 4 elements"),
      row<RichError>("RichError", R"(["Spill",null,null,null])", "ok"),
      row<RichError>("RichError", R"({"error":"Spill","spill_offset":[1]})",
                     "invalid length 1, expected a tuple of size 2"),
      row<RichError>("RichError", R"({"error":"Spill","spill_offset":null})", "ok"),
      row<RichError>("RichError", R"({"error":"spill"})",
                     "unknown variant `spill`, expected one of `Null`, `Div0`, `Value`, `Ref`, "
                     "`Name`, `Num`, `NA`, `GettingData`, `Spill`, `Calc`, `Connect`, "
                     "`Blocked`, `Circ`"),
      row<CellEntry>("CellEntry", R"({"at":{"row":0,"col":0}})",
                     "invalid type: map, expected tuple struct CellEntry"),
      row<CellPicture>("CellPicture", R"({"data":"AQI=","mime":"image/png","alt":""})", "ok"),
      row<CellPicture>("CellPicture", R"({"data":"A Q\nI=\r\n=","mime":"image/png","alt":""})",
                       "ok"),
      row<CellPicture>("CellPicture", R"({"data":"AQ*I","mime":"image/png","alt":""})",
                       "invalid base64"),
      row<ImageOptions>("ImageOptions", R"({"sizing":300})",
                        "invalid value: integer `300`, expected u8"),
      row<ImageOptions>("ImageOptions", R"({"sizing":9})", "ok"),
  };
  check(rows);

  auto pic = record_from_text<CellPicture>(R"({"data":"A Q\nI=\r\n=","mime":"m","alt":""})");
  ASSERT_TRUE(pic) << pic.error();
  EXPECT_EQ(pic->data, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(pic->options, ImageOptions{});

  auto cell = record_from_text<Cell>(R"({"value":)" + number + R"(,"formula":{"text":")" +
                                     long_text + R"("},"style":0})");
  ASSERT_TRUE(cell && cell->formula());
  EXPECT_EQ(cell->formula()->text(), long_text);
  EXPECT_FALSE(cell->formula()->held_expr());

  // Equal rich texts read twice are two records.
  const std::string rich =
      R"({"value":{"t":"Text","v":"a"},"style":0,"rich_text":{"text":"a","runs":[]}})";
  auto both = record_from_text<std::vector<Cell>>("[" + rich + "," + rich + "]");
  ASSERT_TRUE(both) << both.error();
  ASSERT_TRUE((*both)[0].held_rich_text() && (*both)[1].held_rich_text());
  EXPECT_FALSE((*both)[0].held_rich_text().same((*both)[1].held_rich_text()));
}

TEST(RecordsConformance, FeatureRecords) {
  const std::string protection_flags =
      R"("select_locked":true,"select_unlocked":true,"format_cells":false,)"
      R"("format_columns":false,"format_rows":false,"insert_columns":false,"insert_rows":false,)"
      R"("delete_columns":false,"delete_rows":false,)";
  Json print = json_of(PrintSettings{});
  static constexpr std::string_view kPrintRequired[] = {
      "orientation", "paper",    "margins", "scale",  "gridlines",  "headings",
      "center_h",    "center_v", "header",  "footer", "row_breaks", "col_breaks"};
  Json print_required = Json::object();
  for (std::string_view k : kPrintRequired) print_required[std::string(k)] = print[std::string(k)];
  Json print_array = Json::array();
  for (auto it = print.begin(); it != print.end(); ++it) print_array.push_back(it.value());
  const auto print_prefix = [&](std::size_t n) {
    Json a = print_array;
    a.erase(a.begin() + static_cast<std::ptrdiff_t>(n), a.end());
    return a.dump();
  };
  const auto print_with = [&](std::string key, std::string value) {
    Json p = print;
    p[key] = Json::parse(value);
    return p.dump();
  };
  const Row rows[] = {
      row<RangeRef>("RangeRef", range_text(0, 0, 1048575, 16383), "ok"),
      row<RangeRef>("RangeRef", range_text(0, 0, 1048576, 0),
                    "Invalid range: corners must be ordered and within the worksheet"),
      row<RangeRef>("RangeRef", range_text(0, 0, 0, 16384),
                    "Invalid range: corners must be ordered and within the worksheet"),
      row<RangeRef>("RangeRef", range_text(0, 5, 3, 4),
                    "Invalid range: corners must be ordered and within the worksheet"),
      row<std::optional<AutoFilter>>("AutoFilter", "null", "ok"),
      row<AutoFilter>("AutoFilter", R"({"range":)" + kRange + R"(,"criteria":[]})", "ok"),
      row<AutoFilter>("AutoFilter", R"({"range":)" + kRange + "}", "missing field `criteria`"),
      row<AutoFilter>("AutoFilter", "[" + kRange + "]",
                      "invalid length 1, expected struct AutoFilter with 2 elements"),
      row<Hyperlink>("Hyperlink", R"({"target":"x"})", "ok"),
      row<Hyperlink>("Hyperlink", R"("x")",
                     "invalid type: string \"x\", expected struct Hyperlink"),
      row<EditRange>("EditRange", R"(["t",[],null])", "ok"),
      row<EditRange>("EditRange", R"(["t",[]])",
                     "invalid length 2, expected struct EditRange with 4 elements"),
      row<SheetProtection>("SheetProtection", "{" + protection_flags + R"("autofilter":false})",
                           "missing field `sort`"),
      row<SheetProtection>("SheetProtection",
                           "{" + protection_flags + R"("sort":true,"autofilter":false})", "ok"),
      row<SheetProtection>("SheetProtection", "[]",
                           "invalid length 2, expected struct SheetProtection with 13 elements"),
      // Positions 0 and 1 default only for an array that ends before them.
      row<SheetProtection>("SheetProtection",
                           "[null,null,true,true,false,false,false,false,false,false,false,"
                           "false,false]",
                           "ok"),
      row<SheetProtection>("SheetProtection",
                           "[true,true,false,false,false,false,false,false,false,false,false]",
                           "expected value"),
      row<PrintSettings>("PrintSettings", print_required.dump(), "ok"),
      row<PrintSettings>("PrintSettings", print_prefix(19), "ok"),
      row<PrintSettings>("PrintSettings", print_prefix(2),
                         "invalid length 3, expected struct PrintSettings with 27 elements"),
      row<PrintSettings>("PrintSettings", print_prefix(9),
                         "invalid length 11, expected struct PrintSettings with 27 elements"),
      row<PrintSettings>("PrintSettings", print_with("margins", "[1,1,1,1,1]"),
                         "invalid length 5, expected an array of length 6"),
      row<PrintSettings>("PrintSettings", print_with("margins", "[1,1,1,1,1,1,1]"),
                         "trailing characters"),
      row<PrintSettings>("PrintSettings", print_with("scale", "70000"),
                         "invalid value: integer `70000`, expected u16"),
      row<PrintSettings>("PrintSettings", print_with("first_page_number", "-1"),
                         "invalid value: integer `-1`, expected u32"),
      row<Sheet>("Sheet models3d", sheet_with([](Json& j) { j["models3d"] = "x"; }),
                 "invalid type: string \"x\", expected up to 256 models and 64 MiB of retained "
                 "content"),
  };
  check(rows);

  auto p = record_from_text<PrintSettings>(print_required.dump());
  ASSERT_TRUE(p) << p.error();
  EXPECT_FALSE(p->over_then_down || p->different_first || p->different_odd_even);
  EXPECT_TRUE(p->first_header.empty() && p->first_footer.empty() && p->even_header.empty() &&
              p->even_footer.empty());
  EXPECT_TRUE(p->hf_scale_with_doc && p->hf_align_with_margins);
  EXPECT_FALSE(p->imported_paper || p->print_area || p->title_rows || p->title_cols || p->fit_to ||
               p->first_page_number);

  auto edit = record_from_text<EditRange>(R"(["t",[],null])");
  ASSERT_TRUE(edit) << edit.error();
  EXPECT_FALSE(edit->security_descriptor);
}

TEST(RecordsConformance, DataModelAndQueryRecords) {
  const std::string relationship =
      R"("from_table":"A","from_column":"k","to_table":"B","to_column":"k")";
  const std::string output = R"({"sheet":"S","range":"A1:B2","table_name":"T"})";
  const Row rows[] = {
      row<ModelTable>("ModelTable", R"({"name":"T","columns":[],"rows":[]})", "ok"),
      row<ModelTable>("ModelTable", R"(["T",[],[]])", "ok"),
      row<ModelTable>("ModelTable", R"({"name":"T","columns":["a","b"],"rows":[[]]})", "ok"),
      row<ModelTable>("ModelTable",
                      R"({"name":"T","columns":[],"rows":[],"source_table_id":4294967296})",
                      "invalid value: integer `4294967296`, expected u32"),
      row<ModelTable>("ModelTable", R"({"name":"T","columns":[],"rows":[],"source_table_id":-1})",
                      "invalid value: integer `-1`, expected u32"),
      row<ModelTable>("ModelTable",
                      R"({"name":"T","columns":[],"rows":[],"source_table_id":4294967295})", "ok"),
      row<ModelTable>("ModelTable", R"({"name":"T","columns":[],"rows":[],"source_table_id":7.0})",
                      "invalid type: floating point `7.0`, expected u32"),
      row<ModelTable>("ModelTable", R"({"name":"T"})", "missing field `columns`"),
      row<ModelTable>("ModelTable", R"(["T",[]])",
                      "invalid length 2, expected struct ModelTable with 5 elements"),
      row<ModelRelationship>("ModelRelationship", "{" + relationship + "}", "ok"),
      row<ModelRelationship>("ModelRelationship", "{" + relationship + R"(,"active":null})",
                             "invalid type: null, expected a boolean"),
      row<QueryDefinition>("QueryDefinition", R"({"name":"Q","formula":""})", "ok"),
      row<QueryDefinition>("QueryDefinition", R"({"name":"Q","formula":"","last_rows":-1})",
                           "invalid value: integer `-1`, expected usize"),
      row<QueryDefinition>("QueryDefinition", R"({"name":"Q","formula":"","last_columns":1e3})",
                           "invalid type: floating point `1000.0`, expected usize"),
      row<QueryDefinition>("QueryDefinition", R"(["Q","",null,)" + output + "]", "ok"),
      row<QueryDefinition>("QueryDefinition", R"({"name":"Q","formula":"","x":1})", "ok"),
      row<QueryDefinition>("QueryDefinition", R"({"name":"Q","name":"Q","formula":""})",
                           "duplicate field `name`"),
      row<QueryDefinition>("QueryDefinition", R"("Q")",
                           "invalid type: string \"Q\", expected struct QueryDefinition"),
      row<QueryDefinition>("QueryDefinition", R"({"name":"Q","formula":"","load":nul,)",
                           "expected ident"),
      row<QueryLoad>("QueryLoad", R"({"sheet":"S","cell":"A1"})", "ok"),
      row<QueryOutput>("QueryOutput", R"({"sheet":"S","range":"A1"})",
                       "missing field `table_name`"),
      row<StoreRecord>("CellStore", R"({"bands":{},"len":1.5})",
                       "invalid type: floating point `1.5`, expected usize"),
  };
  check(rows);

  auto q = record_from_text<QueryDefinition>(R"(["Q","",null,)" + output + "]");
  ASSERT_TRUE(q) << q.error();
  EXPECT_FALSE(q->load);
  ASSERT_TRUE(q->output);
  EXPECT_FALSE(q->output->totals_row);
  auto r = record_from_text<ModelRelationship>("{" + relationship + R"(,"active":false})");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->active);
  EXPECT_TRUE(record_from_text<ModelRelationship>("{" + relationship + "}")->active);
}

TEST(RecordsConformance, ExternalDataRecords) {
  const std::string request = R"({"function":"WEBSERVICE","arguments":[]})";
  const std::string value = R"({"t":"Text","v":"x"})";
  const Row rows[] = {
      row<ExternalEntry>(
          "ExternalEntry",
          R"({"request":)" + request + R"(,"value":)" + value + R"(,"provider":"p"})", "ok"),
      row<ExternalEntry>("ExternalEntry",
                         R"({"request":)" + request + R"(,"value":)" + value +
                             R"(,"image":null,"provider":"","fetched_at":12})",
                         "ok"),
      row<ExternalEntry>("ExternalEntry", "[" + request + "," + value + R"(,"p"])",
                         "invalid type: string \"p\", expected struct ExternalImage"),
      row<ExternalEntry>("ExternalEntry", "[" + request + "," + value + R"(,null,"p"])", "ok"),
      row<ExternalEntry>("ExternalEntry", "[" + request + "," + value + ",null]",
                         "invalid length 3, expected struct ExternalEntry with 4 elements"),
      row<ExternalEntry>("ExternalEntry", R"({"value":)" + value + "}", "missing field `request`"),
      row<ExternalEntry>("ExternalEntry", R"({"request":)" + request + R"(,"image":nul,)",
                         "expected ident"),
      row<ExternalEntry>("ExternalEntry", "5",
                         "invalid type: integer `5`, expected struct ExternalEntry"),
      row<ExternalRequest>("ExternalRequest", R"({"function":"NOPE","arguments":[]})", "ok"),
      row<ExternalRequest>("ExternalRequest", R"({"function":"NOPE","arguments":{}})",
                           "invalid type: map, expected a sequence"),
      row<ExternalImage>("ExternalImage", R"({"picture":{"data":"","mime":"m","alt":""}})",
                         "missing field `options`"),
      row<ExternalImage>("ExternalImage", R"([{"data":"","mime":"m","alt":""}])",
                         "invalid length 1, expected struct ExternalImage with 2 elements"),
  };
  check(rows);
}

TEST(RecordsConformance, NameAndPhoneticRecords) {
  const Row rows[] = {
      row<DefinedName>("DefinedName", R"({"name":"N","formula":"1","hidden":false})",
                       "missing field `comment`"),
      row<DefinedName>("DefinedName", R"({"name":"N","formula":"1","comment":"","hidden":false})",
                       "ok"),
      row<DefinedName>("DefinedName",
                       R"({"name":"N","scope":null,"formula":"1","comment":"","hidden":false})",
                       "ok"),
      row<DefinedName>("DefinedName", R"(["N",null,"1",""])",
                       "invalid length 4, expected struct DefinedName with 5 elements"),
      row<DefinedName>("DefinedName",
                       R"({"name":"N","formula":"  (1","comment":"","hidden":false})", "ok"),
      row<DefinedName>("DefinedName", R"({"name":"N","formula":"","comment":"","hidden":"true"})",
                       "invalid type: string \"true\", expected a boolean"),
      row<PhoneticString>("PhoneticString", R"(["a",[]])", "ok"),
      row<PhoneticString>("PhoneticString", R"(["a",[],null])", "ok"),
      row<PhoneticString>("PhoneticString",
                          R"({"text":"a","runs":[{"start":5,"end":2,"text":"x"}]})", "ok"),
      row<PhoneticProps>("PhoneticProps", "{}", "ok"),
      row<PhoneticProps>("PhoneticProps", "[]", "ok"),
      row<PhoneticProps>("PhoneticProps", "[5]", "ok"),
      row<PhoneticProps>("PhoneticProps", R"({"font_id":null})",
                         "invalid type: null, expected u32"),
  };
  check(rows);

  auto local = record_from_text<DefinedName>(
      R"({"name":"N","scope":2,"formula":"1","comment":"","hidden":false})");
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(local->scope, std::optional<std::size_t>(2));
  EXPECT_EQ(record_from_text<PhoneticProps>("[5]")->font_id, 5u);
  EXPECT_FALSE(record_from_text<PhoneticString>(R"(["a",[]])")->props);
}

}  // namespace
}  // namespace tabrix::model
