#include "tabrix/functions/criteria.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "fn_ctx.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::functions::criteria {
namespace {

using namespace testing;

// U+1F600, two UTF-16 units, four UTF-8 bytes.
const std::string kSmiley = "\xF0\x9F\x98\x80";

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string describe(const Criterion& c) {
  std::string s = std::to_string(static_cast<int>(c.op)) + (c.empty_criterion ? " empty " : " ");
  if (const double* n = std::get_if<double>(&c.operand)) return s + "number " + std::to_string(*n);
  if (const bool* b = std::get_if<bool>(&c.operand)) return s + (*b ? "TRUE" : "FALSE");
  if (const CellError* e = std::get_if<CellError>(&c.operand))
    return s + std::string(core::error_text(*e));
  if (const auto* t = std::get_if<Criterion::Text>(&c.operand)) return s + "text '" + t->text + "'";
  if (const auto* u = std::get_if<Criterion::Unfinished>(&c.operand))
    return s + "unfinished '" + u->text + "'";
  return s + "blank";
}

TEST(CriteriaParse, OperatorAndOperandOfCriterionTexts) {
  struct Case {
    std::string_view text;
    Op op;
    Criterion::Operand operand;
    bool empty = false;
  };
  using Tx = Criterion::Text;
  const Case cases[] = {
      {"", Op::Eq, Criterion::Blank{}, true},
      {"=", Op::Eq, Criterion::Blank{}},
      {"<>", Op::Ne, Criterion::Blank{}},
      {"<", Op::Lt, Criterion::Blank{}},
      {"<=", Op::Le, Criterion::Blank{}},
      {">", Op::Gt, Criterion::Blank{}},
      {">=", Op::Ge, Criterion::Blank{}},
      {">=10", Op::Ge, 10.0},
      {"<>-2.5", Op::Ne, -2.5},
      {"5", Op::Eq, 5.0},
      {"= 5 ", Op::Eq, 5.0},
      {"50%", Op::Eq, 0.5},
      {"$1,234", Op::Eq, 1234.0},
      {"2020-01-15", Op::Eq, 43845.0},  // dates are 1900-system serials
      {"12:00", Op::Eq, 0.5},
      // No other spelling is an operator.
      {"=>5", Op::Eq, Tx{">5", {}}},
      {"==5", Op::Eq, Tx{"=5", {}}},
      {"TRUE", Op::Eq, true},
      {"<>false", Op::Ne, false},
      {" TRUE", Op::Eq, Tx{" TRUE", {}}},  // logicals are not trimmed
      {"#n/a", Op::Eq, CellError::NA},
      {">#DIV/0!", Op::Gt, CellError::Div0},
      {"#N/A ", Op::Eq, Tx{"#N/A ", {}}},
      {"a*c", Op::Eq, Tx{"a*c", {}}},
      {"< b ", Op::Lt, Tx{" b ", {}}},  // text kept exactly, spaces included
  };
  for (const Case& c : cases) {
    const Criterion got = Criterion::parse_text(c.text);
    Criterion want;
    want.op = c.op;
    want.operand = c.operand;
    want.empty_criterion = c.empty;
    EXPECT_EQ(describe(got), describe(want)) << "'" << c.text << "'";
  }
}

TEST(CriteriaParse, ArgumentsOfEveryKind) {
  struct Case {
    Value arg;
    std::string want;
  };
  const Case cases[] = {
      // An empty criteria cell selects zeros.
      {Value(), "0 number 0.000000"},
      {N(7), "0 number 7.000000"},
      {B(false), "0 FALSE"},
      {E(CellError::Ref), "0 #REF!"},
      {T(""), "0 empty blank"},
      {T(">3"), "4 number 3.000000"},
      // An array stands for its first element, again while that is an array.
      {A(1, 2, {T("<>x"), N(1)}), "1 text 'x'"},
      {A(1, 1, {A(1, 2, {N(4), N(5)})}), "0 number 4.000000"},
  };
  for (const Case& c : cases) {
    auto got = Criterion::parse_arg(c.arg);
    ASSERT_TRUE(got.has_value()) << c.arg.display();
    EXPECT_EQ(describe(*got), c.want) << c.arg.display();
    EXPECT_EQ(describe(Criterion::parse_arg_truncated(c.arg)), c.want) << c.arg.display();
  }
}

TEST(CriteriaParse, LengthLimitStrictAndTruncated) {
  const std::string a255 = repeat("a", 255);
  // 255 units pass both readers unchanged; the smiley counts two units.
  ASSERT_TRUE(Criterion::parse_arg(T(a255)).has_value());
  ASSERT_TRUE(Criterion::parse_arg(T(repeat("a", 253) + kSmiley)).has_value());
  EXPECT_EQ(Criterion::parse_arg(T(repeat("a", 254) + kSmiley)).error(), CellError::Value);
  EXPECT_EQ(Criterion::parse_arg(T(repeat("x", 300))).error(), CellError::Value);
  // 254 non-BMP characters are 508 units though only 254 characters.
  EXPECT_EQ(Criterion::parse_arg(T(repeat(kSmiley, 128))).error(), CellError::Value);

  // The truncating reader compares with the first 255 units.
  const Criterion cut = Criterion::parse_arg_truncated(T(a255 + "bbbbb"));
  EXPECT_TRUE(cut.matches(T(a255)));
  EXPECT_FALSE(cut.matches(T(a255 + "bbbbb")));
  const Criterion cut_star = Criterion::parse_arg_truncated(T(repeat("a", 254) + "*zzz"));
  EXPECT_TRUE(cut_star.matches(T(repeat("a", 254) + "anything")));
  // A cut number is still read as a number.
  const Criterion cut_num = Criterion::parse_arg_truncated(T(">=" + repeat("1", 253) + "99"));
  EXPECT_TRUE(std::holds_alternative<double>(cut_num.operand));
}

TEST(CriteriaParse, TruncationInsideATwoUnitCharacterIsUnfinished) {
  // "<" + 253 letters is 254 units; the smiley would need units 255 and 256.
  const std::string lt = "<" + repeat("m", 253) + kSmiley + "tail";
  const Criterion c = Criterion::parse_arg_truncated(T(lt));
  EXPECT_EQ(describe(c), "2 unfinished '" + repeat("m", 253) + "'");
  EXPECT_TRUE(c.matches(T("a")));
  EXPECT_TRUE(c.matches(T(repeat("m", 253))));
  EXPECT_FALSE(c.matches(T("z")));
  EXPECT_FALSE(c.matches(N(1)));

  const Criterion gt = Criterion::parse_arg_truncated(T(">=" + repeat("m", 252) + kSmiley));
  EXPECT_TRUE(gt.matches(T("z")));
  EXPECT_FALSE(gt.matches(T(repeat("m", 252))));  // equal is not greater

  // "=" never matches and "<>" always does, whatever the value.
  const std::string eq_text = repeat("q", 254) + kSmiley;
  const Criterion eq = Criterion::parse_arg_truncated(T(eq_text));
  const Criterion ne = Criterion::parse_arg_truncated(T("<>" + repeat("q", 252) + kSmiley));
  for (const Value& v : {T(eq_text), T(repeat("q", 254)), N(0), Value(), E(CellError::NA)}) {
    EXPECT_FALSE(eq.matches(v)) << v.display();
    EXPECT_TRUE(ne.matches(v)) << v.display();
  }
}

struct MatchCase {
  Value criterion;
  Value value;
  bool want;
};

void check_matches(std::span<const MatchCase> cases) {
  for (const MatchCase& c : cases) {
    auto crit = Criterion::parse_arg(c.criterion);
    ASSERT_TRUE(crit.has_value()) << c.criterion.display();
    EXPECT_EQ(crit->matches(c.value), c.want)
        << "criterion '" << c.criterion.display() << "' value '" << c.value.display() << "'";
  }
}

TEST(CriteriaMatch, EmptyAndBlankCriteria) {
  const Value empty;
  const MatchCase cases[] = {
      // The empty criterion: empty cells and zero-length texts only.
      {T(""), empty, true},
      {T(""), T(""), true},
      {T(""), N(0), false},
      {T(""), T(" "), false},
      {T(""), B(false), false},
      // "=" alone: only the empty cell.
      {T("="), empty, true},
      {T("="), T(""), false},
      {T("="), N(0), false},
      // "<>" alone: everything but the empty cell.
      {T("<>"), T(""), true},
      {T("<>"), N(0), true},
      {T("<>"), E(CellError::NA), true},
      {T("<>"), A(1, 1, {N(1)}), true},
      {T("<>"), empty, false},
      // ">" alone: every text of a character or more, nothing else.
      {T(">"), T("a"), true},
      {T(">="), T(" "), true},
      {T(">"), T(""), false},
      {T(">"), N(5), false},
      {T(">"), empty, false},
      {T("<"), T("a"), false},
      {T("<="), T(""), false},
      // An empty criteria cell selects zeros and the text "0", not blanks.
      {empty, N(0), true},
      {empty, T("0"), true},
      {empty, empty, false},
      {empty, T(""), false},
  };
  check_matches(cases);
}

TEST(CriteriaMatch, NumbersLogicalsAndErrors) {
  const MatchCase cases[] = {
      {N(5), N(5), true},
      {N(5), N(5.000000000000001), true},  // equal at fifteen digits
      {N(5), N(5.00000000001), false},
      {T("5"), N(5), true},
      {T("=5"), T(" 5 "), true},
      {T("=5"), T("5%"), false},
      {T("=0.05"), T("5%"), true},
      {T("<>5"), T("abc"), true},
      {T("=5"), T("abc"), false},
      {T("<6"), T("5"), false},  // texts take no part in number order
      {T("<6"), N(5), true},
      {T(">=5"), N(5), true},
      {T(">5"), N(5), false},
      {T("<=-1"), N(-1), true},
      {T("<>5"), B(true), true},
      {T("<>5"), Value(), true},
      {T("=0"), Value(), false},
      {T("=1"), B(true), false},
      {T("<>5"), E(CellError::NA), true},
      {T(">1"), E(CellError::NA), false},
      {T("TRUE"), B(true), true},
      {T("TRUE"), T("TRUE"), false},
      {T("TRUE"), N(1), false},
      {T(">FALSE"), B(true), true},
      {T("<TRUE"), B(false), true},
      {T("<>TRUE"), B(false), true},
      {B(false), B(false), true},
      {T("#N/A"), E(CellError::NA), true},
      {T("#N/A"), T("#N/A"), false},
      {T("#N/A"), E(CellError::Value), false},
      {T(">#DIV/0!"), E(CellError::Value), true},
      {T(">#DIV/0!"), E(CellError::Calc), true},
      {T(">#DIV/0!"), E(CellError::Null), false},
      {T(">#N/A"), E(CellError::Calc), true},  // #CALC! ranks 14, after #BLOCKED!
      {T("<#CALC!"), E(CellError::Blocked), true},
      {T("<>#N/A"), N(1), true},
      {E(CellError::Div0), E(CellError::Div0), true},
      // An array tested is its first element; one nested inside counts as no family.
      {N(1), A(1, 2, {N(1), N(2)}), true},
      {N(1), A(1, 1, {A(1, 1, {N(1)})}), false},
      {T("<>1"), A(1, 1, {A(1, 1, {N(1)})}), true},
  };
  check_matches(cases);
}

TEST(CriteriaMatch, TextsAndWildcards) {
  const MatchCase cases[] = {
      {T("=apple"), T("Apple"), true},
      {T("APPLE"), T("apple"), true},
      {T("apple"), T("apples"), false},
      {T("a*e"), T("apple"), true},
      {T("a*e"), T("ae"), true},
      {T("a*e"), T("apples"), false},
      {T("a?e"), T("ae"), false},
      {T("a?e"), T("ace"), true},
      {T("a~*e"), T("a*e"), true},
      {T("a~*e"), T("abe"), false},
      {T("a~e"), T("ae"), true},
      {T("a~"), T("a~"), true},
      {T("a~"), T("a"), false},
      {T("=>5"), T(">5"), true},
      {T("=>5"), N(6), false},
      {T("apple"), N(1), false},
      {T("<>apple"), N(1), true},
      {T("<>apple"), B(true), true},
      {T("<>apple"), E(CellError::NA), true},
      {T("<>apple"), Value(), true},
      {T("<>apple"), T("APPLE"), false},
      {T("<>a*"), T("banana"), true},
      {T(">=b"), T("B"), true},
      {T(">=b"), T("banana"), true},
      {T(">=b"), T("c"), true},
      {T(">=b"), T("a"), false},
      {T(">=b"), N(5), false},
      {T("<b*"), T("b"), true},  // no wildcards in order comparisons: "b" < "b*"
      {T(">a*"), T("ab"), true},
      {T("<>b"), T(""), true},
      {T("Ä*"), T("äpfel"), true},
      {T("*"), T(""), true},
      {T("*"), N(0), false},
  };
  check_matches(cases);
}

TEST(CriteriaWildcard, Tokens) {
  using K = Token::Kind;
  const Token star{K::AnyRun, 0};
  const Token one{K::AnyOne, 0};
  auto lit = [](char32_t c) { return Token{K::Literal, c}; };
  struct Case {
    std::string_view pattern;
    std::vector<Token> want;
  };
  const Case cases[] = {
      {"", {}},
      {"A*?", {lit(U'a'), star, one}},
      {"~*~?~~", {lit(U'*'), lit(U'?'), lit(U'~')}},
      {"~a~", {lit(U'a'), lit(U'~')}},
      {"~", {lit(U'~')}},
      {"\xC3\x84~\xC3\x96", {lit(U'\u00E4'), lit(U'\u00F6')}},
      // Capital I with dot above keeps its first lower-case code point only.
      {"\xC4\xB0", {lit(U'i')}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize(c.pattern), c.want) << c.pattern;
}

TEST(CriteriaWildcard, WholeTextMatches) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    bool want;
  };
  const Case cases[] = {
      {"", "", true},
      {"", "a", false},
      {"*", "", true},
      {"**", "abc", true},
      {"?", "", false},
      {"??", "\xC3\xA4\xF0\x9F\x98\x80", true},  // characters, not bytes or units
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*ab", "aab", true},
      {"*ab", "abab", true},
      {"*a?c", "abcaxc", true},
      {"*a*a*a", "aaa", true},
      {"*a*a*a", "aa", false},
      {"*~*", "x*", true},
      {"*~*", "x", false},
      {"HELLO", "hello", true},
      {"h?llo*", "HELLO WORLD", true},
      {"\xC4\xB0stanbul", "istanbul", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_match(c.pattern, c.text), c.want) << c.pattern << " / " << c.text;
}

TEST(CriteriaWildcard, MatchFromPrefixAndBudget) {
  const std::vector<Token> ab = tokenize("a*b");
  const std::vector<char32_t> text = lower_chars("AxxBxx");
  std::uint64_t budget = kStepBudget;
  EXPECT_FALSE(match_from(ab, text, true, budget));
  budget = kStepBudget;
  EXPECT_TRUE(match_from(ab, text, false, budget));
  EXPECT_LT(budget, kStepBudget);

  // A run between stars is searched for: it matches with steps to spare and fails once the
  // budget is too small to reach the matching position.
  const std::vector<Token> p = tokenize("*" + repeat("a", 20) + "b*");
  const std::vector<char32_t> t = lower_chars(repeat("a", 200) + "b");
  budget = kStepBudget;
  EXPECT_TRUE(match_from(p, t, true, budget));
  budget = 100;
  EXPECT_FALSE(match_from(p, t, true, budget));
  EXPECT_EQ(budget, 0u);
  budget = 0;
  EXPECT_FALSE(match_from(tokenize(""), lower_chars(""), true, budget));
}

TEST(CriteriaWildcard, StarsAndLiteralRunsCostAboutTheTextLength) {
  // A star, 5,000 letters a and one b against 30,000 letters a and one b: trying every
  // place for the run one after the other would take more than the whole budget.
  const std::string text = repeat("a", 30000) + "b";
  const std::vector<char32_t> chars = lower_chars(text);
  const std::string runs[] = {repeat("a", 5000) + "b", repeat("a", 64), repeat("a", 200) + "b"};
  for (const std::string& run : runs) {
    for (const std::string& pattern : {"*" + run, "*" + run + "*", "**" + run + "**"}) {
      const bool want = text.ends_with(run) || pattern.ends_with("*");
      std::uint64_t budget = kStepBudget;
      EXPECT_EQ(match_from(tokenize(pattern), chars, true, budget), want) << pattern.size();
      EXPECT_LT(kStepBudget - budget, 5 * chars.size()) << pattern.size();
      EXPECT_EQ(wildcard_match(pattern, text), want);
      EXPECT_EQ(Criterion::parse_text(pattern).matches(T(text)), want);
    }
    EXPECT_EQ(wildcard_find("*" + run, text, 0), text.find(run));
  }
}

TEST(CriteriaWildcard, BudgetEndsWhatCannotBeSearchedInOnePass) {
  // A run longer than 256 tokens with "?" in it is tried place by place; here every place
  // costs about 5,000 steps, so the budget runs out long before the match at the end.
  const std::string pattern = "*" + repeat("a", 5000) + "?b*";
  const std::string text = repeat("a", 30000) + "b";
  std::uint64_t budget = kStepBudget;
  EXPECT_FALSE(match_from(tokenize(pattern), lower_chars(text), true, budget));
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(wildcard_find(pattern, text, 0), std::nullopt);
  // A criterion holding the pattern answers no match, so "<>" selects the text.
  EXPECT_TRUE(Criterion::parse_text("<>" + pattern).matches(T(text)));
  // Within reach the same pattern matches.
  EXPECT_TRUE(wildcard_match(pattern, repeat("a", 6000) + "b"));
}

// Whether tokens from index i on match a prefix (or, with `whole`, all) of the characters
// from index j on, for every i and j: slow, and plainly right.
std::vector<std::vector<char>> reference_table(std::span<const Token> tk,
                                               std::span<const char32_t> ch, bool whole) {
  using K = Token::Kind;
  const std::size_t nt = tk.size(), nc = ch.size();
  std::vector<std::vector<char>> ok(nt + 1, std::vector<char>(nc + 1, 0));
  for (std::size_t j = 0; j <= nc; ++j) ok[nt][j] = !whole || j == nc;
  for (std::size_t i = nt; i-- > 0;) {
    for (std::size_t j = nc + 1; j-- > 0;) {
      const Token& k = tk[i];
      if (k.kind == K::AnyRun) {
        ok[i][j] = ok[i + 1][j] || (j < nc && ok[i][j + 1]);
      } else {
        ok[i][j] = j < nc && (k.kind == K::AnyOne || k.ch == ch[j]) && ok[i + 1][j + 1];
      }
    }
  }
  return ok;
}

std::optional<std::size_t> reference_find(std::string_view pattern, std::string_view text,
                                          std::size_t start) {
  std::vector<Token> tk = tokenize(pattern);
  while (!tk.empty() && tk.front().kind == Token::Kind::AnyRun) tk.erase(tk.begin());
  const std::vector<char32_t> ch = lower_chars(text);
  if (tk.empty()) return start <= ch.size() ? std::optional(start) : std::nullopt;
  const auto ok = reference_table(tk, ch, false);
  for (std::size_t s = start; s < ch.size(); ++s)
    if (ok[0][s]) return s;
  return std::nullopt;
}

TEST(CriteriaWildcard, AgreesWithAPlainMatcherOnRandomPatterns) {
  std::mt19937 rng(11);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // Few letters, so that runs repeat themselves and partial matches abound; letters of
  // both cases, a two-byte and a four-byte character, and the three wildcard characters.
  const std::vector<std::string> letters = {"a", "b", "A", "\xC3\xA4", "\xC3\x84", kSmiley};
  const std::vector<std::string> marks = {"*", "?", "~"};
  auto random_text = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
      s += pick(8) == 0 ? marks[pick(3)] : letters[pick(letters.size())];
    return s;
  };
  // Patterns are often cut from the text with some characters turned into wildcards, so
  // that many of them match.
  auto random_pattern = [&](const std::string& text, std::size_t n, std::size_t star_every,
                            std::size_t one_every) {
    const std::vector<char32_t> cs = lower_chars(text);
    std::string s;
    if (pick(2) == 0 || cs.empty()) return random_text(n);
    const std::size_t from = pick(cs.size());
    for (std::size_t i = from; i < cs.size() && i - from < n; ++i) {
      if (pick(star_every) == 0) s += "*";
      if (pick(one_every) == 0) {
        s += "?";
        continue;
      }
      if (pick(20) == 0) continue;
      std::string one;
      core::utf8_append(one, cs[i]);
      if (one == "*" || one == "?" || one == "~") s += "~";
      s += one;
    }
    if (pick(2) == 0) s = "*" + s;
    if (pick(2) == 0) s += "*";
    return s;
  };
  struct Size {
    std::size_t text;
    std::size_t pattern;
    std::size_t star_every;
    std::size_t one_every;
    int rounds;
  };
  // Short runs go place by place, middle ones bit-parallel over one to four words, long
  // literal runs by their borders, long runs with "?" place by place again.
  const Size sizes[] = {{12, 8, 4, 8, 20000},
                        {400, 300, 150, 40, 600},
                        {700, 400, 2000, 100000, 100},
                        {700, 400, 2000, 200, 100}};
  for (const Size& size : sizes) {
    for (int round = 0; round < size.rounds; ++round) {
      const std::string text = random_text(pick(size.text + 1));
      const std::string pattern =
          random_pattern(text, pick(size.pattern + 1), size.star_every, size.one_every);
      const std::vector<Token> tk = tokenize(pattern);
      const std::vector<char32_t> ch = lower_chars(text);
      for (bool whole : {true, false}) {
        std::uint64_t budget = kStepBudget;
        ASSERT_EQ(match_from(tk, ch, whole, budget), bool(reference_table(tk, ch, whole)[0][0]))
            << pattern << " / " << text << " whole " << whole;
      }
      const std::size_t start = pick(ch.size() + 2);
      ASSERT_EQ(wildcard_find(pattern, text, start), reference_find(pattern, text, start))
          << pattern << " in " << text << " from " << start;
    }
  }
}

