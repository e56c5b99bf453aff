#include "tabrix/model/rich_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "tabrix/model/record_read.hpp"

using namespace tabrix::model;
using tabrix::core::JsonStyle;
using tabrix::core::JsonWriter;
using tabrix::core::Shared;

namespace {

FontMetadata metadata(std::string name, std::optional<std::int32_t> family,
                      std::optional<std::int32_t> charset, std::optional<RichFontScheme> scheme) {
  FontMetadata m;
  m.name = std::move(name);
  m.family = family;
  m.charset = charset;
  m.scheme = scheme;
  return m;
}

RichFont bold() {
  RichFont f;
  f.bold = true;
  return f;
}
RichFont italic() {
  RichFont f;
  f.italic = true;
  return f;
}

// 'B' bold, 'I' italic, '-' the empty font: runs written as {"text", 'B'}.
struct R {
  std::string text;
  char font;
};

RichFont font_of(char c) {
  return c == 'B' ? bold() : c == 'I' ? italic() : RichFont{};
}

RichText make(std::string text, std::vector<R> runs) {
  RichText rt;
  rt.text = Shared<std::string>::make(std::move(text));
  for (auto& r : runs) rt.runs.push_back(RichTextRun{r.text, font_of(r.font)});
  return rt;
}

std::string show(const RichText& rt) {
  std::string out = "'" + std::string(rt.plain()) + "':";
  for (const auto& r : rt.runs) {
    char c = '?';
    if (r.font == bold()) c = 'B';
    if (r.font == italic()) c = 'I';
    if (r.font.empty()) c = '-';
    out += " " + r.text + "/" + c;
  }
  return out;
}

std::string to_text(const auto& v) {
  std::string out;
  JsonWriter w(out);
  json_write(w, v);
  auto r = w.finish();
  return r ? out : "error: " + r.error();
}

template <class T>
std::string read_error(std::string_view json) {
  auto r = record_from_text<T>(json);
  return r ? std::string("ok") : r.error();
}

}  // namespace

TEST(RichText, EditKeepsTheFormattingOfUnchangedCharacters) {
  const RichText hello = make("Hello World", {{"Hello ", 'B'}, {"World", 'I'}});
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Hello Big World", "'Hello Big World': Hello Big /B World/I"},
      {"Jello World", "'Jello World': Jello /B World/I"},
      {"Hello", "'Hello': Hello/B"},
      {"", "'':"},
      {"World", "'World': World/I"},
      {"Hello Worlds", "'Hello Worlds': Hello /B Worlds/I"},
      {"XHello World", "'XHello World': XHello /B World/I"},
      {"Hello  World", "'Hello  World': Hello  /B World/I"},
      {"HelloWorld", "'HelloWorld': Hello/B World/I"},
      {"Help", "'Help': Help/B"},
  };
  for (const auto& [edit, want] : cases) {
    auto got = hello.edited_text(edit);
    ASSERT_TRUE(got) << edit;
    EXPECT_EQ(show(*got), want) << edit;
    EXPECT_TRUE(got->is_valid()) << edit;
  }

  // Removing the middle run lets its equal neighbours meet and merge.
  auto merged = make("aaBBcc", {{"aa", 'B'}, {"BB", 'I'}, {"cc", 'B'}}).edited_text("aacc");
  ASSERT_TRUE(merged);
  EXPECT_EQ(show(*merged), "'aacc': aacc/B");

  // An empty rich text gives inserted text the empty font.
  auto fresh = make("", {}).edited_text("abc");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(show(*fresh), "'abc': abc/-");
}

TEST(RichText, EditWorksOnWholeCharacters) {
  // é and è share their first byte; the edit must not split it.
  auto accent = make("\xc3\xa9", {{"\xc3\xa9", 'I'}}).edited_text("\xc3\xa8");
  ASSERT_TRUE(accent);
  EXPECT_EQ(show(*accent), "'\xc3\xa8': \xc3\xa8/I");

  // A shared tail byte: a€ (E2 82 AC) against a‬ (E2 80 AC).
  auto tail =
      make("a\xe2\x82\xac", {{"a", 'B'}, {"\xe2\x82\xac", 'I'}}).edited_text("a\xe2\x80\xac");
  ASSERT_TRUE(tail);
  EXPECT_EQ(show(*tail), "'a\xe2\x80\xac': a\xe2\x80\xac/B");
}

