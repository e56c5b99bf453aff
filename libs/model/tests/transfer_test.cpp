#include "tabrix/model/transfer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tabrix/core/crypto.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook_json.hpp"

namespace tabrix::model::transfer {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Shared;
using core::Value;

struct Stream {
  std::vector<std::string> lines;  // without line feeds
  std::string bytes;
};

Stream send_ok(const Workbook& wb, SendReport* report = nullptr) {
  Stream s;
  auto r = send(wb, [&s](std::string_view b) -> std::expected<void, std::string> {
    s.bytes.append(b);
    return {};
  });
  EXPECT_TRUE(r) << r.error();
  if (r && report) *report = *r;
  std::size_t at = 0;
  while (at < s.bytes.size()) {
    const std::size_t lf = s.bytes.find('\n', at);
    EXPECT_NE(lf, std::string::npos) << "every record ends with a line feed";
    if (lf == std::string::npos) break;
    s.lines.push_back(s.bytes.substr(at, lf - at));
    at = lf + 1;
  }
  return s;
}

// What the native document reader does with the stream entry: non-empty lines in order,
// stop at the first refusal, then check the active sheet and rebuild the style index.
std::expected<Workbook, std::string> read_inner(std::string_view bytes) {
  Receiver receiver;
  std::optional<Workbook> finished;
  std::size_t at = 0;
  while (at <= bytes.size()) {
    std::size_t lf = bytes.find('\n', at);
    if (lf == std::string_view::npos) lf = bytes.size();
    const std::string_view line = bytes.substr(at, lf - at);
    at = lf + 1;
    if (line.empty()) continue;
    auto r = receiver.receive(line);
    if (!r) return std::unexpected("QARN DORU document: " + r.error());
    if (*r) finished = std::move(**r);
  }
  if (!finished) return std::unexpected(std::string("QARN DORU document: Incomplete workbook"));
  if (finished->sheets.empty() || finished->active_sheet >= finished->sheets.size())
    return std::unexpected(std::string("QARN DORU document: Invalid active sheet"));
  finished->styles.rebuild_index();
  return std::move(*finished);
}

Shared<Formula> formula(std::string_view text) {
  return Shared<Formula>::make(Formula::make(text));
}

Shared<report_style::OriginalDxf> original(std::string xml) {
  report_style::OriginalDxf dxf;
  dxf.xml = Shared<std::string>::make(std::move(xml));
  dxf.fields = {"bold"};
  dxf.style.font.bold = true;
  return Shared<report_style::OriginalDxf>::make(std::move(dxf));
}

PreservedRel rel(std::string id) {
  return {std::move(id), "type", "target.xml", false};
}

// A workbook holding one of everything the stream carries beside the workbook record.
Workbook rich_workbook() {
  Workbook wb;
  wb.sheets.push_back(Shared<Sheet>::make("Second"));
  {
    Sheet& s = wb.sheets[0].make_mut();
    s.cells.set(0, 0, Cell(Value::number(1.5)));
    s.cells.set(0, 1, Cell(Value::text("quote \" backslash \\ tab \t")));
    s.cells.set(1, 0, Cell(Value::boolean(true), 0));
    s.cells.set(1, 1, Cell(Value::error(core::CellError::Div0)));
    s.cells.set(2, 0, Cell(Value::number(2.5), formula("=A1+1")));
    s.cells.set(2, 1, Cell(Value(), formula("=1+")));  // does not parse: no tree
    s.cells.set(3, 0, Cell(Value(), 2));               // styled, empty
    s.cells.set(1048575, 16383, Cell(Value::number(-0.25)));
    s.spill_ranges.insert_or_assign(CellRef{5, 0}, RangeRef{{5, 0}, {6, 1}});
    s.spill_values.insert_or_assign(CellRef{5, 1}, Value::number(3));
    s.spill_values.insert_or_assign(CellRef{6, 0}, Value::text("x"));
    s.file_id = 7;
    s.chart_sheet_attrs["sheetPr"]["codeName"] = "A";
    s.preserved = Shared<Preserved>::make([&] {
      Preserved p;
      p.package_rels = {rel("rId1")};
      p.drawing = R"({"rel_id":"rId1","object_anchors":[[0,"sp",2,[1,2,255]]]})";
      p.pivots = R"([{"table":{"a":[]}}])";
      return p;
    }());
    Model3d m1, m2;
    m1.id = 4;
    m1.kept_rels = {rel("rId9")};
    m2.id = 5;
    m2.kept_parts = {PreservedPart{"xl/model3d/m.glb", "model/gltf-binary", {}, {rel("rId3")}}};
    s.models3d = {m1, m2};
    PivotTable pivot;
    pivot.json = R"({"formats":[{},{},{}]})";
    pivot.format_dxfs = {{}, original("<dxf/>")};
    s.pivots = {pivot};
  }
  ReportStyle style;
  style.name = "Mine";
  style.table = true;
  style.elements = "[{},{}]";
  style.original_dxfs = {{}, original("<dxf><font/></dxf>")};
  wb.report_styles.styles = {style};
  wb.preserved = Shared<Preserved>::make([&] {
    Preserved p;
    p.rels = {rel("rId2")};
    p.elements = {PreservedXml{"externalReferences", "<externalReferences/>"}};
    p.sheets = {PreservedSheet{"Chart 1", Visibility::Hidden, "rId7", 1, 3}};
    p.pivot_caches = {PreservedPivotCache{rel("rId8"), 2, {}, {{164, "0.0%"}}}};
    p.filters = R"({"slicers":[1,{"x":null}]})";
    return p;
  }());
  wb.source_dir = std::filesystem::path("/home/u/docs");
  XlsxSource source;
  source.metadata[0] = 9;
  source.bytes = SharedBytes::make(std::vector<std::uint8_t>{'P', 'K', 3, 4});
  source.sheets.push_back({"xl/worksheets/sheet1.xml", {}, {1, 1}, {0, 0}});
  wb.xlsx_source = Shared<XlsxSource>::make(std::move(source));
  return wb;
}

std::size_t count_prefix(const Stream& s, std::string_view prefix) {
  std::size_t n = 0;
  for (const auto& l : s.lines) n += l.starts_with(prefix) ? 1 : 0;
  return n;
}

// --- Writer and reader together ---------------------------------------------------------------

TEST(TransferRoundTrip, RichWorkbookComesBackEqualAndStreamsIdentically) {
  const Workbook wb = rich_workbook();
  const Workbook before = wb;
  const Stream first = send_ok(wb);
  ASSERT_GE(first.lines.size(), 4U);
  EXPECT_TRUE(first.lines.front().starts_with(R"({"Header":{"xlsx_source":{)"));
  EXPECT_EQ(first.lines.back(), R"("Done")");
  auto back = read_inner(first.bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(*back == wb);
  EXPECT_TRUE(wb == before) << "the workbook sent is not changed";
  const Sheet& s = *back->sheets[0];
  EXPECT_EQ(s.models3d[0].kept_rels.size(), 1U);
  EXPECT_EQ(s.models3d[1].kept_parts.size(), 1U);
  ASSERT_TRUE(s.cells.get(2, 1) && s.cells.get(2, 1)->formula());
  EXPECT_FALSE(s.cells.get(2, 1)->formula()->held_expr());
  EXPECT_TRUE(s.cells.get(2, 0)->formula()->held_expr());
  EXPECT_EQ(send_ok(*back).bytes, first.bytes);
}

TEST(TransferRoundTrip, RandomWorkbooksOfEveryCellKind) {
  std::mt19937 rng(18);
  for (int round = 0; round < 6; ++round) {
    Workbook wb;
    wb.sheets.push_back(Shared<Sheet>::make("B"));
    for (auto& handle : wb.sheets) {
      Sheet& s = handle.make_mut();
      const int cells = static_cast<int>(rng() % 700);
      for (int i = 0; i < cells; ++i) {
        const std::uint32_t row = rng() % 2000, col = rng() % 40;
        switch (rng() % 7) {
          case 0:
            s.cells.set(row, col, Cell(Value::number(static_cast<double>(rng()) / 7.0)));
            break;
          case 1:
            s.cells.set(row, col, Cell(Value::text(std::string(rng() % 5, 'a' + rng() % 26))));
            break;
          case 2:
            s.cells.set(row, col, Cell(Value::boolean(rng() % 2 == 0), rng() % 3));
            break;
          case 3:
            s.cells.set(row, col, Cell(Value::error(core::CellError::NA)));
            break;
          case 4:
            s.cells.set(row, col, Cell(Value::number(1), formula("=SUM(A1:B2)*2")));
            break;
          case 5:
            s.cells.set(row, col, Cell(Value(), formula("=(")));
            break;
          default:
            s.spill_values.insert_or_assign(CellRef{row, col}, Value::number(i));
        }
      }
    }
    const Stream first = send_ok(wb);
    for (const auto& l : first.lines) EXPECT_LE(l.size(), 256U * 200U);
    auto back = read_inner(first.bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(*back == wb) << "round " << round;
    EXPECT_EQ(send_ok(*back).bytes, first.bytes);
  }
}

// What the reader refuses is never written: cells, spills and ranges off the grid, stale
// original-format slots and non-finite numbers still give a stream that reads back.
TEST(TransferRoundTrip, WriterNeverWritesWhatTheReaderRefuses) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    Workbook wb;
    Sheet& s = wb.sheets[0].make_mut();
    const double odd[] = {std::nan(""), std::numeric_limits<double>::infinity(), 1e308, -0.0};
    for (int i = 0; i < 40; ++i) {
      const std::uint32_t row = rng() % 3 == 0 ? 1048576 + rng() % 9 : rng() % 100;
      const std::uint32_t col = rng() % 5 == 0 ? 16384 + rng() % 3 : rng() % 10;
      s.cells.set(row, col, Cell(Value::number(odd[rng() % 4])));
      s.spill_values.insert_or_assign(CellRef{row, col}, Value::number(odd[rng() % 4]));
      s.spill_ranges.insert_or_assign(CellRef{row, col}, RangeRef{{row, col}, {row, col}});
    }
    s.spill_ranges.insert_or_assign(CellRef{0, 0}, RangeRef{{3, 3}, {1, 1}});  // unordered
    PivotTable pivot;
    pivot.format_dxfs = {original("<dxf/>")};  // the report has no formats
    s.pivots = {pivot};
    ReportStyle style;
    style.name = "S";
    style.original_dxfs = {{}, {}, original("<dxf/>")};  // no elements
    wb.report_styles.styles = {style};
    const Stream out = send_ok(wb);
    auto back = read_inner(out.bytes);
    ASSERT_TRUE(back) << back.error();
  }
}

TEST(TransferRoundTrip, FormulaTreesDeeperThanTheNestingLimitComeBack) {
  std::string text = "=1";
  for (int i = 0; i < 300; ++i) text += "+1";
  Workbook wb;
  wb.sheets[0].make_mut().cells.set(0, 0, Cell(Value::number(301), formula(text)));
  ASSERT_TRUE(wb.sheets[0]->cells.get(0, 0)->formula()->held_expr());
  const Stream out = send_ok(wb);
  auto back = read_inner(out.bytes);
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(*back == wb);
}

// --- Writer ---------------------------------------------------------------------------------

TEST(TransferSend, BatchesHoldAtMost256EntriesAndNeverNone) {
  struct Case {
    int cells, spills;
    std::size_t cell_records, spill_records;
  };
  const Case cases[] = {
      {0, 0, 0, 0}, {256, 0, 1, 0}, {257, 257, 2, 2}, {512, 1, 2, 1}, {0, 3, 0, 1}};
  for (const Case& c : cases) {
    Workbook wb;
    wb.sheets.push_back(Shared<Sheet>::make("Other"));
    Sheet& s = wb.sheets[1].make_mut();
    for (int i = 0; i < c.cells; ++i) s.cells.set(i / 10, i % 10, Cell(Value::number(i)));
    for (int i = 0; i < c.spills; ++i)
      s.spill_values.insert_or_assign(CellRef{static_cast<std::uint32_t>(i), 0}, Value::number(i));
    const Stream out = send_ok(wb);
    EXPECT_EQ(count_prefix(out, R"({"Cells":{"sheet":1,)"), c.cell_records) << c.cells;
    EXPECT_EQ(count_prefix(out, R"({"Spill":{"sheet":1,)"), c.spill_records) << c.spills;
    EXPECT_NE(out.lines.front().find(R"("count":)" + std::to_string(c.cells) + "}}"),
              std::string::npos);
    EXPECT_EQ(out.lines.size(), 2 + c.cell_records + c.spill_records);
  }
}

TEST(TransferSend, EmptyWorkbookIsHeaderAndDone) {
  const Workbook wb;
  const Stream out = send_ok(wb);
  ASSERT_EQ(out.lines.size(), 2U);
  EXPECT_TRUE(out.lines[0].starts_with(R"({"Header":{"xlsx_source":null,"workbook":{)"));
  EXPECT_NE(out.lines[0].find(
                R"(,"preserved":null,"source_dir":null,"sheets":[{"file_id":0,"preserved":null,)"
                R"("chart_sheet_attrs":{},"spill_ranges":[],"models":[]}],"dxfs":[],)"
                R"("pivot_dxfs":[],"count":0}})"),
            std::string::npos);
  EXPECT_EQ(out.lines[1], R"("Done")");
}

TEST(TransferSend, SourceIdentityRules) {
  // The mark without a source: nothing is written at all.
  {
    Workbook wb;
    wb.sheets[0].make_mut().has_unmodeled_x14_cf = true;
    std::string written;
    auto r = send(wb, [&written](std::string_view b) -> std::expected<void, std::string> {
      written.append(b);
      return {};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "The original worksheet package is required to preserve its conditional-format "
              "settings.");
    EXPECT_TRUE(written.empty());
  }
  Workbook wb = rich_workbook();
  XlsxSource big = *wb.xlsx_source;
  big.sheets.resize(2000, big.sheets[0]);
  wb.xlsx_source = Shared<XlsxSource>::make(std::move(big));
  const std::size_t without = [&] {
    Workbook w = wb;
    w.xlsx_source = {};
    return send_ok(w).lines[0].size();
  }();
  std::string written;
  const ByteWriter collect = [&written](std::string_view b) -> std::expected<void, std::string> {
    written.append(b);
    return {};
  };
  // Without the mark, a header too large with the source goes without it.
  auto dropped = detail::send_limited(wb, collect, without, kMaxStreamBytes);
  ASSERT_TRUE(dropped) << dropped.error();
  EXPECT_TRUE(dropped->dropped_source);
  EXPECT_TRUE(written.starts_with(R"({"Header":{"xlsx_source":null,)"));
  // Still too large without it.
  written.clear();
  auto too_big = detail::send_limited(wb, collect, without - 1, kMaxStreamBytes);
  ASSERT_FALSE(too_big);
  EXPECT_EQ(too_big.error(), "Workbook transfer part exceeds its limit");
  // With the mark, the source is never dropped.
  wb.sheets[1].make_mut().has_unmodeled_x14_cf = true;
  written.clear();
  auto kept = detail::send_limited(wb, collect, without, kMaxStreamBytes);
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error(), "Workbook transfer part exceeds its limit");
  EXPECT_TRUE(written.empty());
}

TEST(TransferSend, StreamBudgetIsCheckedBeforeEachRecord) {
  Workbook wb;
  for (int i = 0; i < 300; ++i) wb.sheets[0].make_mut().cells.set(i, 0, Cell(Value::number(i)));
  const Stream out = send_ok(wb);
  std::uint64_t total = 0;
  for (const auto& l : out.lines) total += l.size();
  std::string written;
  const ByteWriter collect = [&written](std::string_view b) -> std::expected<void, std::string> {
    written.append(b);
    return {};
  };
  ASSERT_TRUE(detail::send_limited(wb, collect, kMaxPartBytes, total));
  EXPECT_EQ(written, out.bytes);
  written.clear();
  auto r = detail::send_limited(wb, collect, kMaxPartBytes, total - 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Workbook worker transfer exceeds its memory limit");
  EXPECT_EQ(written, out.bytes.substr(0, out.bytes.size() - std::string_view("\"Done\"\n").size()));
}

TEST(TransferSend, FailuresOfTheWriterAndThePath) {
  Workbook wb;
  int calls = 0;
  auto r = send(wb, [&calls](std::string_view) -> std::expected<void, std::string> {
    if (++calls == 3) return std::unexpected(std::string("Document exceeds its size limit"));
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Document exceeds its size limit");

  wb.source_dir = std::filesystem::path(std::string("/tmp/\xff"));
  std::string written;
  r = send(wb, [&written](std::string_view b) -> std::expected<void, std::string> {
    written.append(b);
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "path contains invalid UTF-8 characters");
  EXPECT_TRUE(written.empty());
}

TEST(TransferSend, BoundedBufferRefusesPastItsLimitWhole) {
  BoundedBuffer b(10);
  EXPECT_TRUE(b.write("12345"));
  EXPECT_TRUE(b.write(""));
  auto over = b.write("123456");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Workbook transfer part exceeds its limit");
  EXPECT_EQ(b.bytes(), "12345");
  EXPECT_TRUE(b.write("12345"));
  EXPECT_TRUE(b.write(""));
  EXPECT_FALSE(b.write("1"));
}

// --- Receiver -------------------------------------------------------------------------------

// A header for a new workbook of `sheets` sheets, as `send` writes it, with `count` cells.
std::string header_line(std::size_t sheets = 1, std::uint64_t count = 0) {
  Workbook wb;
  for (std::size_t i = 1; i < sheets; ++i)
    wb.sheets.push_back(Shared<Sheet>::make("S" + std::to_string(i)));
  std::string line = send_ok(wb).lines[0];
  const std::string tail = R"("count":0}})";
  line.replace(line.size() - tail.size(), tail.size(),
               R"("count":)" + std::to_string(count) + "}}");
  return line;
}

std::string cell_entry(std::uint32_t row, std::uint32_t col) {
  return R"([{"row":)" + std::to_string(row) + R"(,"col":)" + std::to_string(col) +
         R"(},{"value":{"t":"Number","v":1},"formula":null,"style":0},null])";
}

std::string cells_line(std::size_t sheet, std::vector<std::string> entries) {
  std::string line = R"({"Cells":{"sheet":)" + std::to_string(sheet) + R"(,"entries":[)";
  for (std::size_t i = 0; i < entries.size(); ++i) line += (i ? "," : "") + entries[i];
  return line + "]}}";
}

std::string many_cells(std::size_t sheet, std::uint32_t first_row, std::size_t n) {
  std::vector<std::string> e;
  for (std::size_t i = 0; i < n; ++i) e.push_back(cell_entry(first_row + i, 0));
  return cells_line(sheet, e);
}

std::string spill_line(std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  return R"({"Spill":{"sheet":)" + std::to_string(sheet) + R"(,"entries":[[{"row":)" +
         std::to_string(row) + R"(,"col":)" + std::to_string(col) + R"(},{"t":"Number","v":2}]]}})";
}

enum class Out { Accepted, Finished };
struct Step {
  std::string record;
  std::variant<Out, std::string> expect;  // an outcome, or the refusal text
};

void run_steps(const std::vector<Step>& steps, std::string_view name) {
  Receiver r;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto got = r.receive(steps[i].record);
    const auto& want = steps[i].expect;
    if (const auto* text = std::get_if<std::string>(&want)) {
      ASSERT_FALSE(got) << name << " step " << i;
      EXPECT_EQ(got.error(), *text) << name << " step " << i;
    } else {
      ASSERT_TRUE(got) << name << " step " << i << ": " << got.error();
      EXPECT_EQ(got->has_value(), std::get<Out>(want) == Out::Finished) << name << " step " << i;
    }
  }
}

TEST(TransferReceiver, StateTable) {
  const std::string done = R"("Done")";
  const std::string refused_oversized = "Invalid or oversized workbook transfer";
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"header then done", {{header_line(), Out::Accepted}, {done, Out::Finished}}},
      {"done in object form",
       {{header_line(), Out::Accepted}, {R"({"Done":null})", Out::Finished}}},
      {"lone done, then anything",
       {{done, "Missing transfer header"},
        {done, refused_oversized},
        {header_line(), refused_oversized}}},
      {"cells before header", {{many_cells(0, 0, 1), "Missing transfer header or sheet"}}},
      {"spill before header", {{spill_line(0, 0, 0), "Missing transfer header or sheet"}}},
      {"257 entries before header", {{many_cells(0, 0, 257), "Oversized cell chunk"}}},
      {"second header",
       {{header_line(), Out::Accepted}, {header_line(), "Invalid workbook header"}}},
      {"cells and spills in any order",
       {{header_line(2, 3), Out::Accepted},
        {spill_line(1, 0, 0), Out::Accepted},
        {many_cells(1, 0, 2), Out::Accepted},
        {many_cells(0, 0, 1), Out::Accepted},
        {done, Out::Finished},
        {"", refused_oversized}}},
      {"incomplete, then still building",
       {{header_line(1, 2), Out::Accepted},
        {many_cells(0, 0, 1), Out::Accepted},
        {done, "Incomplete workbook transfer"},
        {many_cells(0, 5, 1), Out::Accepted},
        {done, Out::Finished}}},
      {"too many",
       {{header_line(1, 1), Out::Accepted}, {many_cells(0, 0, 2), "Too many transferred cells"}}},
      {"sheet past the last",
       {{header_line(2), Out::Accepted},
        {many_cells(2, 0, 1), "Missing transfer header or sheet"},
        {spill_line(2, 0, 0), "Missing transfer header or sheet"}}},
      {"256 taken, 257 refused",
       {{header_line(1, 600), Out::Accepted},
        {many_cells(0, 0, 256), Out::Accepted},
        {many_cells(0, 1000, 257), "Oversized cell chunk"}}},
      {"empty batches",
       {{header_line(), Out::Accepted},
        {cells_line(0, {}), Out::Accepted},
        {R"({"Spill":{"sheet":0,"entries":[]}})", Out::Accepted},
        {done, Out::Finished}}},
      {"grid edge",
       {{header_line(1, 1), Out::Accepted},
        {cells_line(0, {cell_entry(1048575, 16383)}), Out::Accepted},
        {cells_line(0, {cell_entry(1048576, 0)}), "Invalid or duplicate transferred cell"},
        {cells_line(0, {cell_entry(0, 16384)}), "Invalid or duplicate transferred cell"}}},
      {"duplicate in one batch",
       {{header_line(1, 3), Out::Accepted},
        {cells_line(0, {cell_entry(1, 1), cell_entry(1, 1)}),
         "Invalid or duplicate transferred cell"}}},
      {"spill off the grid",
       {{header_line(), Out::Accepted}, {spill_line(0, 1048576, 0), "Invalid spilled cell"}}},
      {"trailing characters", {{R"("Done" x)", "trailing characters at line 1 column 8"}}},
      {"bare variant names",
       {{R"("Header")", "invalid type: unit variant, expected newtype variant at line 1 column 8"},
        {R"("Cells")", "invalid type: unit variant, expected struct variant at line 1 column 7"},
        {R"("Other")",
         "unknown variant `Other`, expected one of `Header`, `Cells`, `Spill`, `Done` at line 1 "
         "column 7"}}},
  };
  for (const Case& c : cases) run_steps(c.steps, c.name);
}

TEST(TransferReceiver, EntriesBeforeARefusalStayAndBlankOnesAreCountedNotStored) {
  Receiver r;
  ASSERT_TRUE(r.receive(header_line(1, 4)));
  auto dup = r.receive(cells_line(0, {cell_entry(3, 3), cell_entry(3, 3)}));
  ASSERT_FALSE(dup);
  // A blank entry (empty value, no formula, style 0) is counted but removed by the store,
  // so the same position may come again.
  const std::string blank =
      R"([{"row":9,"col":9},{"value":{"t":"Empty"},"formula":null,"style":0},null])";
  Receiver b;
  ASSERT_TRUE(b.receive(header_line(1, 2)));
  ASSERT_TRUE(b.receive(cells_line(0, {blank})));
  ASSERT_TRUE(b.receive(cells_line(0, {cell_entry(9, 9)})));
  auto done = b.receive(R"("Done")");
  ASSERT_TRUE(done && *done) << (done ? "" : done.error());
  EXPECT_EQ((*done)->sheets[0]->cells.len(), 1U);

  Receiver s;
  ASSERT_TRUE(s.receive(header_line(1, 0)));
  ASSERT_TRUE(s.receive(spill_line(0, 2, 2)));
  ASSERT_TRUE(
      s.receive(R"({"Spill":{"sheet":0,"entries":[[{"row":2,"col":2},{"t":"Text","v":"b"}]]}})"));
  auto sd = s.receive(R"("Done")");
  ASSERT_TRUE(sd && *sd);
  EXPECT_EQ((*sd)->sheets[0]->spill_values.at(CellRef{2, 2}), Value::text("b"));
}

TEST(TransferReceiver, NoFormulaTextIsParsedOnReading) {
  Receiver r;
  ASSERT_TRUE(r.receive(header_line(1, 2)));
  const std::string entries =
      R"([{"row":0,"col":0},{"value":{"t":"Number","v":3},"formula":{"text":"1+2"},"style":0},null],)"
      R"([{"row":0,"col":1},{"value":{"t":"Number","v":3},"formula":{"text":"1+2"},"style":0},)"
      R"({"Number":7}])";
  ASSERT_TRUE(r.receive(R"({"Cells":{"sheet":0,"entries":[)" + entries + "]}}"));
  auto done = r.receive(R"("Done")");
  ASSERT_TRUE(done && *done);
  const CellStore& cells = (*done)->sheets[0]->cells;
  EXPECT_FALSE(cells.get(0, 0)->formula()->held_expr());
  ASSERT_TRUE(cells.get(0, 1)->formula()->held_expr());
  EXPECT_EQ(formula::print(*cells.get(0, 1)->formula()->held_expr()), "7");
}

// Replaces `from` (which must occur) in `line` by `to`.
std::string edit(std::string line, std::string_view from, std::string_view to) {
  const auto at = line.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) line.replace(at, from.size(), to);
  return line;
}

std::string edited_header_source(const Workbook& wb) {
  return send_ok(wb).lines[0];
}

// Replaces `from` in the header of `wb` by `to`.
std::string edited_header(const Workbook& wb, std::string_view from, std::string_view to) {
  return edit(edited_header_source(wb), from, to);
}
std::string edited_header(const std::string& header, std::string_view from, std::string_view to) {
  return edit(header, from, to);
}

TEST(TransferReceiver, HeaderRefusals) {
  Workbook two;
  two.sheets.push_back(Shared<Sheet>::make("B"));
  const auto workbook_text = [](std::uint32_t row) {
    Workbook cells;
    cells.sheets[0].make_mut().cells.set(row, 0, Cell(Value::number(1)));
    std::string text;
    EXPECT_TRUE(serialize_compact(cells, [&text](std::string_view s) -> core::JsonResult<void> {
      text.append(s);
      return {};
    }));
    return text;
  };
  const Workbook rich = rich_workbook();
  struct Case {
    std::string name, record, text;
  };
  const std::string one_extra =
      R"({"file_id":0,"preserved":null,"chart_sheet_attrs":{},"spill_ranges":[],"models":[]})";
  const std::vector<Case> cases = {
      {"fewer extras than sheets",
       edited_header(two, "[" + one_extra + "," + one_extra + "]", "[" + one_extra + "]"),
       "Invalid workbook header"},
      {"sheet holding cells",
       R"({"Header":{"workbook":)" + workbook_text(0) + R"(,"sheets":[)" + one_extra +
           R"(],"dxfs":[],"count":0}})",
       "Cells must be transferred in chunks"},
      {"sheet holding off-grid cells",
       R"({"Header":{"workbook":)" + workbook_text(1048576) + R"(,"sheets":[)" + one_extra +
           R"(],"dxfs":[],"count":0}})",
       "Cells must be transferred in chunks"},
      {"unknown model", edited_header(rich, R"("models":[[4,)", R"("models":[[9,)"),
       "Unknown native model"},
      {"dxf style past the last", edited_header(rich, R"("dxfs":[[0,1,)", R"("dxfs":[[1,1,)"),
       "Unknown original differential style"},
      {"dxf element past the last", edited_header(rich, R"("dxfs":[[0,1,)", R"("dxfs":[[0,2,)"),
       "Unknown original differential style"},
      {"pivot dxf sheet",
       edited_header(rich, R"("pivot_dxfs":[[0,0,1,)", R"("pivot_dxfs":[[2,0,1,)"),
       "Unknown original PivotTable differential style"},
      {"pivot dxf report",
       edited_header(rich, R"("pivot_dxfs":[[0,0,1,)", R"("pivot_dxfs":[[0,1,1,)"),
       "Unknown original PivotTable differential style"},
      {"pivot dxf format",
       edited_header(rich, R"("pivot_dxfs":[[0,0,1,)", R"("pivot_dxfs":[[0,0,3,)"),
       "Unknown original PivotTable differential style"},
      {"missing keys name workbook first", R"({"Header":{}})",
       "missing field `workbook` at line 1 column 12"},
      {"short array", R"({"Header":[null]})",
       "invalid length 1, expected struct Header with 8 elements at line 1 column 16"},
  };
  for (const Case& c : cases) {
    Receiver r;
    auto got = r.receive(c.record);
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.text) << c.name;
    // A refused header leaves nothing under construction.
    auto after = r.receive(R"("Done")");
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "Missing transfer header") << c.name;
  }
}

