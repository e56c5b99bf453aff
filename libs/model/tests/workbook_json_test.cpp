#include "tabrix/model/workbook_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tabrix/model/protection.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_json.hpp"

namespace tabrix::model {
namespace {

using core::Shared;
using core::Value;

std::string compact(const Workbook& wb) {
  std::string out;
  auto r = serialize_compact(wb, [&out](std::string_view s) -> core::JsonResult<void> {
    out.append(s);
    return {};
  });
  EXPECT_TRUE(r) << r.error();
  return out;
}

// The top-level keys of a JSON object, in text order.
std::vector<std::string> top_keys(std::string_view text) {
  std::vector<std::string> keys;
  auto r = read_record_text(text, [&keys](JsonIn& in) -> JsonResult<void> {
    if (auto b = in.begin_object(); !b) return b;
    for (;;) {
      auto k = in.next_key();
      if (!k) return std::unexpected(k.error());
      if (!*k) return {};
      keys.emplace_back(**k);
      if (auto s = in.skip_value(); !s) return s;
    }
  });
  EXPECT_TRUE(r) << r.error();
  return keys;
}

// The eleven keys without default, from a new workbook, as "key":value members.
std::string required_members() {
  const Workbook wb;
  return R"("sheets":[)" + core::to_json_text(*wb.sheets[0]) + R"(],"names":[],"styles":)" +
         core::to_json_text(wb.styles) + R"(,"theme":)" + core::to_json_text(wb.theme) +
         R"(,"date_system":"D1900","calc":)" + core::to_json_text(wb.calc) +
         R"(,"active_sheet":0,"props":)" + core::to_json_text(wb.props) +
         R"(,"protected_structure":false,"custom_lists":[],"cell_styles":[])";
}

Workbook read_ok(std::string_view text) {
  auto r = read_workbook_json(text);
  EXPECT_TRUE(r) << r.error();
  return r ? std::move(r->workbook) : Workbook();
}

std::string read_error(std::string_view text) {
  auto r = read_workbook_json(text);
  EXPECT_FALSE(r) << text.substr(0, 200);
  return r ? std::string() : r.error();
}

TEST(WorkbookJsonWrite, NewWorkbookWritesSixteenKeysInOrder) {
  const std::string text = compact(Workbook());
  EXPECT_TRUE(text.starts_with(R"({"data_model":{)"));
  EXPECT_EQ(top_keys(text),
            (std::vector<std::string>{"data_model", "external_data", "queries", "sheets", "names",
                                      "styles", "theme", "date_system", "calc", "active_sheet",
                                      "props", "protected_structure", "custom_lists", "cell_styles",
                                      "report_styles", "vba_project"}));
  EXPECT_NE(text.find(R"("date_system":"D1900")"), std::string::npos);
  EXPECT_TRUE(text.ends_with(R"("vba_project":null})"));
  EXPECT_EQ(compact(Workbook()), text) << "the same workbook gives the same bytes";
}

TEST(WorkbookJsonWrite, ConditionalKeysAndNestedForms) {
  Workbook wb;
  wb.show_objects = ShowObjects::Placeholders;
  wb.phonetics.push_back(PhoneticString{"東京", {PhoneticRun{0, 2, "とうきょう"}}, std::nullopt});
  wb.phonetics.push_back(PhoneticString{"x", {}, PhoneticProps{3, std::nullopt, std::nullopt}});
  wb.names.push_back(DefinedName{"Rate", std::nullopt, "0.05", "", false});
  wb.csv_delimiter = ';';
  wb.vba_code_name = "ThisWorkbook";
  const std::string text = compact(wb);
  const auto keys = top_keys(text);
  const std::vector<std::string> want = {"data_model",
                                         "external_data",
                                         "queries",
                                         "sheets",
                                         "names",
                                         "styles",
                                         "theme",
                                         "date_system",
                                         "calc",
                                         "show_objects",
                                         "active_sheet",
                                         "props",
                                         "protected_structure",
                                         "custom_lists",
                                         "cell_styles",
                                         "phonetics",
                                         "report_styles",
                                         "vba_project",
                                         "vba_code_name",
                                         "csv_delimiter"};
  EXPECT_EQ(keys, want);
  for (const char* piece : {
           R"("show_objects":"Placeholders")",
           R"({"name":"Rate","scope":null,"formula":"0.05","comment":"","hidden":false})",
           R"({"text":"東京","runs":[{"start":0,"end":2,"text":"とうきょう"}]})",
           R"("props":{"font_id":3})",
           R"("csv_delimiter":59)",
           R"("calc":{"mode":"Automatic","iterative":false,"max_iterations":100,)"
           R"("max_change":0.001,"precision_as_displayed":false})",
       })
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

TEST(WorkbookJsonWrite, CompactAndIndentedDifferOnlyInWhiteSpace) {
  Workbook wb;
  wb.sheets.push_back(Shared<Sheet>::make("Two words"));
  wb.sheet_mut(1)->set_value(70, 2, Value::text("a \"b\"\n c"));
  wb.sheet_mut(0)->set_value(0, 0, Value::number(-0.5));
  wb.names.push_back(DefinedName{"Local", 1, "'Two words'!$C$71", "note", true});
  wb.custom_lists = {{"a", "b"}};
  wb.cell_styles.emplace_back("Good", Style{});
  wb.vba_project = SharedBytes::make(Bytes{1, 2, 3, 250});
  wb.structure_password = PasswordHash{LegacyPasswordHash{0xCE4B}};
  wb.protected_structure = true;
  wb.calc.max_change = 1e-7;
  wb.active_sheet = 1;

  const std::string small = compact(wb);
  auto pretty = serialize_indented(wb);
  ASSERT_TRUE(pretty) << pretty.error();
  EXPECT_TRUE(pretty->starts_with("{\n  \"data_model\": {"));
  EXPECT_TRUE(pretty->ends_with("\n}"));
  // Removing white space outside strings gives the compact text.
  std::string squeezed;
  bool in_string = false;
  for (std::size_t i = 0; i < pretty->size(); ++i) {
    const char c = (*pretty)[i];
    if (in_string) {
      squeezed += c;
      if (c == '\\')
        squeezed += (*pretty)[++i];
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
      squeezed += c;
    } else if (c != ' ' && c != '\n') {
      squeezed += c;
    }
  }
  EXPECT_EQ(squeezed, small);
  for (const std::string& text : {small, *pretty}) {
    const Workbook back = read_ok(text);
    EXPECT_TRUE(back == wb);
  }
  // The record reader alone, as a stream that carries the workbook inside another record
  // uses it, gives the same workbook, style index included.
  auto inner = record_from_text<Workbook>(small);
  ASSERT_TRUE(inner) << inner.error();
  EXPECT_FALSE(inner->styles.index_stale());
  EXPECT_TRUE(*inner == wb);
}

TEST(WorkbookJsonWrite, NeverWritesNullForANonFiniteLimit) {
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    Workbook wb;
    wb.calc.max_change = bad;
    const std::string text = compact(wb);
    EXPECT_NE(text.find(R"("max_change":0.001)"), std::string::npos);
    EXPECT_EQ(read_ok(text).calc.max_change, 0.001) << "the file opens again";
  }
}

TEST(WorkbookJsonWrite, NoPlainPasswordEntersTheText) {
  Workbook wb;
  auto hash = password::hash_new_password("Sw0rdfish!");
  ASSERT_TRUE(hash) << hash.error();
  wb.structure_password = *hash;
  wb.protected_structure = true;
  const std::string text = compact(wb);
  EXPECT_EQ(text.find("Sw0rdfish"), std::string::npos);
  EXPECT_NE(text.find(R"("structure_password":{"Iterated":)"), std::string::npos);
  const Workbook back = read_ok(text);
  ASSERT_TRUE(back.structure_password);
  EXPECT_TRUE(*back.structure_password == *hash);
  EXPECT_EQ(password::verify(*back.structure_password, "Sw0rdfish!"), true);
}

TEST(WorkbookJsonWrite, ASinkFailureIsHandedBackUnchanged) {
  auto r = serialize_compact(Workbook(), [](std::string_view) -> core::JsonResult<void> {
    return std::unexpected(std::string("failed to write whole buffer"));
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "failed to write whole buffer");
}

TEST(WorkbookJsonRead, DefaultsOfTheKeysThatMayBeMissing) {
  const Workbook wb = read_ok("{" + required_members() + "}");
  EXPECT_EQ(wb.show_objects, ShowObjects::All);
  EXPECT_FALSE(wb.structure_password);
  EXPECT_TRUE(wb.phonetics.empty());
  EXPECT_TRUE(wb.queries.empty());
  EXPECT_TRUE(wb.report_styles.styles.empty());
  EXPECT_FALSE(wb.vba_project);
  EXPECT_FALSE(wb.vba_code_name);
  EXPECT_FALSE(wb.csv_delimiter);
  EXPECT_EQ(wb.external_data.default_language, "en");
  EXPECT_TRUE(wb == Workbook()) << "a new workbook, as written, reads back equal";
  EXPECT_TRUE(read_ok(compact(Workbook())) == Workbook());
}

TEST(WorkbookJsonRead, ValuesOfEachKind) {
  const std::string base = required_members();
  auto with = [&base](std::string extra) { return "{" + base + "," + extra + "}"; };
  EXPECT_EQ(read_ok(with(R"("show_objects":{"None":null})")).show_objects, ShowObjects::None);
  EXPECT_EQ(read_ok(with(R"("csv_delimiter":9)")).csv_delimiter, std::uint8_t{9});
  EXPECT_EQ(read_ok(with(R"("vba_project":"")")).vba_project->size(), 0U);
  EXPECT_FALSE(read_ok(with(R"("vba_project":null)")).vba_project);
  EXPECT_EQ(*read_ok(with(R"("vba_project":"AQ\nID")")).vba_project, (Bytes{1, 2, 3}));

  std::string d1904 = base;
  d1904.replace(d1904.find(R"("D1900")"), 7, R"({"D1904":null})");
  EXPECT_EQ(read_ok("{" + d1904 + "}").date_system, core::DateSystem::D1904);

  std::string change_one = base;
  change_one.replace(change_one.find("0.001"), 5, "1");
  EXPECT_EQ(read_ok("{" + change_one + "}").calc.max_change, 1.0);
}

TEST(WorkbookJsonRead, Refusals) {
  const std::string base = required_members();
  auto with = [&base](std::string extra) { return "{" + base + "," + extra + "}"; };
  auto replaced = [&base](std::string_view from, std::string_view to) {
    std::string s = base;
    s.replace(s.find(from), from.size(), to);
    return "{" + s + "}";
  };
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"{}", "missing field `sheets`"},
      {replaced(R"("sheets")", R"("Sheets")"), "missing field `sheets`"},
      {with(R"("extra":[1,)"), "expected value"},
      {with(R"("names":[])"), "duplicate field `names`"},
      {replaced(R"("D1900")", R"("d1904")"),
       "unknown variant `d1904`, expected `D1900` or `D1904`"},
      {replaced(R"("mode":"Automatic")", R"("mode":"manual")"),
       "unknown variant `manual`, expected one of `Automatic`, `AutomaticExceptTables`, `Manual`"},
      {with(R"("show_objects":null)"), "expected value"},
      {replaced(R"("max_iterations":100)", R"("max_iterations":100.0)"),
       "invalid type: floating point `100.0`, expected u32"},
      {replaced(R"("max_change":0.001)", R"("max_change":null)"),
       "invalid type: null, expected f64"},
      {with(R"("csv_delimiter":256)"), "invalid value: integer `256`, expected u8"},
      {replaced(R"("active_sheet":0)", R"("active_sheet":-1)"),
       "invalid value: integer `-1`, expected usize"},
      {with(R"("vba_project":"AQ-I")"), "invalid base64"},
      {with(R"("report_styles":[{"name":"Blue"},{"name":"BLUE"}])"),
       "invalid or duplicate report style"},
      {with(R"("report_styles":[{"name":""}])"), "invalid or duplicate report style"},
      {"{" + base + "} x", "trailing characters"},
      {"{" + base + "}{}", "trailing characters"},
      {"[]", "invalid length 3, expected struct Workbook with 21 elements"},
      {"5", "invalid type: integer `5`, expected struct Workbook"},
  };
  for (const Case& c : cases) {
    const std::string error = read_error(c.text);
    EXPECT_TRUE(error.starts_with(c.message)) << error;
    EXPECT_NE(error.find(" at line "), std::string::npos) << error;
  }
}

TEST(WorkbookJsonRead, PositionalForm) {
  const Workbook wb;
  std::vector<std::string> values = {core::to_json_text(wb.data_model),
                                     core::to_json_text(wb.external_data),
                                     "[]",
                                     "[" + core::to_json_text(*wb.sheets[0]) + "]",
                                     "[]",
                                     core::to_json_text(wb.styles),
                                     core::to_json_text(wb.theme),
                                     R"("D1900")",
                                     core::to_json_text(wb.calc),
                                     R"("All")",
                                     "0",
                                     core::to_json_text(wb.props),
                                     "false",
                                     "null",
                                     "[]",
                                     "[]"};
  auto array_of = [&values](std::size_t n, std::string extra = "") {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + values[i];
    return s + extra + "]";
  };
  EXPECT_TRUE(read_ok(array_of(16)) == wb);
  EXPECT_TRUE(read_ok(array_of(16, R"(,[],[],null,"M",59)")).csv_delimiter == std::uint8_t{59});
  EXPECT_TRUE(read_error(array_of(15))
                  .starts_with("invalid length 15, expected struct Workbook with 21 elements"));
  // A short array names the first key it lacks that has no default: the structure
  // password has one (none), the custom lists after it do not.
  EXPECT_TRUE(read_error(array_of(13))
                  .starts_with("invalid length 14, expected struct Workbook with 21 elements"));
  EXPECT_TRUE(
      read_error(array_of(16, R"(,[],[],null,"M",59,1)")).starts_with("trailing characters"));
}

// --- Indexes a consumer would use ---------------------------------------------------------

// A number is judged where it is read: one that is not finite as a 32-bit float would open
// and then fail the next save, so it is refused with the member it stood in; everything that
// is accepted saves and reads back as the same workbook.
TEST(WorkbookJsonRead, EveryNumberThatOpensAlsoSaves) {
  Workbook wb;
  Sheet& sheet = make_exclusive(wb.sheets[0]);
  sheet.default_col_width = 1.5F;
  sheet.print.margins.left = 2.5F;
  Model3d model;
  model.id = 1;
  model.anchor.dx = 3.5F;
  model.settings = core::Model3dSpec{
      {{{0, 0, 0}, {0.5F, 0, 0}, {0, 0.5F, 0}}, {{0, 1, 2}}}, {4.5F, 0, 0}, {1, 2, 3}};
  sheet.models3d.push_back(model);
  const std::string base = compact(wb);
  // Where each number goes: a sheet size, a page margin, an anchor offset, a 3D angle and a
  // 3D vertex coordinate.
  const std::pair<std::string, std::string> slots[] = {
      {R"("default_col_width":1.5)", R"("default_col_width":{})"},
      {R"("margins":[2.5,)", R"("margins":[{},)"},
      {R"("dx":3.5)", R"("dx":{})"},
      {R"("rotation":[4.5,)", R"("rotation":[{},)"},
      {R"("vertices":[[0.0,0.0,0.0])", R"("vertices":[[0.0,{},0.0])"},
  };
  for (const auto& [from, to] : slots) ASSERT_NE(base.find(from), std::string::npos) << from;

  struct Case {
    std::string number;
    std::string_view refusal;  // empty: opens; else the end of what each slot says
  };
  const Case cases[] = {
      {"0.1", ""},
      {"-0", ""},
      {"16777217", ""},
      {"18446744073709551615", ""},
      {"1e-50", ""},
      {"3.4028235e38", ""},
      {"-3.402823567e38", ""},  // nearer to the largest float than to the overflow point
      {"3.4028236e38", "expected a finite f32"},
      {"-1e39", "expected a finite f32"},
      {"1e300", "expected a finite f32"},
  };
  const std::string_view members[] = {"", "", "", " in `rotation`", " in `vertices`"};
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < std::size(slots); ++i) {
      std::string text = base;
      std::string value = slots[i].second;
      value.replace(value.find("{}"), 2, c.number);
      text.replace(text.find(slots[i].first), slots[i].first.size(), value);
      if (!c.refusal.empty()) {
        const std::string error = read_error(text);
        const std::string want = std::string(c.refusal) + std::string(members[i]) + " at line ";
        EXPECT_NE(error.find(want), std::string::npos) << value << ": " << error;
        continue;
      }
      const Workbook first = read_ok(text);
      std::string saved;
      auto r = serialize_compact(first, [&saved](std::string_view s) -> core::JsonResult<void> {
        saved.append(s);
        return {};
      });
      ASSERT_TRUE(r) << value << ": " << r.error();
      EXPECT_EQ(read_ok(saved), first) << value;
    }
  }
}

