// The record rules held against every record reader as one table: each row names a record,
// gives a JSON text and what reading it must give ("ok", or the start of the failure text
// before its position). Rows are grouped by record; a rule shared by all records (the
// wrong-type text, the array form) gets a row per record so that a reader that forgets it
// shows up by name.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/objects_min.hpp"
#include "tabrix/model/pivot_dxf.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/record_readers.hpp"
#include "tabrix/model/style_json.hpp"

namespace tabrix::model {
namespace {

using core::CellRef;
using core::Shared;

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

}  // namespace
}  // namespace tabrix::model