TEST(RichText, UnchangedEditSharesTheText) {
  const RichText hello = make("Hello World", {{"Hello ", 'B'}, {"World", 'I'}});
  auto same = hello.edited_text("Hello World");
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->text.same(hello.text));
  EXPECT_EQ(same->runs, hello.runs);
}

TEST(RichText, EditRefusesWhatItCannotKeepConsistent) {
  EXPECT_FALSE(make("abd", {{"abc", 'B'}}).edited_text("abx"));
  EXPECT_FALSE(make("", {{"abc", 'B'}}).edited_text("abc"));
  // The new text enters here: bytes that are not UTF-8 are refused.
  EXPECT_FALSE(make("abc", {{"abc", 'B'}}).edited_text("ab\xff"));
  RichText huge = make("abc", {{"abc", 'B'}});
  huge.runs.front().font.size = 500.0f;
  EXPECT_FALSE(huge.edited_text("abd"));
}

TEST(RichText, Consistency) {
  auto sized = [](float size) {
    RichText rt = make("ab", {{"a", 'B'}, {"b", '-'}});
    rt.runs[1].font.size = size;
    return rt.is_valid();
  };
  EXPECT_TRUE(sized(409.0f));
  EXPECT_TRUE(sized(0.5f));
  EXPECT_FALSE(sized(409.5f));
  EXPECT_FALSE(sized(0.0f));
  EXPECT_FALSE(sized(-1.0f));
  EXPECT_FALSE(sized(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(sized(std::numeric_limits<float>::infinity()));

  EXPECT_TRUE(make("", {}).is_valid());
  EXPECT_FALSE(make("x", {}).is_valid());
  EXPECT_TRUE(make("ab", {{"", 'B'}, {"ab", 'I'}, {"", 'B'}}).is_valid());
  EXPECT_FALSE(make("abc", {{"ab", 'B'}}).is_valid());
  EXPECT_FALSE(make("ab", {{"abc", 'B'}}).is_valid());
  EXPECT_FALSE(make("a\xc3", {{"a\xc3", 'B'}}).is_valid());
  RichText rt;  // an empty handle is the empty text
  EXPECT_TRUE(rt.is_valid());

  std::vector<RichTextRun> runs(kMaxRichRuns, RichTextRun{"x", {}});
  EXPECT_TRUE(RichText::from_runs(runs).is_valid());
  runs.push_back(RichTextRun{"x", {}});
  RichText too_many = RichText::from_runs(std::move(runs));
  EXPECT_FALSE(too_many.is_valid());
  EXPECT_FALSE(too_many.edited_text("y"));
}

TEST(RichText, AppendMergesEqualNeighboursOnly) {
  std::vector<RichTextRun> runs;
  append_run(runs, "", bold());
  EXPECT_TRUE(runs.empty());
  append_run(runs, "a", bold());
  append_run(runs, "b", bold());
  append_run(runs, "", italic());
  append_run(runs, "c", italic());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "ab");
  EXPECT_EQ(runs[1].text, "c");

  // from_runs neither merges nor tests.
  RichText rt = RichText::from_runs({RichTextRun{"a", bold()}, RichTextRun{"a", bold()}});
  EXPECT_EQ(rt.plain(), "aa");
  EXPECT_EQ(rt.runs.size(), 2u);
}

TEST(RichText, Equality) {
  EXPECT_EQ(make("ab", {{"ab", 'B'}}), make("ab", {{"ab", 'B'}}));
  EXPECT_NE(make("ab", {{"ab", 'B'}}), make("ab", {{"ab", 'I'}}));
  EXPECT_NE(make("ab", {{"ab", 'B'}}), make("ab", {{"a", 'B'}, {"b", 'B'}}));
  EXPECT_EQ(RichText{}, make("", {}));
  RichFont a;
  a.size = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(a, a);
  RichFont none;
  none.underline = Underline::None;
  EXPECT_NE(none, RichFont{});
  RichFont c1, c2;
  c1.color = Color::from_theme(4, -250);
  c2.color = Color::from_theme(4, -250);
  EXPECT_EQ(c1, c2);
  c2.color = Color::from_theme(4, 0);
  EXPECT_NE(c1, c2);
}

TEST(RichTextResolve, RunFieldsOverTheCellFont) {
  Font base;  // Calibri 11, minor
  base.metadata = Shared<FontMetadata>::make(metadata("Calibri", 2, {}, {}));
  base.charset = 1;
  base.underline = Underline::Single;

  Font f = bold().resolve(base);
  EXPECT_EQ(f.name, "Calibri");
  EXPECT_EQ(f.size, 11.0f);
  EXPECT_TRUE(f.bold);
  EXPECT_TRUE(f.minor);
  EXPECT_TRUE(f.metadata.same(base.metadata));
  EXPECT_EQ(f.underline, Underline::Single);
  EXPECT_EQ(f.charset, std::optional<std::uint8_t>(1));

  RichFont run;
  run.underline = Underline::None;
  run.family = 7;
  run.charset = 9;
  f = run.resolve(base);
  EXPECT_EQ(f.underline, Underline::None);
  EXPECT_EQ(f.charset, std::optional<std::uint8_t>(1));  // the run's numbers are not used
  EXPECT_EQ(f.family, std::nullopt);

  run = RichFont{};
  run.name = "calibri";
  EXPECT_TRUE(run.resolve(base).minor);
  EXPECT_EQ(run.resolve(base).name, "calibri");
  run.name = "Arial";
  EXPECT_FALSE(run.resolve(base).minor);
  Font not_minor = base;
  not_minor.minor = false;
  run.name = "Calibri";
  EXPECT_FALSE(run.resolve(not_minor).minor);

  run = RichFont{};
  run.scheme = RichFontScheme::Major;
  f = run.resolve(base);
  EXPECT_FALSE(f.minor);
  ASSERT_TRUE(f.metadata);
  EXPECT_FALSE(f.metadata.same(base.metadata));
  EXPECT_EQ(f.metadata->name, "Calibri");
  EXPECT_EQ(f.metadata->scheme, RichFontScheme::Major);
  EXPECT_EQ(f.metadata->family, 2);  // the rest of the base's record is kept
  EXPECT_EQ(base.metadata->scheme, std::nullopt);

  run.scheme = RichFontScheme::Minor;
  run.name = "Cambria";
  Font bare;
  f = run.resolve(bare);
  EXPECT_TRUE(f.minor);
  ASSERT_TRUE(f.metadata);
  EXPECT_EQ(*f.metadata, metadata("Cambria", {}, {}, RichFontScheme::Minor));
}

TEST(RichTextJson, WrittenForm) {
  EXPECT_EQ(to_text(bold()),
            R"({"name":null,"size":null,"bold":true,"italic":null,"underline":null,)"
            R"("strike":null,"color":null,"vert":null})");

  RichFont all;
  all.name = "Arial";
  all.family = 2;
  all.charset = -1;
  all.scheme = RichFontScheme::Minor;
  all.size = 10.1f;
  all.bold = false;
  all.italic = true;
  all.underline = Underline::DoubleAccounting;
  all.strike = true;
  all.color = Color::from_rgb(0xFF0000);
  all.vert = VertAlign::Superscript;
  const std::string json = to_text(all);
  EXPECT_EQ(
      json,
      R"({"name":"Arial","family":2,"charset":-1,"scheme":"minor","size":10.1,"bold":false,)"
      R"("italic":true,"underline":"DoubleAccounting","strike":true,"color":{"Rgb":16711680},)"
      R"("vert":"Superscript"})");
  auto back = record_from_text<RichFont>(json);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, all);

  // Unset family, charset and scheme leave no key and read back unset.
  RichFont sized;
  sized.size = 11.0f;
  EXPECT_EQ(to_text(sized).find("family"), std::string::npos);
  back = record_from_text<RichFont>(to_text(sized));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sized);

  const RichText rt = make("Hi you", {{"Hi ", 'B'}, {"you", '-'}});
  const std::string text = to_text(rt);
  EXPECT_TRUE(text.starts_with(R"({"text":"Hi you","runs":[{"text":"Hi ","font":{"name":null,)"))
      << text;
  auto rt_back = record_from_text<RichText>(text);
  ASSERT_TRUE(rt_back) << rt_back.error();
  EXPECT_EQ(*rt_back, rt);
  EXPECT_EQ(to_text(RichText{}), R"({"text":"","runs":[]})");

  std::string pretty;
  JsonWriter w(pretty, JsonStyle::Pretty);
  json_write(w, rt);
  auto from_pretty = record_from_text<RichText>(pretty);
  ASSERT_TRUE(from_pretty) << from_pretty.error();
  EXPECT_EQ(*from_pretty, rt);
}

