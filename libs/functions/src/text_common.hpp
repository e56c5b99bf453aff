#pragma once
// Pieces every text function shares: character counting over UTF-8, the length limit, the
// work bound of texts built by appending, and the argument conventions of the family.
//
// Texts stay UTF-8 throughout. Positions are counted in code points, so the helpers below
// convert between a character index and a byte offset rather than decoding whole texts
// into code-point vectors where a byte search serves (UTF-8 is self-synchronising: a byte
// match of valid texts is a character match).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::text {

using core::CellError;
using core::Value;
using util::Outcome;

// Largest UTF-8 size of a text within the length limit: texts built by appending stop here.
inline constexpr std::size_t kWorkBound = 4 * util::kMaxTextLength;
// Counts above this are read as this.
inline constexpr double kMaxCount = 1'000'000'000.0;

inline std::unexpected<CellError> fail(CellError e) {
  return std::unexpected(e);
}

// A text argument read without a copy when it already is a text; otherwise converted into
// `storage`, which the view then borrows.
std::expected<std::string_view, CellError> text_view(std::span<const Arg> args, std::size_t i,
                                                     std::string& storage);

// Code points of a text (each invalid byte one character, as everywhere else).
std::vector<char32_t> chars(std::string_view s);
// Code points of a text lower-cased to the first character of each mapping: comparison
// without case that keeps every length.
std::vector<char32_t> lower_chars(std::string_view s);
void append(std::string& out, char32_t c);
std::string encode(std::span<const char32_t> cs);

// Byte offset of character index k; the text's size when it has k characters or fewer.
std::size_t byte_at(std::string_view s, std::size_t k) noexcept;

// A built text as a value, or #VALUE! beyond the length limit.
Outcome check_len(std::string&& s);

// The text of a joined piece: arrays by their first element, texts as they are.
std::expected<std::string, CellError> piece(const Value& v);

// VALUETOTEXT's form of one value (strict: texts quoted, inner quotes doubled).
std::string value_text(const Value& v, bool strict);

// An argument left empty between separators (not an empty cell).
inline bool omitted(std::span<const Arg> args, std::size_t i) noexcept {
  return i < args.size() && !util::given(args, i);
}

// A count read as a number: truncated; NaN or below `lower` #VALUE!; capped at 1e9.
std::expected<double, CellError> count(std::expected<double, CellError> x, double lower);

// An integer option: #NUM! when not finite or beyond 2^53, else truncated.
inline std::expected<std::int64_t, CellError> int_option(std::span<const Arg> args, std::size_t i,
                                                         std::int64_t dflt) {
  return util::opt_int(args, i, dflt);
}

// A text, a start position (1 or more) and a count (0 or more), read in that order: the
// arguments of MID and REPLACE.
struct Positioned {
  std::string text;
  double start;
  double count;
};
std::expected<Positioned, CellError> positioned(std::span<const Arg> args);

// Trims Unicode white space from both ends.
std::string_view trim_space(std::string_view s);
bool is_space(char32_t c);

}  // namespace tabrix::functions::text
