// The wildcard matcher of criteria, lookups and SEARCH, checked against a plain dynamic-
// programming reading of the same tokens and characters: whole matches for
// `wildcard_match`, the first start at or after a position for `wildcard_find`. Criterion
// texts made of the same bytes are read and tested too.
//
// Input: one byte (the start position of the search), the pattern, a zero byte, the text.

#include <optional>
#include <vector>

#include "fuzz_check.hpp"
#include "tabrix/functions/criteria.hpp"

namespace {

using namespace tabrix::functions::criteria;

// at[i][j]: tokens from i on match the characters from j on, wholly or (without `whole`)
// some prefix of them.
std::vector<std::vector<char>> reference_table(const std::vector<Token>& tokens,
                                               const std::vector<char32_t>& chars, bool whole) {
  const std::size_t nt = tokens.size();
  const std::size_t nc = chars.size();
  std::vector<std::vector<char>> at(nt + 1, std::vector<char>(nc + 1, 0));
  for (std::size_t j = 0; j <= nc; ++j) at[nt][j] = whole ? j == nc : 1;
  for (std::size_t i = nt; i-- > 0;) {
    for (std::size_t j = nc + 1; j-- > 0;) {
      const Token& k = tokens[i];
      if (k.kind == Token::Kind::AnyRun) {
        at[i][j] = at[i + 1][j] || (j < nc && at[i][j + 1]);
      } else {
        at[i][j] =
            j < nc && (k.kind == Token::Kind::AnyOne || k.ch == chars[j]) && at[i + 1][j + 1];
      }
    }
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tabrix::fuzz::escaped;
  tabrix::fuzz::Bytes in(data, size);
  const std::size_t start = in.byte();
  const std::string_view pattern = in.until('\0');
  const std::string_view text = in.rest();

  const std::vector<Token> tokens = tokenize(pattern);
  const std::vector<char32_t> chars = lower_chars(text);
  const std::string story = "pattern " + escaped(pattern) + " text " + escaped(text);

  const bool whole = reference_table(tokens, chars, true)[0][0];
  FUZZ_CHECK(wildcard_match(pattern, text) == whole, "wildcard_match: " + story);

  std::size_t lead = 0;
  while (lead < tokens.size() && tokens[lead].kind == Token::Kind::AnyRun) ++lead;
  const std::vector<Token> rest(tokens.begin() + static_cast<std::ptrdiff_t>(lead), tokens.end());
  std::optional<std::size_t> first;
  if (rest.empty()) {
    if (start <= chars.size()) first = start;
  } else {
    const auto prefix = reference_table(rest, chars, false);
    for (std::size_t s = start; s < chars.size() && !first; ++s)
      if (prefix[0][s]) first = s;
  }
  FUZZ_CHECK(wildcard_find(pattern, text, start) == first,
             "wildcard_find from " + std::to_string(start) + ": " + story);

  const Criterion criterion = Criterion::parse_text(pattern);
  for (const auto& v :
       {tabrix::core::Value::text(text), tabrix::core::Value::number(1.0), tabrix::core::Value()})
    (void)criterion.matches(v);
  (void)has_wildcards(pattern);
  return 0;
}