TEST(RichTextJson, SizesKeepTheirFloatValue) {
  for (float s : {11.0f, 10.1f, 0.5f, 409.0f, 1e-7f, 3.4028235e38f, 1e13f, 123456.79f}) {
    const std::string text = rich_size_text(s);
    float back = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
    EXPECT_EQ(back, s) << text;
  }
  EXPECT_EQ(rich_size_text(11.0f), "11.0");
  EXPECT_EQ(rich_size_text(10.1f), "10.1");
  EXPECT_EQ(rich_size_text(-0.0f), "-0.0");
  EXPECT_EQ(rich_size_text(1e13f), "1e+13");

  // A non-finite size is never written as null: the writer fails instead.
  RichFont nan;
  nan.size = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(to_text(nan), "error: cannot write a non-finite number");
}

TEST(RichTextJson, ReadingFailures) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"runs":[]})", "missing field `text` at line 1 column 11"},
      {R"({"text":""})", "missing field `runs` at line 1 column 11"},
      {R"({"text":null,"runs":[]})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"text":"","runs":null})", "invalid type: null, expected a sequence at line 1 column 22"},
      {R"({"text":"a","runs":[{"text":"a"}]})", "missing field `font` at line 1 column 32"},
      {R"({"text":"a","runs":[{"text":"a","font":{"bold":true,"bold":true}}]})",
       "duplicate field `bold` at line 1 column 59"},
      {R"({"text":"a","runs":[{"text":"a","font":{"scheme":"Minor"}}]})",
       "unknown variant `Minor`, expected one of `none`, `major`, `minor` at line 1 column 56"},
      {R"({"text":"a","runs":[{"text":"a","font":{"size":"11"}}]})",
       "invalid type: string \"11\", expected f32 at line 1 column 51"},
      {R"({"text":"a","runs":[{"text":"a","font":{"size":1e39}}]})",
       "invalid value: floating point `1e+39`, expected a finite f32 at line 1 column 51"},
      {R"({"text":"a","runs":[{"text":"a","font":{"underline":"single"}}]})",
       "unknown variant `single`, expected one of `None`, `Single`, `Double`, "
       "`SingleAccounting`, `DoubleAccounting` at line 1 column 60"},
      {R"({"text":"a","runs":[{"text":"a","font":[null,null]}]})",
       "invalid length 2, expected struct RichFont with 11 elements at line 1 column 50"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(read_error<RichText>(json), error) << json;

  // Every key is optional, unknown keys pass, the positional form holds all eleven.
  auto f = record_from_text<RichFont>(
      R"({"q":{"deep":[1]},"vert":{"Subscript":null},"scheme":{"minor":null},"color":null})");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->vert, VertAlign::Subscript);
  EXPECT_EQ(f->scheme, RichFontScheme::Minor);
  EXPECT_FALSE(f->color);
  f = record_from_text<RichFont>(
      R"(["A",1,2,"major",12,true,null,"Single",null,"SystemBackground","Baseline"])");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->name, "A");
  EXPECT_EQ(f->size, 12.0f);
  EXPECT_EQ(f->color, Color::system_background());

  // Reading does not test consistency.
  auto loose = record_from_text<RichText>(R"({"text":"abd","runs":[{"text":"abc","font":{}}]})");
  ASSERT_TRUE(loose);
  EXPECT_FALSE(loose->is_valid());
}

