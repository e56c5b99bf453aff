#include "tabrix/engine/sample.hpp"

#include <fmt/format.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine::sample {
namespace {

using Json = nlohmann::json;

std::atomic<WarnSink> g_sink{nullptr};

struct Entry {
  std::string_view name;
  std::string_view sheet;
  std::string_view title;
};
constexpr Entry kCatalogue[] = {
    {"sales", "Sales", "Quarterly Sales Dashboard"},
    {"budget", "Budget", "Household Budget"},
    {"grades", "Grades", "Gradebook"},
};

const Entry* find(std::string_view name) {
  for (const Entry& e : kCatalogue)
    if (e.name == name) return &e;
  return nullptr;
}

// A list of rows, each a list of values: the parameter form of "range.setValues".
// Built element by element: a braced list of pairs would otherwise read as an object.
Json rows(std::initializer_list<std::initializer_list<Json>> list) {
  Json out = Json::array();
  for (const auto& row : list) {
    Json line = Json::array();
    for (const Json& v : row) line.push_back(v);
    out.push_back(std::move(line));
  }
  return out;
}

Json one_text(std::string_view text) {
  return Json::array({Json::array({std::string(text)})});
}

// Every step runs, whatever the ones before it gave.
struct Steps {
  Session& session;
  bool ok = true;
  void operator()(std::string_view id, Json params) {
    ok = run(session, id, std::move(params)) && ok;
  }
};

constexpr std::string_view kDollar = R"("$"#,##0)";

void pie_series(Session& session) {
  if (session.active >= session.docs.size()) return;
  DocState& doc = session.docs[session.active];
  model::Workbook& wb = doc.workbook_mut();
  if (wb.sheets.empty()) return;
  model::Sheet& sheet = wb.sheets[0].make_mut();
  if (sheet.charts.empty()) return;
  model::Chart& chart = sheet.charts.back();
  Json record = Json::parse(chart.json, nullptr, false);
  if (!record.is_object()) return;
  record["series"] = Json::array({Json{{"values", "Sales!$G$5:$G$10"},
                                       {"name", "Sales!$G$4"},
                                       {"categories", "Sales!$B$5:$B$10"},
                                       {"bubble_sizes", nullptr},
                                       {"trendlines", Json::array()},
                                       {"error_bars", Json::array()},
                                       {"formatting_index", 0},
                                       {"color", nullptr},
                                       {"secondary", false},
                                       {"smooth", false},
                                       {"quartiles", false},
                                       {"line_visible", nullptr},
                                       {"marker_visible", nullptr},
                                       {"category_aggregation", nullptr},
                                       {"kind", nullptr}}});
  chart.json = record.dump();
}

}  // namespace

void set_warn_sink(WarnSink sink) noexcept {
  g_sink.store(sink);
}

std::string_view title(std::string_view name) {
  const Entry* e = find(name);
  return e ? e->title : std::string_view("Sample");
}

bool run(Session& session, std::string_view id, Json params) {
  Result r = session.execute_input(id, std::move(params));
  if (r) return true;
  if (WarnSink sink = g_sink.load())
    sink(kLogTarget, fmt::format("sample: {} failed: {}", id, r.error().text()));
  return false;
}