TEST(TransferReceiver, SheetCountLimit) {
  for (std::size_t n : {std::size_t{4096}, std::size_t{4097}}) {
    Receiver r;
    auto got = r.receive(header_line(n));
    EXPECT_EQ(got.has_value(), n <= kMaxSheets) << n;
    if (!got) {
      EXPECT_EQ(got.error(), "Invalid workbook header");
    }
  }
}

TEST(TransferReceiver, HeaderInstallRules) {
  // Later spill pair for the same anchor wins; names scoped past the last sheet are kept;
  // kept model parts go to the first model of the id.
  Workbook wb;
  wb.names.push_back({"far", std::size_t{5}, "1", "", false});
  Model3d model;
  model.id = 4;
  wb.sheets[0].make_mut().models3d = {model, model};
  std::string line = edited_header(
      edited_header_source(wb), R"("models":[[4,[],[]],[4,[],[]]])",
      R"("models":[[4,[{"id":"r","rel_type":"t","target":"x","external":true}],[]]])");
  line = edit(
      line, R"("spill_ranges":[])",
      R"("spill_ranges":[[{"row":0,"col":0},{"start":{"row":0,"col":0},"end":{"row":1,"col":0}}],)"
      R"([{"row":0,"col":0},{"start":{"row":0,"col":0},"end":{"row":2,"col":0}}]])");
  Receiver r;
  ASSERT_TRUE(r.receive(line)) << line;
  auto done = r.receive(R"("Done")");
  ASSERT_TRUE(done && *done);
  const Workbook& got = **done;
  EXPECT_EQ(got.sheets[0]->spill_ranges.at(CellRef{0, 0}), (RangeRef{{0, 0}, {2, 0}}));
  ASSERT_EQ(got.names.size(), 1U);
  EXPECT_EQ(got.names[0].scope, std::optional<std::size_t>(5));
  EXPECT_EQ(got.sheets[0]->models3d[0].kept_rels.size(), 1U);
  EXPECT_TRUE(got.sheets[0]->models3d[1].kept_rels.empty());
}