TEST(RichTextColor, JsonForms) {
  const std::pair<Color, std::string_view> forms[] = {
      {Color::automatic(), R"("Auto")"},
      {Color::system_background(), R"("SystemBackground")"},
      {Color::from_rgb(0xFF0000), R"({"Rgb":16711680})"},
      {Color::from_rgb(0xFFFFFFFF), R"({"Rgb":4294967295})"},
      {Color::from_theme(4, -250), R"({"Theme":[4,-250]})"},
      {Color::from_theme(255, 32767), R"({"Theme":[255,32767]})"},
  };
  for (const auto& [color, json] : forms) {
    EXPECT_EQ(to_text(color), json);
    auto text = record_from_text<Color>(json);
    ASSERT_TRUE(text) << json << ": " << text.error();
    EXPECT_EQ(*text, color) << json;
    auto tree = record_from_tree<Color>(nlohmann::json::parse(json));
    ASSERT_TRUE(tree) << json << ": " << tree.error();
    EXPECT_EQ(*tree, color) << json;
  }
  auto auto_null = record_from_text<Color>(R"({"Auto":null})");
  ASSERT_TRUE(auto_null);
  EXPECT_EQ(*auto_null, Color::automatic());

  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"Rgb":"FF0000"})", "invalid type: string \"FF0000\", expected u32 at line 1 column 15"},
      {R"({"Rgb":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 9"},
      {R"({"Theme":[256,0]})", "invalid value: integer `256`, expected u8 at line 1 column 13"},
      {R"({"Theme":[0,40000]})",
       "invalid value: integer `40000`, expected i16 at line 1 column 17"},
      {R"({"Theme":[4]})",
       "invalid length 1, expected tuple variant Color::Theme with 2 elements at line 1 column 12"},
      {R"({"Theme":[4,0,0]})", "trailing characters at line 1 column 15"},
      {R"({"Theme":[4.0,0]})",
       "invalid type: floating point `4.0`, expected u8 at line 1 column 13"},
      {R"({"Theme":4})",
       "invalid type: integer `4`, expected tuple variant Color::Theme at line 1 column 10"},
      {R"("auto")",
       "unknown variant `auto`, expected one of `Auto`, `SystemBackground`, `Rgb`, `Theme` at "
       "line 1 column 6"},
      {R"("Rgb")",
       "invalid type: unit variant, expected newtype variant Color::Rgb at line 1 column 5"},
      {"null", "expected value at line 1 column 1"},
  };
  for (const auto& [json, error] : refused) EXPECT_EQ(read_error<Color>(json), error) << json;
}