bool sales(Session& session) {
  Steps step{session};
  step("range.setValues",
       {{"range", "B4"},
        {"values", rows({{"Region", "Q1", "Q2", "Q3", "Q4", "Total", "Growth", "Trend"},
                         {"North", 48200u, 51340u, 56010u, 61870u},
                         {"South", 39150u, 37980u, 42400u, 45120u},
                         {"East", 55300u, 58910u, 57230u, 63480u},
                         {"West", 61020u, 64400u, 70150u, 76390u},
                         {"Central", 28740u, 31260u, 33980u, 36510u},
                         {"Online", 72410u, 81630u, 95220u, 112840u}})}});
  step("range.setValues", {{"range", "B2"}, {"values", one_text("Quarterly Sales Dashboard")}});
  step("home.cellStyle", {{"range", "B2"}, {"name", "Title"}});
  step("range.setValues",
       {{"range", "B3"}, {"values", one_text("Fiscal year 2026 \u00B7 all figures in USD")}});
  step("home.cellStyle", {{"range", "B3"}, {"name", "Explanatory Text"}});
  for (int r = 5; r <= 10; ++r) {
    step("cell.set",
         {{"cell", fmt::format("G{}", r)}, {"input", fmt::format("=SUM(C{0}:F{0})", r)}});
    step("cell.set", {{"cell", fmt::format("H{}", r)}, {"input", fmt::format("=F{0}/C{0}-1", r)}});
    step("insert.sparkline", {{"range", fmt::format("C{0}:F{0}", r)},
                              {"location", fmt::format("I{}", r)},
                              {"type", "line"},
                              {"markers", true}});
  }
  step("insert.table", {{"range", "B4:I10"}, {"style", "TableStyleMedium2"}, {"name", "Sales"}});
  step("table.totalRow", {{"table", "Sales"}, {"on", true}});
  for (const char* column : {"Q1", "Q2", "Q3", "Q4", "Total"})
    step("table.totalFunction", {{"table", "Sales"}, {"column", column}, {"function", "sum"}});
  step("table.totalFunction", {{"table", "Sales"}, {"column", "Growth"}, {"function", "average"}});
  step("table.totalFunction", {{"table", "Sales"}, {"column", "Trend"}, {"function", "none"}});
  step("home.numberFormat", {{"range", "C5:G11"}, {"code", kDollar}});
  step("home.numberFormat", {{"range", "H5:H11"}, {"code", "0.0%"}});
  step("home.conditionalFormat",
       {{"range", "G5:G10"}, {"rule", {{"type", "dataBar"}, {"color", "#5B9BD5"}}}});
  step("home.conditionalFormat",
       {{"range", "H5:H10"}, {"rule", {{"type", "iconSet"}, {"set", "3Arrows"}}}});
  step("home.columnWidth", {{"cols", "A:A"}, {"width", 20u}});
  step("home.columnWidth", {{"cols", "B:B"}, {"width", 132u}});
  step("home.columnWidth", {{"cols", "C:G"}, {"width", 84u}});
  step("home.columnWidth", {{"cols", "H:I"}, {"width", 76u}});
  step("selection.set", {{"range", "B4:F10"}});
  step("insert.chart", {{"type", "column"},
                        {"title", "Revenue by Region"},
                        {"at", "K3"},
                        {"width", 460u},
                        {"height", 270u}});
  step("selection.set", {{"range", "B4:B10"}});
  step("insert.chart", {{"range", "B4:B10"},
                        {"type", "pie"},
                        {"title", "Share of Annual Total"},
                        {"at", "K19"},
                        {"width", 460u},
                        {"height", 260u}});
  pie_series(session);
  step("range.setValues",
       {{"range", "B14"},
        {"values",
         rows({{"Best region"}, {"Average quarter"}, {"Online share"}, {"Year-over-year"}})}});
  step("cell.set", {{"cell", "C14"},
                    {"input", "=INDEX(Sales[Region],MATCH(MAX(Sales[Total]),Sales[Total],0))"}});
  step("cell.set", {{"cell", "C15"}, {"input", "=AVERAGE(C5:F10)"}});
  step("cell.set", {{"cell", "C16"}, {"input", "=G10/SUM(G5:G10)"}});
  step("cell.set", {{"cell", "C17"}, {"input", "=SUM(F5:F10)/SUM(C5:C10)-1"}});
  step("home.numberFormat", {{"range", "C15"}, {"code", kDollar}});
  step("home.numberFormat", {{"range", "C16:C17"}, {"code", "0.0%"}});
  step("home.bold", {{"range", "B14:B17"}, {"on", true}});
  step("home.borders", {{"range", "B14:C17"}, {"preset", "outside"}});
  step("home.fillColor", {{"range", "B14:C17"}, {"color", "#F2F7FC"}});
  step("review.newNote", {{"cell", "H4"}, {"text", "Q4 vs Q1 growth for each region."}});
  step("selection.set", {{"cell", "B2"}});
  return step.ok;
}