TEST(TransferReceiver, ByteBudgetsComeBeforeParsing) {
  Receiver r;
  std::string big(kMaxPartBytes + 1, ' ');
  auto over = r.receive(big);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "Invalid or oversized workbook transfer");

  // Exactly 128 MiB is read; eight of them make exactly 1 GiB with the first one.
  Receiver t;
  big.resize(kMaxPartBytes);
  big[0] = 'x';
  for (int i = 0; i < 7; ++i) {
    auto got = t.receive(big);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("expected value")) << got.error();
  }
  big.replace(big.size() - 6, 6, "\"Done\"");
  big[0] = ' ';
  auto eighth = t.receive(big);
  ASSERT_FALSE(eighth);
  EXPECT_EQ(eighth.error(), "Missing transfer header");
  Receiver u;
  big.assign(kMaxPartBytes, 'x');
  for (int i = 0; i < 8; ++i) ASSERT_FALSE(u.receive(big));
  auto past = u.receive("x");
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "Invalid or oversized workbook transfer");
}

// --- Fingerprint ------------------------------------------------------------------------------

std::vector<std::uint8_t> sha(const std::string& bytes) {
  auto d = core::digest(core::DigestKind::Sha256,
                        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return d ? *d : std::vector<std::uint8_t>{};
}

std::expected<std::vector<std::uint8_t>, std::string> fingerprint(const Workbook& wb) {
  auto d = core::Digester::make(core::DigestKind::Sha256);
  if (!d || !d->begin()) return std::unexpected(std::string("no digest"));
  if (auto r = fingerprint_metadata(wb, *d); !r) return std::unexpected(r.error());
  std::vector<std::uint8_t> out(32);
  d->finish(out);
  return out;
}

TEST(TransferFingerprint, DigestsTheWritersRecordsLengthFirst) {
  Workbook wb = rich_workbook();
  wb.xlsx_source = {};
  for (auto& s : wb.sheets) s.make_mut().cells = CellStore{};
  const Stream out = send_ok(wb);
  std::string framed;
  for (const auto& l : out.lines) {
    std::uint64_t n = l.size();
    for (int i = 0; i < 8; ++i, n >>= 8) framed.push_back(static_cast<char>(n & 0xFF));
    framed += l;
  }
  auto got = fingerprint(wb);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, sha(framed));

  Workbook other = wb;
  other.sheets[0].make_mut().spill_values.insert_or_assign(CellRef{9, 9}, Value::number(1));
  EXPECT_NE(*fingerprint(other), *got);
}

TEST(TransferFingerprint, RefusesCellsAndSourceIdentity) {
  const std::string text = "Expected workbook metadata without cells or a source package";
  Workbook with_cells;
  with_cells.sheets[0].make_mut().cells.set(0, 0, Cell(Value::number(1)));
  Workbook with_source;
  with_source.xlsx_source = Shared<XlsxSource>::make();
  for (const Workbook* wb : {&with_cells, &with_source}) {
    auto r = fingerprint(*wb);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), text);
  }
}

}  // namespace
}  // namespace tabrix::model::transfer
