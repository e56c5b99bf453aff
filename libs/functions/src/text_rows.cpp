// The text list, in its listing order; the implementations live with their families.

#include "rows_common.hpp"
#include "tabrix/functions/rows.hpp"
#include "text_fns.hpp"

namespace tabrix::functions::text {

using namespace rows_detail;

namespace {

// TEXTBEFORE and TEXTAFTER: the delimiter and the not-found value are taken whole.
constexpr std::uint8_t K101110[] = {1, 0, 1, 1, 1, 0};
// TEXTSPLIT: both delimiters and the pad value are taken whole.
constexpr std::uint8_t K100110[] = {1, 0, 0, 1, 1, 0};

FunctionSpec row(std::string_view name, std::span<const std::uint8_t> kinds,
                 std::string_view syntax, std::string_view description, std::size_t min,
                 std::size_t max, Impl impl, Category cat = Category::Text) {
  return FunctionSpec{name, kinds, {}, syntax, description, min, max, impl, cat, false};
}

}  // namespace

std::vector<FunctionSpec> specs() {
  constexpr std::size_t U = kUnlimited;
  return {
      row("CONCATENATE", K1, "CONCATENATE(text1, [text2], ...)",
          "Joins several text values into one.", 1, U, concatenate),
      row("CONCAT", K0, "CONCAT(text1, [text2], ...)",
          "Joins text from values and every cell of ranges, without a separator.", 1, U, concat),
      row("TEXTJOIN", K010, "TEXTJOIN(delimiter, ignore_empty, text1, [text2], ...)",
          "Joins text from values and ranges with a delimiter, optionally skipping empty items.", 3,
          U, textjoin),
      row("LEFT", K1, "LEFT(text, [num_chars])", "Returns the first characters of a text.", 1, 2,
          left),
      row("LEFTB", K1, "LEFTB(text, [num_bytes])",
          "Byte version of LEFT (same as LEFT for single-byte text).", 1, 2, left),
      row("RIGHT", K1, "RIGHT(text, [num_chars])", "Returns the last characters of a text.", 1, 2,
          right),
      row("RIGHTB", K1, "RIGHTB(text, [num_bytes])",
          "Byte version of RIGHT (same as RIGHT for single-byte text).", 1, 2, right),
      row("MID", K1, "MID(text, start_num, num_chars)",
          "Returns characters from the middle of a text.", 3, 3, mid),
      row("MIDB", K1, "MIDB(text, start_num, num_bytes)",
          "Byte version of MID (same as MID for single-byte text).", 3, 3, mid),
      row("LEN", K1, "LEN(text)", "Counts the characters in a text.", 1, 1, len),
      row("LENB", K1, "LENB(text)", "Byte version of LEN (same as LEN for single-byte text).", 1, 1,
          len),
      row("LOWER", K1, "LOWER(text)", "Converts text to lower case.", 1, 1, lower),
      row("UPPER", K1, "UPPER(text)", "Converts text to upper case.", 1, 1, upper),
      row("PROPER", K1, "PROPER(text)",
          "Capitalises the first letter of each word and lower-cases the rest.", 1, 1, proper),
      row("TRIM", K1, "TRIM(text)",
          "Removes leading and trailing spaces and collapses runs of spaces to one.", 1, 1, trim),
      row("CLEAN", K1, "CLEAN(text)", "Removes non-printable control characters from text.", 1, 1,
          clean),
      row("SUBSTITUTE", K1, "SUBSTITUTE(text, old_text, new_text, [instance_num])",
          "Replaces occurrences of one text with another, optionally only a given occurrence.", 3,
          4, substitute),
      row("REPLACE", K1, "REPLACE(old_text, start_num, num_chars, new_text)",
          "Replaces part of a text by position.", 4, 4, replace),
      row("REPLACEB", K1, "REPLACEB(old_text, start_num, num_bytes, new_text)",
          "Byte version of REPLACE.", 4, 4, replace),
      row("REPT", K1, "REPT(text, number_times)", "Repeats a text a given number of times.", 2, 2,
          rept),
      row("FIND", K1, "FIND(find_text, within_text, [start_num])",
          "Finds the position of one text in another (case-sensitive).", 2, 3, find),
      row("FINDB", K1, "FINDB(find_text, within_text, [start_num])", "Byte version of FIND.", 2, 3,
          find),
      row("SEARCH", K1, "SEARCH(find_text, within_text, [start_num])",
          "Finds the position of one text in another, ignoring case and allowing wildcards.", 2, 3,
          search),
      row("SEARCHB", K1, "SEARCHB(find_text, within_text, [start_num])", "Byte version of SEARCH.",
          2, 3, search),
      row("EXACT", K1, "EXACT(text1, text2)", "TRUE when two texts are identical, including case.",
          2, 2, exact),
      row("CHAR", K1, "CHAR(number)",
          "Returns the character for a code from the Windows-1252 character set.", 1, 1, char_fn),
      row("CODE", K1, "CODE(text)",
          "Returns the Windows-1252 code of the first character of a text.", 1, 1, code),
      row("UNICHAR", K1, "UNICHAR(number)", "Returns the character for a Unicode code point.", 1, 1,
          unichar),
      row("UNICODE", K1, "UNICODE(text)",
          "Returns the Unicode code point of the first character of a text.", 1, 1, unicode),
      row("VALUE", K1, "VALUE(text)",
          "Converts text that looks like a number, date or time into a number.", 1, 1, value),
      row("NUMBERVALUE", K1, "NUMBERVALUE(text, [decimal_separator], [group_separator])",
          "Converts text to a number using the given decimal and group separators.", 1, 3,
          numbervalue),
      row("FIXED", K1, "FIXED(number, [decimals], [no_commas])",
          "Rounds a number and formats it as text with fixed decimals and optional thousands "
          "separators.",
          1, 3, fixed),
      row("DOLLAR", K1, "DOLLAR(number, [decimals])", "Formats a number as currency text.", 1, 2,
          dollar),
      row("USDOLLAR", K1, "USDOLLAR(number, [decimals])",
          "Formats a number as currency text, like DOLLAR.", 1, 2, dollar, Category::Compatibility),
      row("BAHTTEXT", K1, "BAHTTEXT(number)", "Spells out a number in Thai words with Baht.", 1, 1,
          bahttext),
      row("T", K1, "T(value)", "Returns the value if it is text, otherwise empty text.", 1, 1, t),
      row("TEXTBEFORE", K101110,
          "TEXTBEFORE(text, delimiter, [instance_num], [match_mode], [match_end], "
          "[if_not_found])",
          "Returns the text that comes before a delimiter.", 2, 6, textbefore),
      row("TEXTAFTER", K101110,
          "TEXTAFTER(text, delimiter, [instance_num], [match_mode], [match_end], "
          "[if_not_found])",
          "Returns the text that comes after a delimiter.", 2, 6, textafter),
      row("TEXTSPLIT", K100110,
          "TEXTSPLIT(text, col_delimiter, [row_delimiter], [ignore_empty], [match_mode], "
          "[pad_with])",
          "Splits text into a grid of columns and rows at the given delimiters.", 2, 6, textsplit),
      row("VALUETOTEXT", K1, "VALUETOTEXT(value, [format])",
          "Converts any value to text, optionally in strict (quoted) form.", 1, 2, valuetotext),
      row("ARRAYTOTEXT", K01, "ARRAYTOTEXT(array, [format])",
          "Converts an array to text, either as a comma list or as a strict array constant.", 1, 2,
          arraytotext),
      row("REGEXTEST", K1, "REGEXTEST(text, pattern, [case_sensitivity])",
          "TRUE when a regular expression matches somewhere in the text.", 2, 3, regextest),
      row("REGEXEXTRACT", K1, "REGEXEXTRACT(text, pattern, [return_mode], [case_sensitivity])",
          "Extracts the first match, all matches or the capture groups of a regular expression.", 2,
          4, regexextract),
      row("REGEXREPLACE", K1,
          "REGEXREPLACE(text, pattern, replacement, [occurrence], [case_sensitivity])",
          "Replaces matches of a regular expression, all of them or a chosen occurrence.", 3, 5,
          regexreplace),
      row("ASC", K1, "ASC(text)",
          "Converts full-width characters to half-width (no change for single-byte text).", 1, 1,
          identity),
      row("DBCS", K1, "DBCS(text)",
          "Converts half-width characters to full-width (no change in this locale).", 1, 1,
          identity),
      row("JIS", K1, "JIS(text)",
          "Converts half-width characters to full-width (no change in this locale).", 1, 1,
          identity),
      row("PHONETIC", K1, "PHONETIC(reference)",
          "Returns the phonetic (furigana) text; here the text itself.", 1, 1, identity),
  };
}

}  // namespace tabrix::functions::text