TEST(CriteriaWildcard, Find) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    std::size_t start;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {"*b", "abc", 0, 1},
      {"b", "abc", 0, 1},
      {"B", "abcb", 2, 3},
      {"", "abc", 3, 3},
      {"", "abc", 4, std::nullopt},
      {"**", "abc", 1, 1},
      {"c", "abc", 3, std::nullopt},
      {"c", "abc", 0, 2},
      {"?c", "abc", 0, 1},
      {"??", "abc", 2, std::nullopt},
      {"?*c", "abc", 0, 0},
      {"a?c", "xxabcx", 0, 2},
      {"b*d", "abcbd", 0, 1},
      {"x", "abc", 0, std::nullopt},
      {"~*", "a*b", 0, 1},
      {"\xC3\xA4", "x\xF0\x9F\x98\x80\xC3\x84", 0, 2},  // character positions
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcard_find(c.pattern, c.text, c.start), c.want)
        << c.pattern << " in " << c.text << " from " << c.start;
}

TEST(CriteriaWildcard, HasWildcards) {
  const std::pair<std::string_view, bool> cases[] = {
      {"abc", false}, {"", false}, {"a*", true}, {"?", true}, {"~*", true}, {"a~b", true},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(has_wildcards(text), want) << text;
}

TEST(CriteriaLookup, LookupEqual) {
  struct Case {
    Value lookup;
    Value candidate;
    bool wildcard;
    bool want;
  };
  const Case cases[] = {
      {N(0.1 + 0.2), N(0.3), false, false},
      {N(0.3), N(0.3), false, true},
      {N(1), T("1"), false, false},
      {T("ABC"), T("abc"), false, true},
      {T("A*"), T("abc"), false, false},
      {T("A*"), T("abc"), true, true},
      {T("a~*"), T("a*"), true, true},
      {T("Straße"), T("STRASSE"), false, false},
      {T("abc"), N(1), true, false},
      {B(true), B(true), false, true},
      {B(true), N(1), false, false},
      {E(CellError::NA), E(CellError::NA), false, true},
      {E(CellError::NA), E(CellError::Ref), false, false},
      {Value(), Value(), false, true},
      {Value(), N(0), false, false},
      {A(1, 2, {N(1), N(2)}), N(1), false, true},
      {A(1, 1, {A(1, 1, {N(1)})}), N(1), false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lookup_equal(c.lookup, c.candidate, c.wildcard), c.want)
        << c.lookup.display() << " / " << c.candidate.display();
}

}  // namespace
}  // namespace tabrix::functions::criteria
