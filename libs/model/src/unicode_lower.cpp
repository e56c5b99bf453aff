#include "unicode_lower.hpp"

#include <unicode/uchar.h>

#include <vector>

#include "tabrix/core/text_case.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::model {

namespace {

constexpr char32_t kCapitalSigma = 0x3A3;
constexpr char32_t kSmallSigma = 0x3C3;
constexpr char32_t kFinalSigma = 0x3C2;
// The capital sigma in UTF-8: texts without it need no context at all.
constexpr std::string_view kCapitalSigmaUtf8 = "\xCE\xA3";

bool cased(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED) != 0;
}
bool case_ignorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE) != 0;
}

// True when the first character of [first, last) that is not case-ignorable is a cased
// letter; reverse iterators look backwards.
template <class It>
bool cased_past_ignorables(It first, It last) {
  for (; first != last; ++first)
    if (!case_ignorable(*first)) return cased(*first);
  return false;
}

}  // namespace

void append_unicode_lower(std::string& out, std::string_view text) {
  if (text.find(kCapitalSigmaUtf8) == std::string_view::npos) {
    for (std::size_t i = 0; i < text.size();) {
      const core::Utf8Char c = core::utf8_decode_lenient(text, i);
      core::append_lower_case(out, c.code);
      i += c.length;
    }
    return;
  }
  std::vector<char32_t> codes;
  codes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, i);
    codes.push_back(c.code);
    i += c.length;
  }
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (codes[i] != kCapitalSigma) {
      core::append_lower_case(out, codes[i]);
      continue;
    }
    // Final when a cased letter comes before it and none after it, case-ignorable
    // characters (apostrophes, combining marks) skipped on both sides.
    const bool after_letter =
        cased_past_ignorables(codes.rbegin() + static_cast<long>(codes.size() - i), codes.rend());
    const bool before_letter =
        cased_past_ignorables(codes.begin() + static_cast<long>(i + 1), codes.end());
    core::utf8_append(out, after_letter && !before_letter ? kFinalSigma : kSmallSigma);
  }
}

}  // namespace tabrix::model
