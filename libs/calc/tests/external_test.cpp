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

// --- Adopting the results another program stored -------------------------------------------

// A formula cell holding `stored` as its last result, the way a file from another program
// brings it.
void put_result(model::Workbook& wb, core::CellRef at, std::string_view text, Value stored) {
  model::Sheet* s = wb.sheet_mut(0);
  s->set_cell(at.row, at.col,
              model::Cell(std::move(stored),
                          core::Shared<model::Formula>::make(model::Formula::make(text))));
}

core::Shared<model::CellPicture> picture(std::vector<std::uint8_t> bytes, std::string mime) {
  model::CellPicture p;
  p.data = std::move(bytes);
  p.mime = std::move(mime);
  p.alt = "logo";
  return core::Shared<model::CellPicture>::make(std::move(p));
}

TEST(ExternalImport, StoredTextsBecomeEntriesOnce) {
  model::Workbook wb;
  put_result(wb, {0, 0}, "=TRANSLATE(\"hello\",\"en\",\"de\")", T("hallo"));
  put_result(wb, {1, 0}, "=detectlanguage(\"bonjour\")", T("fr"));
  auto added = external::adopt_native_images(wb);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, 2u);
  ASSERT_EQ(wb.external_data.entries.size(), 2u);
  const model::ExternalEntry& first = wb.external_data.entries[0];
  EXPECT_EQ(first.request, req("TRANSLATE", {T("hello"), T("en"), T("de")}));
  EXPECT_EQ(first.value, T("hallo"));
  EXPECT_FALSE(first.image);
  EXPECT_EQ(first.provider, "Imported Excel cached response; not refreshed");
  EXPECT_EQ(wb.external_data.entries[1].request, req("DETECTLANGUAGE", {T("bonjour")}));
  // The formula now shows its stored result instead of #BLOCKED!.
  EXPECT_EQ(eval_in(wb, "=TRANSLATE(\"hello\",\"en\",\"de\")"), T("hallo"));

  // A second import finds every request cached and changes nothing.
  const model::ExternalData before = wb.external_data;
  added = external::adopt_native_images(wb);
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, 0u);
  EXPECT_EQ(wb.external_data, before);
}

TEST(ExternalImport, OnlyCellsWithOneRequestAndATextResult) {
  struct Case {
    const char* why;
    std::string formula;
    Value stored;
  };
  const Case cases[] = {
      {"two requests from one cell", "=WEBSERVICE({\"https://a\",\"https://b\"})", T("x")},
      {"a number is no cached response", "=WEBSERVICE(\"https://a\")", N(4)},
      {"the top of the formula is no call", "=WEBSERVICE(\"https://a\")&\"\"", T("x")},
      {"stock prices are never taken", "=STOCKHISTORY(\"MSFT\",45000)", T("x")},
      {"an image without a picture", "=IMAGE(\"https://i/p.png\")", T("x")},
      {"not an external function", "=UPPER(\"a\")", T("A")},
  };
  for (const Case& c : cases) {
    model::Workbook wb;
    put_result(wb, {0, 0}, c.formula, c.stored);
    auto added = external::adopt_native_images(wb);
    ASSERT_TRUE(added) << c.why << ": " << added.error();
    EXPECT_EQ(*added, 0u) << c.why;
    EXPECT_TRUE(wb.external_data.entries.empty()) << c.why;
  }

  // An error detail marks a result as this program's own: nothing to adopt.
  model::Workbook own;
  put_result(own, {0, 0}, "=IMAGE(\"https://i/a.png\")", Value::error(CellError::Value));
  model::Cell cell = *own.sheet(0)->cells.get(0, 0);
  model::RichError detail;
  detail.error = CellError::Value;
  detail.formula = cell.formula()->text();
  cell.set_rich_error(core::Shared<model::RichError>::make(detail));
  own.sheet_mut(0)->set_cell(0, 0, std::move(cell));
  own.sheet_mut(0)->cell_pictures.insert_or_assign(core::CellRef{0, 0}, picture({1}, "image/png"));
  ASSERT_TRUE(own.sheet(0)->cells.get(0, 0)->held_rich_error());
  EXPECT_EQ(external::adopt_native_images(own), 0u);
}

