#include "tabrix/numfmt/code.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tabrix::numfmt {
namespace {

// A compact, readable picture of a section: its kind, each token, then the flags that are
// set. Comparing pictures shows the whole difference when a case fails.
//   literal "text", digit 0/#/?, . , % E+ / den16 *c @ General, date parts as Year4, AmPm,
//   AP(a/p)
std::string field_text(const DateField& f) {
  static constexpr std::string_view kNames[] = {
      "Year",         "Month",          "Minute",         "Day",  "Hour", "Second", "SubSecond",
      "ElapsedHours", "ElapsedMinutes", "ElapsedSeconds", "AmPm", "AP"};
  if (f.kind == DateField::AP) return fmt::format("AP({}/{})", f.a, f.p);
  if (f.kind == DateField::AmPm) return "AmPm";
  return fmt::format("{}{}", kNames[f.kind], f.count);
}

std::string tok_text(const Tok& t) {
  switch (t.kind) {
    case Tok::Literal:
      return fmt::format("\"{}\"", t.text);
    case Tok::Denominator:
      return fmt::format("den{}", t.text);
    case Tok::Fill:
      return fmt::format("*U+{:04X}", static_cast<unsigned>(t.fill));
    case Tok::TextAt:
      return "@";
    case Tok::General:
      return "General";
    case Tok::DatePart:
      return field_text(t.field);
    default:
      return std::string(t.literal_text());
  }
}

std::string describe(const Section& s) {
  static constexpr std::string_view kKinds[] = {"Number", "DateTime", "Text", "General"};
  static constexpr std::string_view kColors[] = {"Black", "Blue",  "Cyan",   "Green",  "Magenta",
                                                 "Red",   "White", "Yellow", "Indexed"};
  static constexpr std::string_view kOps[] = {"=", "<>", "<", "<=", ">", ">="};
  std::string out(kKinds[static_cast<int>(s.kind)]);
  out += ':';
  for (const Tok& t : s.tokens) out += ' ' + tok_text(t);
  out += " |";
  if (s.thousands) out += " thousands";
  if (s.scale_commas) out += fmt::format(" scale={}", s.scale_commas);
  if (s.percents) out += fmt::format(" percents={}", s.percents);
  if (s.exponent) out += " exponent";
  if (s.fraction) out += " fraction";
  if (s.has_digits) out += " digits";
  if (s.has_at) out += " at";
  if (s.has_fill) out += " fill";
  if (s.currency) out += " currency";
  if (s.color) {
    out += fmt::format(" color={}", kColors[s.color->kind]);
    if (s.color->kind == FmtColor::Indexed) out += fmt::format("{}", s.color->index);
  }
  if (s.condition) {
    out +=
        fmt::format(" cond{}{}", kOps[static_cast<int>(s.condition->op)], s.condition->threshold);
  }
  return out;
}

std::string describe_one(std::string_view code) {
  const auto sections = parse_sections(code);
  if (sections.size() != 1) return fmt::format("{} sections", sections.size());
  return describe(sections[0]);
}

struct Case {
  std::string_view code;
  std::string_view expected;
};

class CodeSection : public ::testing::TestWithParam<Case> {};

TEST_P(CodeSection, AnalysesToExpectedTokens) {
  EXPECT_EQ(describe_one(GetParam().code), GetParam().expected) << "code: " << GetParam().code;
}

// Number sections: the role of every comma, point, exponent and slash.
INSTANTIATE_TEST_SUITE_P(
    Numbers, CodeSection,
    ::testing::Values(
        Case{"#,##0.00", "Number: # # # 0 . 0 0 | thousands digits"},
        Case{"0.0,,", "Number: 0 . 0 | scale=2 digits"},
        Case{"0.00%", "Number: 0 . 0 0 % | percents=1 digits"},
        Case{"0.00E+00", "Number: 0 . 0 0 E+ 0 0 | exponent digits"},
        Case{"# ?/?", "Number: # \" \" ? / ? | fraction digits"},
        Case{"# ?/16", "Number: # \" \" ? / den16 | fraction digits"},
        Case{"_(* #,##0.00_)", "Number: \" \" *U+0020 # # # 0 . 0 0 \" \" | thousands digits fill"},
        Case{"[Red]-0.0", "Number: \"-\" 0 . 0 | digits color=Red"},
        Case{"[>=100][Blue]0", "Number: 0 | digits color=Blue cond>=100"},
        Case{"[$€-407]#,##0", "Number: \"€\" # # # 0 | thousands digits currency"},
        Case{"0.0.0", "Number: 0 . 0 \".\" 0 | digits"},
        Case{"0E+0E+0", "Number: 0 E+ 0 \"E+\" 0 | exponent digits"},
        Case{",0", "Number: \",\" 0 | digits"}, Case{"0,.0", "Number: 0 . 0 | scale=1 digits"},
        Case{"0.0,0", "Number: 0 . 0 \",\" 0 | digits"},
        Case{"0.0E+0,", "Number: 0 . 0 E+ 0 | exponent digits"},
        Case{"0/0/8", "Number: 0 / 0 \"/8\" | fraction digits"},
        Case{"0.5/8", "Number: 0 . \"5/8\" | digits"},
        // Fraction then point: the bar wins and the point is literal.
        Case{"0/0.0", "Number: 0 / 0 \".\" 0 | fraction digits"},
        // An exponent after the slash keeps the slash literal.
        Case{"0/0E+0", "Number: 0 \"/\" 0 E+ 0 | exponent digits"},
        // No digit before the slash: slash and denominator are literal text.
        Case{"/4", "Number: \"/4\" |"}, Case{"0E+", "Number: 0 E+ | exponent digits"},
        Case{"E+0", "Number: \"E+\" 0 | digits"}, Case{"0%%", "Number: 0 % % | percents=2 digits"},
        Case{"\"only\"", "Number: \"only\" |"}, Case{"", "Number: |"},
        Case{"$#,##0.00", "Number: \"$\" # # # 0 . 0 0 | thousands digits currency"},
        Case{"\\€0", "Number: \"€\" 0 | digits currency"},
        Case{"0 ₽", "Number: 0 \" ₽\" | digits currency"},
        Case{"0 ¤", "Number: 0 \" ¤\" | digits"},
        Case{"\"US$\"0", "Number: \"US$\" 0 | digits currency"},
        Case{"0@", "Number: 0 @ | digits at"}, Case{"* 0", "Number: *U+0020 0 | digits fill"},
        Case{"0*€", "Number: 0 *U+20AC | digits fill"},
        Case{"(0)", "Number: \"(\" 0 \")\" | digits"}, Case{"0 x+1", "Number: 0 \" x+1\" | digits"},
        Case{"0]", "Number: 0 \"]\" | digits"}, Case{"[0", "Number: \"[\" 0 | digits"},
        Case{"0\\", "Number: 0 | digits"}, Case{"0_", "Number: 0 | digits"},
        Case{"0*", "Number: 0 | digits"}, Case{"\"open", "Number: \"open\" |"},
        Case{"0/10000", "Number: 0 / den10000 | fraction digits"},
        Case{"0/0123", "Number: 0 / 0 \"123\" | fraction digits"}));

// Brackets: colours, indexed colours, conditions, currency tags and elapsed time.
INSTANTIATE_TEST_SUITE_P(
    Brackets, CodeSection,
    ::testing::Values(
        Case{"[Color10]0", "Number: 0 | digits color=Indexed10"},
        Case{"[COLOR 5]0", "Number: 0 | digits color=Indexed5"},
        Case{"[color+7]0", "Number: 0 | digits color=Indexed7"},
        Case{"[ Green ]0", "Number: 0 | digits color=Green"},
        Case{"[Color56]0", "Number: 0 | digits color=Indexed56"},
        Case{"[Color57]0", "Number: 0 | digits"}, Case{"[Color0]0", "Number: 0 | digits"},
        Case{"[Color-3]0", "Number: 0 | digits"}, Case{"[Color]0", "Number: 0 | digits"},
        Case{"[Red][Blue]0", "Number: 0 | digits color=Blue"},
        Case{"[<>0]0", "Number: 0 | digits cond<>0"},
        Case{"[<=-1.5]0", "Number: 0 | digits cond<=-1.5"},
        Case{"[>1e3]0", "Number: 0 | digits cond>1000"},
        Case{"[< 5 ]0", "Number: 0 | digits cond<5"}, Case{"[=.5]0", "Number: 0 | digits cond=0.5"},
        Case{"[>1e-400]0", "Number: 0 | digits cond>0"}, Case{"[=]0", "Number: 0 | digits"},
        Case{"[>abc]0", "Number: 0 | digits"}, Case{"[>1e400]0", "Number: 0 | digits"},
        Case{"[>inf]0", "Number: 0 | digits"}, Case{"[>nan]0", "Number: 0 | digits"},
        Case{"[>0x10]0", "Number: 0 | digits"}, Case{"[>5][abc]0", "Number: 0 | digits cond>5"},
        Case{"[>5][<2]0", "Number: 0 | digits cond<2"},
        Case{"[>5][<x]0", "Number: 0 | digits cond>5"}, Case{"[$-409]0", "Number: 0 | digits"},
        Case{"[$USD-409] 0", "Number: \"USD \" 0 | digits currency"},
        Case{"[$£]0", "Number: \"£\" 0 | digits currency"},
        Case{"[$-F800]dddd", "DateTime: Day4 |"}, Case{"[DBNum1]0", "Number: 0 | digits"},
        Case{"[h]:mm", "DateTime: ElapsedHours1 \":\" Minute2 |"},
        Case{"[mm]:ss", "DateTime: ElapsedMinutes2 \":\" Second2 |"},
        Case{"[SSS]", "DateTime: ElapsedSeconds3 |"}, Case{"[hm]", "Number: |"},
        Case{"[]0", "Number: 0 | digits"}));

// Date and time sections: month against minute, fractional seconds, AM/PM forms.
INSTANTIATE_TEST_SUITE_P(
    Dates, CodeSection,
    ::testing::Values(
        Case{"m/d/yyyy", "DateTime: Month1 \"/\" Day1 \"/\" Year4 |"},
        Case{"h:mm:ss AM/PM", "DateTime: Hour1 \":\" Minute2 \":\" Second2 \" \" AmPm |"},
        Case{"[h]:mm:ss.00", "DateTime: ElapsedHours1 \":\" Minute2 \":\" Second2 SubSecond2 |"},
        Case{"mmm-yy", "DateTime: Month3 \"-\" Year2 |"},
        Case{"0.0E0", "DateTime: \"0\" SubSecond1 Year4 \"0\" |"},
        Case{"mm:ss", "DateTime: Minute2 \":\" Second2 |"},
        Case{"m/d", "DateTime: Month1 \"/\" Day1 |"},
        Case{"h-x-m", "DateTime: Hour1 \"-x-\" Minute1 |"},
        Case{"hh mmm", "DateTime: Hour2 \" \" Month3 |"},
        // The neighbour is the nearest date part, not the nearest hour.
        Case{"h d m", "DateTime: Hour1 \" \" Day1 \" \" Month1 |"},
        Case{"m s", "DateTime: Minute1 \" \" Second1 |"}, Case{"yyyy", "DateTime: Year4 |"},
        Case{"eeee", "DateTime: Year4 |"}, Case{"e", "DateTime: Year4 |"},
        Case{"YyY", "DateTime: Year3 |"}, Case{"ddd", "DateTime: Day3 |"},
        Case{"h:mm a/p", "DateTime: Hour1 \":\" Minute2 \" \" AP(a/p) |"},
        Case{"h A/p", "DateTime: Hour1 \" \" AP(A/p) |"},
        Case{"h am/pm", "DateTime: Hour1 \" \" AmPm |"},
        Case{"h Am", "DateTime: Hour1 \" A\" Minute1 |"},
        Case{"ss.0#", "DateTime: Second2 SubSecond1 \"#\" |"},
        Case{"ss.", "DateTime: Second2 \".\" |"},
        Case{"hh:mm #,0 @ /", "DateTime: Hour2 \":\" Minute2 \" #,0  /\" | at"},
        Case{"[Red]d* ", "DateTime: Day1 *U+0020 | fill color=Red"},
        Case{"General d", "DateTime: \" \" Day1 |"}));

// Text and General sections keep only their own placeholders.
INSTANTIATE_TEST_SUITE_P(TextAndGeneral, CodeSection,
                         ::testing::Values(Case{"\"Total: \"@", "Text: \"Total: \" @ | at"},
                                           Case{"@ %,.", "Text: @ \" %,.\" | at"},
                                           Case{"@*-", "Text: @ *U+002D | at fill"},
                                           Case{"-General", "General: \"-\" General |"},
                                           Case{"General kg", "General: General \" kg\" |"},
                                           Case{"GENERAL 0.0%", "General: General \" 0.0%\" |"},
                                           Case{"General @", "General: General \" \" | at"},
                                           Case{"Generic",
                                                "DateTime: \"G\" Year4 \"n\" Year4 \"ric\" |"}));

TEST(CodeSplit, SectionCountsAndBoundaries) {
  struct Split {
    std::string_view code;
    std::size_t sections;
  };
  const Split cases[] = {
      {"0", 1},       {"0;", 2},   {"a;b;c;d;e", 4}, {"\"a;b\"0", 1}, {"0\\;0", 1},
      {"[<0;]0", 1},  {"0*;0", 1}, {"0_;0", 1},      {"\";\";0", 2},  {"[;0", 2},
      {"0;-0;;@", 4}, {"", 1},     {";;;", 4},       {"\\", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_sections(c.code).size(), c.sections) << "code: " << c.code;
  }
}

TEST(CodeSplit, SectionsKeepTheirOwnContent) {
  const auto s = parse_sections("0;-0;;@");
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(describe(s[0]), "Number: 0 | digits");
  EXPECT_EQ(describe(s[1]), "Number: \"-\" 0 | digits");
  EXPECT_EQ(describe(s[2]), "Number: |");
  EXPECT_EQ(describe(s[3]), "Text: @ | at");

  // The fifth section is dropped, text after it never read.
  const auto five = parse_sections("a;b;c;d;e");
  ASSERT_EQ(five.size(), 4u);
  EXPECT_EQ(describe(five[3]), "DateTime: Day1 |");

  // Inside brackets before the last "]" a quote is plain; the bracket is copied whole.
  const auto q = parse_sections("[\"]0;\"x;y\"");
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(describe(q[1]), "Number: \"x;y\" |");

  // An escaped semicolon stays in the section as its literal.
  EXPECT_EQ(describe_one("0\\;0"), "Number: 0 \";\" 0 | digits");
  // A fill marker may take a semicolon as its character.
  EXPECT_EQ(describe_one("0*;"), "Number: 0 *U+003B | digits fill");
}

TEST(CodeTokenize, RawKeepsEveryToken) {
  // The tokenizer reports commas, slashes and denominators as written; only analysis
  // decides their role.
  const Raw raw = tokenize("[Red][<0]#,##0/25 \"x\"");
  ASSERT_TRUE(raw.color);
  EXPECT_EQ(raw.color->kind, FmtColor::Red);
  ASSERT_TRUE(raw.condition);
  EXPECT_EQ(raw.condition->op, CondOp::Lt);
  EXPECT_EQ(raw.condition->threshold, 0.0);
  EXPECT_FALSE(raw.currency);
  const std::vector<Tok> expected = {
      Tok::placeholder('#'), Tok::of(Tok::Comma), Tok::placeholder('#'),  Tok::placeholder('#'),
      Tok::placeholder('0'), Tok::of(Tok::Slash), Tok::denominator("25"), Tok::literal(" x"),
  };
  EXPECT_EQ(raw.tokens, expected);
}

TEST(CodeTokenize, MalformedUtf8StaysLiteral) {
  // Bytes that form no character pass through unchanged as literal text.
  const std::string code = "0\xFF\xC3";
  const auto s = parse_sections(code);
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].tokens.size(), 2u);
  EXPECT_EQ(s[0].tokens[1].text, "\xFF\xC3");
}