bool budget(Session& session) {
  Steps step{session};
  step("range.setValues",
       {{"range", "B2"}, {"values", one_text("Monthly Budget \u2014 October 2026")}});
  step("home.cellStyle", {{"range", "B2"}, {"name", "Title"}});
  step("range.setValues",
       {{"range", "B4"},
        {"values", rows({{"Category", "Budget", "Actual", "Difference", "% Used"},
                         {"Rent", 1850u, 1850u},
                         {"Groceries", 620u, 684.35},
                         {"Utilities", 240u, 212.8},
                         {"Transport", 180u, 203.5},
                         {"Internet & phone", 95u, 95u},
                         {"Insurance", 210u, 210u},
                         {"Dining out", 200u, 265.9},
                         {"Entertainment", 120u, 88.25},
                         {"Savings", 600u, 600u},
                         {"Art supplies", 150u, 172.4}})}});
  for (int r = 5; r <= 14; ++r) {
    step("cell.set", {{"cell", fmt::format("E{}", r)}, {"input", fmt::format("=C{0}-D{0}", r)}});
    step("cell.set", {{"cell", fmt::format("F{}", r)}, {"input", fmt::format("=D{0}/C{0}", r)}});
  }
  step("range.setValues", {{"range", "B15"}, {"values", one_text("Total")}});
  for (const char* c : {"C", "D", "E"})
    step("cell.set",
         {{"cell", fmt::format("{}15", c)}, {"input", fmt::format("=SUM({0}5:{0}14)", c)}});
  step("cell.set", {{"cell", "F15"}, {"input", "=D15/C15"}});
  step("home.cellStyle", {{"range", "B4:F4"}, {"name", "Heading 3"}});
  step("home.cellStyle", {{"range", "B15:F15"}, {"name", "Total"}});
  step("home.numberFormat", {{"range", "C5:E15"}, {"format", "Accounting"}});
  step("home.numberFormat", {{"range", "F5:F15"}, {"code", "0%"}});
  step("home.conditionalFormat", {{"range", "E5:E14"},
                                  {"rule",
                                   {{"type", "cellIs"},
                                    {"operator", "less"},
                                    {"value", 0u},
                                    {"preset", "lightRedFillDarkRedText"}}}});
  step("home.conditionalFormat",
       {{"range", "F5:F14"},
        {"rule", {{"type", "colorScale"}, {"colors", {"#63BE7B", "#FFEB84", "#F8696B"}}}}});
  step("home.columnWidth", {{"cols", "B:B"}, {"width", 130u}});
  step("home.columnWidth", {{"cols", "C:E"}, {"width", 90u}});
  step("selection.set", {{"range", "B4:D14"}});
  step("insert.chart", {{"type", "bar"},
                        {"title", "Budget vs Actual"},
                        {"at", "H3"},
                        {"width", 440u},
                        {"height", 300u}});
  step("view.freezePanes", {{"cell", "A5"}});
  step("selection.set", {{"cell", "B2"}});
  return step.ok;
}

bool grades(Session& session) {
  Steps step{session};
  step("range.setValues",
       {{"range", "A1"},
        {"values", rows({{"Student", "Essay", "Midterm", "Project", "Final", "Average", "Grade"},
                         {"Ada Lindqvist", 92u, 88u, 95u, 91u},
                         {"Bruno Costa", 78u, 82u, 74u, 80u},
                         {"Chiara Rossi", 85u, 91u, 89u, 94u},
                         {"Dmitri Volkov", 67u, 72u, 80u, 70u},
                         {"Elena Marsh", 98u, 95u, 97u, 99u},
                         {"Farid Haddad", 74u, 69u, 71u, 77u},
                         {"Greta Holm", 88u, 84u, 90u, 86u},
                         {"Hiro Tanaka", 59u, 64u, 70u, 62u}})}});
  for (int r = 2; r <= 9; ++r) {
    step("cell.set",
         {{"cell", fmt::format("F{}", r)}, {"input", fmt::format("=AVERAGE(B{0}:E{0})", r)}});
    step("cell.set",
         {{"cell", fmt::format("G{}", r)},
          {"input",
           fmt::format(R"(=IFS(F{0}>=90,"A",F{0}>=80,"B",F{0}>=70,"C",F{0}>=60,"D",TRUE,"F"))",
                       r)}});
  }
  step("home.numberFormat", {{"range", "F2:F9"}, {"code", "0.0"}});
  step("insert.table", {{"range", "A1:G9"}, {"style", "TableStyleLight9"}, {"name", "Grades"}});
  step("home.columnWidth", {{"cols", "A:A"}, {"width", 120u}});
  step("home.conditionalFormat", {{"range", "G2:G9"},
                                  {"rule",
                                   {{"type", "cellIs"},
                                    {"operator", "equal"},
                                    {"value", "A"},
                                    {"preset", "greenFillDarkGreenText"}}}});
  step("home.conditionalFormat",
       {{"range", "F2:F9"}, {"rule", {{"type", "dataBar"}, {"color", "#63BE7B"}}}});
  return step.ok;
}

std::optional<model::Workbook> build(std::string_view name) {
  Session session;
  model::Workbook wb;
  const Entry* entry = find(name);
  if (!entry) return std::nullopt;
  wb.sheets[0].make_mut().name = std::string(entry->sheet);
  session.add_document(
      DocState::new_with_trust(std::move(wb), std::nullopt, std::string(entry->title), false));
  bool ok = false;
  if (entry->name == "sales") ok = sales(session);
  if (entry->name == "budget") ok = budget(session);
  if (entry->name == "grades") ok = grades(session);
  if (!ok) return std::nullopt;
  const DocState* doc = session.active_doc();
  if (!doc) return std::nullopt;
  model::Workbook out = *doc->workbook;
  out.active_sheet = 0;
  if (!out.sheets.empty()) out.sheets[0].make_mut().view_active = core::CellRef{0, 0};
  return out;
}

}  // namespace tabrix::engine::sample