TEST(ExternalImport, PicturesOfImageCells) {
  model::Workbook wb;
  put_result(wb, {0, 0}, "=IMAGE(\"https://i/a.png\",\"a\",3,40,60)", T("x"));
  put_result(wb, {1, 0}, "=IMAGE(\"https://i/b.png\")", Value());
  put_result(wb, {2, 0}, "=IMAGE(\"https://i/c.png\")", Value());
  model::Sheet* s = wb.sheet_mut(0);
  const auto a = picture({1, 2, 3}, "image/png");
  s->cell_pictures.insert_or_assign(core::CellRef{0, 0}, a);
  s->cell_pictures.insert_or_assign(core::CellRef{1, 0}, picture({4, 5}, "image/png"));
  // C's picture is already cached under another request: not taken a second time.
  s->cell_pictures.insert_or_assign(core::CellRef{2, 0}, picture({9}, "image/jpeg"));
  model::ExternalImage held{picture({9}, "image/jpeg"), {}};
  ASSERT_TRUE(
      wb.external_data.put({req("IMAGE", {T("https://i/old.jpg"), T(""), N(0), Value(), Value()}),
                            Value::error(CellError::Value), held, "fetched"}));

  auto added = external::adopt_native_images(wb);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, 2u);
  ASSERT_EQ(wb.external_data.entries.size(), 3u);
  const model::ExternalEntry& e = wb.external_data.entries[1];
  EXPECT_EQ(e.request, req("IMAGE", {T("https://i/a.png"), T("a"), N(3), N(40), N(60)}));
  EXPECT_EQ(e.value, Value::error(CellError::Value));
  EXPECT_EQ(e.provider, "Imported Excel IMAGE cached result; not refreshed");
  ASSERT_TRUE(e.image && e.image->picture);
  const model::ImageOptions custom{3, 40, 60};
  EXPECT_EQ(e.image->options, custom);
  EXPECT_EQ(e.image->picture->options, custom);
  EXPECT_EQ(e.image->picture->data, a->data);
  // The cache holds a picture of its own: the sheet's keeps its options.
  EXPECT_FALSE(e.image->picture.same(a));
  EXPECT_EQ(wb.sheet(0)->cell_pictures.find(core::CellRef{0, 0})->second->options,
            model::ImageOptions{});
  EXPECT_EQ(wb.external_data.entries[2].request.arguments.at(0), T("https://i/b.png"));
}

TEST(ExternalImport, ARefusalLeavesTheCacheAsItWas) {
  // The cache takes 1,024 entries: with 1,023 held, the second of two new ones is refused,
  // and the first must not stay behind.
  model::Workbook wb;
  for (int i = 0; i < 1023; ++i)
    ASSERT_TRUE(wb.external_data.put(
        {req("WEBSERVICE", {T("https://old/" + std::to_string(i))}), T("x"), std::nullopt, "p"}));
  put_result(wb, {0, 0}, "=WEBSERVICE(\"https://new/1\")", T("a"));
  put_result(wb, {1, 0}, "=WEBSERVICE(\"https://new/2\")", T("b"));
  const model::ExternalData before = wb.external_data;
  auto added = external::adopt_native_images(wb);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "External cache or default language exceeds its limits");
  EXPECT_EQ(wb.external_data, before);

  // A message of the scan is passed on the same way.
  model::Workbook busy;
  for (std::uint32_t r = 0; r < 300; ++r)
    put_result(busy, {r, 0}, "=WEBSERVICE(\"https://a/" + std::to_string(r) + "\")", T("a"));
  EXPECT_EQ(external::adopt_native_images(busy),
            std::unexpected(std::string(external::kTooManyRequests)));
  EXPECT_TRUE(busy.external_data.entries.empty());
}

}  // namespace
}  // namespace tabrix::calc