TEST(CodeTokens, LiteralText) {
  const struct {
    Tok tok;
    std::string_view want;
  } cases[] = {
      {Tok::exponent(true, false), "E-"},
      {Tok::exponent(false, true), "e+"},
      {Tok::placeholder('?'), "?"},
      {Tok::denominator("16"), "16"},
      {Tok::fill_with('x'), ""},  // a fill repeats its character; alone it shows nothing
      {Tok::date_part(DateField::am_pm()), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.tok.literal_text(), c.want) << c.want;
}

TEST(CodeTokens, EqualWhenTheyFormatAlike) {
  Tok point_with_stray_text = Tok::of(Tok::Point);
  point_with_stray_text.text = "x";
  point_with_stray_text.digit = '0';
  const struct {
    Tok a, b;
    bool equal;
    const char* why;
  } cases[] = {
      {Tok::literal("16"), Tok::denominator("16"), false, "a fixed denominator is not text"},
      {Tok::exponent(true, true), Tok::exponent(true, false), false,
       "E+ signs always, E- only below zero"},
      {Tok::exponent(true, true), Tok::exponent(false, true), false, "E and e show differently"},
      {Tok::placeholder('0'), Tok::placeholder('#'), false, "0 pads with zeros, # does not"},
      {Tok::fill_with('x'), Tok::fill_with('y'), false, "the fill character is repeated"},
      {Tok::date_part(DateField::am_pm()), Tok::date_part(DateField::am_pm()), true, "AM/PM"},
      {Tok::date_part(DateField::ap('a', 'p')), Tok::date_part(DateField::ap('A', 'p')), false,
       "the marker's case is shown"},
      {Tok::date_part(DateField::counted(DateField::Month, 1)),
       Tok::date_part(DateField::counted(DateField::Minute, 1)), false, "m is a month or a minute"},
      {Tok::date_part(DateField::counted(DateField::Day, 1)),
       Tok::date_part(DateField::counted(DateField::Day, 2)), false, "d and dd pad differently"},
      {point_with_stray_text, Tok::of(Tok::Point), true, "fields of other kinds take no part"},
      {Tok::of(Tok::Point), Tok::of(Tok::Comma), false, "the kind alone tells them apart"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.why;
}

TEST(CodeTokens, PushLitMerges) {
  std::vector<Tok> toks;
  push_lit(toks, "");
  EXPECT_TRUE(toks.empty());
  push_lit(toks, "a");
  push_lit(toks, "b");
  toks.push_back(Tok::placeholder('0'));
  push_lit(toks, "");
  push_lit(toks, "c");
  const std::vector<Tok> expected = {Tok::literal("ab"), Tok::placeholder('0'), Tok::literal("c")};
  EXPECT_EQ(toks, expected);
}

TEST(CodeLimits, CountsAreCappedAt255) {
  const std::string year(300, 'y');
  const auto s = parse_sections(year);
  ASSERT_EQ(s[0].tokens.size(), 1u);
  EXPECT_EQ(s[0].tokens[0].field, DateField::counted(DateField::Year, 255));

  const std::string sub = "ss." + std::string(300, '0');
  const auto t = parse_sections(sub);
  ASSERT_EQ(t[0].tokens.size(), 2u);
  EXPECT_EQ(t[0].tokens[1].field, DateField::counted(DateField::SubSecond, 255));

  const auto e = parse_sections("[" + std::string(300, 'h') + "]");
  ASSERT_EQ(e[0].tokens.size(), 1u);
  EXPECT_EQ(e[0].tokens[0].field, DateField::counted(DateField::ElapsedHours, 255));
}

TEST(CodeLimits, AnalysedSectionsKeepTheirGuarantees) {
  // Every analysed section, however odd its code, holds only the tokens its kind allows,
  // no comma, and no adjacent or empty literals.
  const std::string_view codes[] = {
      "#,##0.00",    "0,,.0,,", "0.0.0E+0.0E-0", "0/0/0.0/5",   ",,,",      "0 0/7 0/8",
      "[h]:mm,0#.0", "@,.0E+/", "General,0",     "\"a\"\"b\"0", "0E+0/5",   "#/#/",
      "?.?/?",       "0%,,/,3", "E+E-e+",        "m/,/.0?",     "0;,;.;@,", "0 ,0",
  };
  for (std::string_view code : codes) {
    for (const Section& s : parse_sections(code)) {
      int points = 0, exponents = 0, slashes = 0;
      bool after_exponent = false;
      for (std::size_t i = 0; i < s.tokens.size(); ++i) {
        const Tok& t = s.tokens[i];
        EXPECT_NE(t.kind, Tok::Comma) << code;
        if (t.kind == Tok::Literal) {
          EXPECT_FALSE(t.text.empty()) << code;
          if (i > 0) {
            EXPECT_NE(s.tokens[i - 1].kind, Tok::Literal) << code;
          }
        }
        switch (s.kind) {
          case SectionKind::Number:
            EXPECT_NE(t.kind, Tok::General) << code;
            EXPECT_NE(t.kind, Tok::DatePart) << code;
            if (t.kind == Tok::Point) {
              ++points;
              EXPECT_FALSE(s.fraction) << code;
              EXPECT_FALSE(after_exponent) << code;
            }
            if (t.kind == Tok::Exponent) ++exponents, after_exponent = true;
            if (t.kind == Tok::Slash) ++slashes;
            if (t.kind == Tok::Denominator) {
              ASSERT_GT(i, 0u);
              EXPECT_EQ(s.tokens[i - 1].kind, Tok::Slash) << code;
            }
            break;
          case SectionKind::DateTime:
            EXPECT_TRUE(t.kind == Tok::Literal || t.kind == Tok::Fill || t.kind == Tok::DatePart)
                << code;
            break;
          case SectionKind::Text:
            EXPECT_TRUE(t.kind == Tok::Literal || t.kind == Tok::Fill || t.kind == Tok::TextAt)
                << code;
            break;
          case SectionKind::General:
            EXPECT_TRUE(t.kind == Tok::Literal || t.kind == Tok::Fill || t.kind == Tok::General)
                << code;
            break;
        }
      }
      EXPECT_LE(points, 1) << code;
      EXPECT_LE(exponents, 1) << code;
      EXPECT_LE(slashes, 1) << code;
      EXPECT_EQ(s.fraction, slashes == 1) << code;
    }
  }
}

}  // namespace
}  // namespace tabrix::numfmt
