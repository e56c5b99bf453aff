// External-data functions answer from the workbook's cache and never fetch: canonical
// requests, cached answers and #BLOCKED!, arrays of requests, and the scan that lists the
// requests of a workbook's formulas for a later fetch. Canonical lists are written out by
// hand from the rules of each function.

#include "tabrix/calc/external.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tabrix/calc/eval.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"
#include "workbook_host.hpp"

namespace tabrix::calc {
namespace {

using core::CellError;
using model::ExternalRequest;
using testing::WorkbookHost;

Value N(double x) {
  return Value::number(x);
}
Value T(std::string_view s) {
  return Value::text(s);
}

Value eval_in(const model::Workbook& wb, std::string_view text) {
  WorkbookHost host(wb);
  auto parsed = formula::parse_top(text);
  EXPECT_TRUE(parsed) << text;
  if (!parsed) return Value();
  Evaluator ev(host, 0, 0, 0);
  return ev.value_root(*parsed);
}

std::expected<ExternalRequest, CellError> norm(std::string_view name, std::vector<Value> args,
                                               core::DateSystem system = core::DateSystem::D1900) {
  return external::normalize(name, args, "en", system);
}

ExternalRequest req(std::string_view name, std::vector<Value> args) {
  return ExternalRequest{std::string(name), std::move(args)};
}

TEST(ExternalRequests, CanonicalForms) {
  const std::string url2048 = "http://" + std::string(2041, 'a');
  struct Case {
    const char* why;
    std::string_view name;
    std::vector<Value> args;
    std::expected<ExternalRequest, CellError> expected;
  };
  const Case cases[] = {
      {"an url of 2,048 characters", "WEBSERVICE", {T(url2048)}, req("WEBSERVICE", {T(url2048)})},
      {"one more", "WEBSERVICE", {T(url2048 + "a")}, std::unexpected(CellError::Value)},
      {"upper-case scheme", "WEBSERVICE", {T("HTTP://x")}, std::unexpected(CellError::Value)},
      {"not text", "WEBSERVICE", {N(1)}, std::unexpected(CellError::Value)},
      {"an error argument",
       "WEBSERVICE",
       {Value::error(CellError::Div0)},
       std::unexpected(CellError::Div0)},
      {"IMAGE fills sizing 0",
       "IMAGE",
       {T("https://i"), T("alt")},
       req("IMAGE", {T("https://i"), T("alt"), N(0), Value(), Value()})},
      {"IMAGE sizing 0 given",
       "IMAGE",
       {T("https://i"), T("alt"), N(0)},
       req("IMAGE", {T("https://i"), T("alt"), N(0), Value(), Value()})},
      {"IMAGE over http", "IMAGE", {T("http://i")}, std::unexpected(CellError::Value)},
      {"custom size without sides",
       "IMAGE",
       {T("https://i"), Value(), N(3)},
       std::unexpected(CellError::Value)},
      {"custom size of 0",
       "IMAGE",
       {T("https://i"), Value(), N(3), N(0)},
       std::unexpected(CellError::Value)},
      {"a side without custom size",
       "IMAGE",
       {T("https://i"), Value(), N(1), N(100)},
       std::unexpected(CellError::Value)},
      {"a side too large",
       "IMAGE",
       {T("https://i"), Value(), N(3), N(32769)},
       std::unexpected(CellError::Value)},
      {"sizing 4", "IMAGE", {T("https://i"), Value(), N(4)}, std::unexpected(CellError::Value)},
      {"custom height, text 1 as width",
       "IMAGE",
       {T("https://i"), Value(), N(3), N(10), T("1")},
       req("IMAGE", {T("https://i"), T(""), N(3), N(10), N(1)})},
      {"TRANSLATE to the default language",
       "TRANSLATE",
       {T("hallo")},
       req("TRANSLATE", {T("hallo"), T(""), T("en")})},
      {"languages lower-cased",
       "TRANSLATE",
       {T("hallo"), T("EN"), T("De")},
       req("TRANSLATE", {T("hallo"), T("en"), T("de")})},
      {"a one-letter language",
       "TRANSLATE",
       {T("x"), T("en"), T("d")},
       std::unexpected(CellError::Value)},
      {"a language with --",
       "TRANSLATE",
       {T("x"), T("en"), T("de--ch")},
       std::unexpected(CellError::Value)},
      {"STOCKHISTORY defaults",
       "STOCKHISTORY",
       {T(" msft "), N(45000)},
       req("STOCKHISTORY", {T(" MSFT "), N(45000), N(45000), N(0), N(1), N(0), N(1), T("1900")})},
      {"a date text, time dropped, 1904",
       "STOCKHISTORY",
       {T("x"), T("2024-01-02 12:00"), N(45000)},
       req("STOCKHISTORY", {T("X"), N(45293 - 1462), N(45000), N(0), N(1), N(0), N(1), T("1904")})},
      {"properties listed",
       "STOCKHISTORY",
       {T("x"), N(1), N(2), N(1), N(0), N(3), T("5")},
       req("STOCKHISTORY", {T("X"), N(1), N(2), N(1), N(0), N(3), N(5), T("1900")})},
      {"a blank stock", "STOCKHISTORY", {T("   "), N(1)}, std::unexpected(CellError::Value)},
      {"129 bytes",
       "STOCKHISTORY",
       {T(std::string(129, 'a')), N(1)},
       std::unexpected(CellError::Value)},
      {"end before start", "STOCKHISTORY", {T("x"), N(5), N(4)}, std::unexpected(CellError::Value)},
      {"interval 3", "STOCKHISTORY", {T("x"), N(5), N(6), N(3)}, std::unexpected(CellError::Value)},
      {"headers 1.5",
       "STOCKHISTORY",
       {T("x"), N(5), N(6), N(0), N(1.5)},
       std::unexpected(CellError::Value)},
      {"no calendar date", "STOCKHISTORY", {T("x"), N(-1)}, std::unexpected(CellError::Num)},
      {"too many arguments",
       "WEBSERVICE",
       {T("http://a"), T("b")},
       std::unexpected(CellError::Value)},
  };
  for (const Case& c : cases) {
    // The 1904 case is the one whose start is a date text.
    const bool d1904 = std::string_view(c.why).find("1904") != std::string_view::npos;
    EXPECT_EQ(norm(c.name, c.args, d1904 ? core::DateSystem::D1904 : core::DateSystem::D1900),
              c.expected)
        << c.why;
  }
  EXPECT_EQ(norm("NOPE", {T("x")}), std::unexpected(CellError::Name));
}

TEST(ExternalRequests, AnswerFromTheCacheOrBlocked) {
  model::Workbook wb;
  EXPECT_EQ(eval_in(wb, "=WEBSERVICE(\"https://a\")"), Value::error(CellError::Blocked));
  ASSERT_TRUE(wb.external_data.put({req("WEBSERVICE", {T("https://a")}), T("answer"), {}, "test"}));
  EXPECT_EQ(eval_in(wb, "=WEBSERVICE(\"https://a\")"), T("answer"));
  EXPECT_EQ(eval_in(wb, "=TRANSLATE(\"hallo\",,\"EN\")"), Value::error(CellError::Blocked));
  // A 2x2 range of urls gives a 2x2 array of answers; 300 cells are refused.
  const Value grid = eval_in(wb, "=WEBSERVICE({\"https://a\",\"https://b\";\"https://a\",1})");
  ASSERT_TRUE(grid.is_array());
  EXPECT_EQ(grid.as_array().at(0, 0), T("answer"));
  EXPECT_EQ(grid.as_array().at(0, 1), Value::error(CellError::Blocked));
  EXPECT_EQ(grid.as_array().at(1, 1), Value::error(CellError::Value));
  EXPECT_EQ(eval_in(wb, "=WEBSERVICE(\"https://a\"&SEQUENCE(300))"),
            Value::error(CellError::Value));
  EXPECT_EQ(eval_in(wb, "=IMAGE({\"https://a\",\"https://b\"})"), Value::error(CellError::Value));
}

TEST(ExternalRequests, OnlyTheFirst1024EntriesAreSearched) {
  model::Workbook wb;
  for (int i = 0; i <= 1024; ++i)
    wb.external_data.entries.push_back(
        {req("WEBSERVICE", {T("https://" + std::to_string(i))}), N(i), {}, "test"});
  EXPECT_EQ(eval_in(wb, "=WEBSERVICE(\"https://1023\")"), N(1023));
  EXPECT_EQ(eval_in(wb, "=WEBSERVICE(\"https://1024\")"), Value::error(CellError::Blocked));
}

model::Workbook with_formulas(const std::vector<std::pair<core::CellRef, std::string>>& cells) {
  model::Workbook wb;
  model::Sheet* s = wb.sheet_mut(0);
  for (const auto& [at, text] : cells) {
    if (text.starts_with('=')) {
      s->set_cell(
          at.row, at.col,
          model::Cell(Value(), core::Shared<model::Formula>::make(model::Formula::make(text))));
    } else {
      s->set_cell(at.row, at.col, model::Cell(T(text)));
    }
  }
  return wb;
}

TEST(ExternalScan, ListsTheRequestsOfStoredValues) {
  // A1 holds a formula whose stored value is empty: the scan reads it, not a new result.
  model::Workbook wb =
      with_formulas({{{0, 0}, "=\"https://x\""},
                     {{0, 1}, "=WEBSERVICE(\"https://a\"&A1)"},
                     {{1, 0}, "=IF(RAND()<0.6,WEBSERVICE(\"https://r\"),1)"},
                     {{1, 1}, "=WEBSERVICE(\"https://a\")+WEBSERVICE(\"https://a\")"},
                     {{2, 0}, "=1+1"}});
  auto uses = external::scan_requests(wb, {}, external::ScanMode::Inspect);
  ASSERT_TRUE(uses);
  ASSERT_EQ(uses->size(), 3u);
  EXPECT_EQ((*uses)[0].request, req("WEBSERVICE", {T("https://a")}));
  EXPECT_EQ(std::pair((*uses)[0].row, (*uses)[0].col), std::pair(0u, 1u));
  EXPECT_EQ((*uses)[1].request, req("WEBSERVICE", {T("https://r")}));
  EXPECT_EQ((*uses)[2].request, req("WEBSERVICE", {T("https://a")}));
  // A filter keeps the scan to its rectangle.
  external::ScanFilter only_b;
  only_b.on = true;
  only_b.range = {{0, 1}, {9, 1}};
  uses = external::scan_requests(wb, only_b, external::ScanMode::Inspect);
  ASSERT_TRUE(uses);
  EXPECT_EQ(uses->size(), 2u);
}

TEST(ExternalScan, RefusesTooManyFormulasOrRequests) {
  std::vector<std::pair<core::CellRef, std::string>> cells;
  for (std::uint32_t r = 0; r < 300; ++r) cells.push_back({{r, 0}, "=WEBSERVICE(\"https://a\")"});
  auto wb = with_formulas(cells);
  EXPECT_EQ(external::scan_requests(wb, {}, external::ScanMode::Inspect),
            std::unexpected(std::string(external::kTooManyRequests)));
  cells.clear();
  for (std::uint32_t r = 0; r < 10'001; ++r) cells.push_back({{r, 0}, "=1"});
  wb = with_formulas(cells);
  EXPECT_EQ(external::scan_requests(wb, {}, external::ScanMode::Inspect),
            std::unexpected(std::string(external::kTooManyFormulas)));
  external::ScanFilter some;
  some.on = true;
  some.range = {{0, 0}, {9'999, 0}};
  EXPECT_TRUE(external::scan_requests(wb, some, external::ScanMode::Inspect));
}

}  // namespace
}  // namespace tabrix::calc
