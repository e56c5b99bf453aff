#pragma once
// The implementations of the text list, by family, for the rows of text_rows.cpp.

#include <span>

#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::text {

#define TABRIX_TEXT_FN(name) core::Value name(std::span<const Arg> args, Ctx& ctx)

// Characters.
TABRIX_TEXT_FN(len);
TABRIX_TEXT_FN(left);
TABRIX_TEXT_FN(right);
TABRIX_TEXT_FN(mid);
TABRIX_TEXT_FN(lower);
TABRIX_TEXT_FN(upper);
TABRIX_TEXT_FN(proper);
TABRIX_TEXT_FN(trim);
TABRIX_TEXT_FN(clean);
TABRIX_TEXT_FN(exact);
TABRIX_TEXT_FN(char_fn);
TABRIX_TEXT_FN(code);
TABRIX_TEXT_FN(unichar);
TABRIX_TEXT_FN(unicode);
TABRIX_TEXT_FN(t);
TABRIX_TEXT_FN(identity);
// Searching and replacing.
TABRIX_TEXT_FN(find);
TABRIX_TEXT_FN(search);
TABRIX_TEXT_FN(substitute);
TABRIX_TEXT_FN(replace);
TABRIX_TEXT_FN(rept);
// Joining and conversion.
TABRIX_TEXT_FN(concatenate);
TABRIX_TEXT_FN(concat);
TABRIX_TEXT_FN(textjoin);
TABRIX_TEXT_FN(valuetotext);
TABRIX_TEXT_FN(arraytotext);
TABRIX_TEXT_FN(value);
TABRIX_TEXT_FN(numbervalue);
// Delimiters.
TABRIX_TEXT_FN(textbefore);
TABRIX_TEXT_FN(textafter);
TABRIX_TEXT_FN(textsplit);
// Numbers as text.
TABRIX_TEXT_FN(fixed);
TABRIX_TEXT_FN(dollar);
TABRIX_TEXT_FN(bahttext);
// Regular expressions.
TABRIX_TEXT_FN(regextest);
TABRIX_TEXT_FN(regexextract);
TABRIX_TEXT_FN(regexreplace);

#undef TABRIX_TEXT_FN

}  // namespace tabrix::functions::text