TEST(WorkbookJsonRead, IndexesAreMadeSafeWhereTheyAreRead) {
  Workbook two;
  two.sheets.push_back(Shared<Sheet>::make("Sheet2"));
  two.active_sheet = 5;
  two.names.push_back(DefinedName{"Rate", 1, "0.05", "", false});
  two.names.push_back(DefinedName{"Rate", 1, "0.05", "", false});
  const Workbook back = read_ok(compact(two));
  EXPECT_EQ(back.active_sheet, 1U) << "an active sheet past the end opens the last sheet";
  EXPECT_NE(back.sheet(back.active_sheet), nullptr);
  EXPECT_EQ(back.names, two.names) << "two names alike are taken as they stand";
  EXPECT_TRUE(back.check_sheet_indexes());

  // A name scoped past the last sheet opens as stored; it names no sheet, and lookups pass
  // over it.
  Workbook scoped;
  scoped.names.push_back(DefinedName{"Rate", 3, "0.05", "", false});
  const Workbook kept = read_ok(compact(scoped));
  EXPECT_EQ(kept.names, scoped.names);
  EXPECT_EQ(kept.name("Rate", 0), nullptr);

  // The JSON opener replaces a workbook without sheets by a new one; the reader keeps it.
  Workbook empty;
  empty.sheets.clear();
  empty.active_sheet = 3;
  const Workbook none = read_ok(compact(empty));
  EXPECT_TRUE(none.sheets.empty());
  EXPECT_EQ(none.active_sheet, 0U);
}

TEST(WorkbookJsonRead, CellsOutsideTheGridAreDroppedAndCounted) {
  Workbook wb;
  wb.sheet_mut(0)->set_value(2, 2, Value::number(1));
  std::string text = compact(wb);
  const std::string cell = R"({"value":{"t":"Number","v":1.0},"formula":null,"style":0})";
  const std::string store = R"({"bands":{"0":{"rows":{"2":{"2":)" + cell + R"(}}}},"len":1})";
  ASSERT_NE(text.find(store), std::string::npos);
  text.replace(text.find(store), store.size(),
               R"({"bands":{"0":{"rows":{"2":{"2":)" + cell + R"(,"16384":)" + cell +
                   R"(}}},"16384":{"rows":{"1048576":{"0":)" + cell + R"(}}}},"len":7})");
  auto r = read_workbook_json(text);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dropped_cells, 2U);
  EXPECT_EQ(r->workbook.sheets[0]->cells.len(), 1U);
  EXPECT_TRUE(r->workbook == wb);
}

}  // namespace
}  // namespace tabrix::model