TEST(RichTextFontMetadata, JsonForms) {
  const FontMetadata m = metadata("Calibri", 2, 0, RichFontScheme::Minor);
  const std::string json = to_text(m);
  EXPECT_EQ(json, R"({"name":"Calibri","family":2,"charset":0,"scheme":"minor","outline":null,)"
                  R"("shadow":null,"condense":null,"extend":null,"color":null})");
  auto back = record_from_text<FontMetadata>(json);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, m);
  back = record_from_text<FontMetadata>(R"(["Calibri",2,0,"minor",null,null,null,null,null])");
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, m);

  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"name":"x","scheme":"none"})", "ok"},
      {R"({"name":"","size":11,"shadow":true})", "ok"},
      {R"({"name":"x","family":-1,"charset":2147483647})", "ok"},
      {R"({})", "missing field `name` at line 1 column 2"},
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"x","family":2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 31"},
      {R"({"name":"x","family":2.0})",
       "invalid type: floating point `2.0`, expected i32 at line 1 column 24"},
      {R"({"name":"x","shadow":true,"shadow":true})",
       "duplicate field `shadow` at line 1 column 35"},
      {R"({"name":"x","scheme":{"minor":1}})",
       "invalid type: integer `1`, expected unit at line 1 column 31"},
      {R"(["x",null,null,null,null,null,null,null])",
       "invalid length 8, expected struct FontMetadata with 9 elements at line 1 column 40"},
      {R"(["x",null,null,null,null,null,null,null,null,null])",
       "trailing characters at line 1 column 46"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(read_error<FontMetadata>(json), error) << json;
}
