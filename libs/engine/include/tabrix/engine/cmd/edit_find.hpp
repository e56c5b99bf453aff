#pragma once
// Find and replace, and the one spreadsheet wildcard matcher of the program ("*", "?" and
// "~" escapes), which filters, pivots and macros call as well. Callers that compare without
// case lowercase both sides first, whole strings at a time.

#include <string>
#include <string_view>

#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::engine::cmd::edit::find {

// The whole text against the whole pattern, characters compared exactly.
bool wildcard(std::string_view text, std::string_view pattern);
// A search text with "*" or "?" is a wildcard pattern (wrapped in stars unless whole cell);
// any other is literal, a substring or the whole text.
bool matches(std::string_view text, std::string_view what, bool match_case, bool whole_cell);
// Every occurrence of `what` replaced regardless of case, the text around keeping its case.
std::string replace_ci(std::string_view text, std::string_view what, std::string_view with);
// Every character lowercases to one character of the same UTF-8 length.
bool folds_in_place(std::string_view text);
// The lowercase form of a whole string (a final sigma becomes "ς").
std::string lower(std::string_view text);

Result find(Session& session, const Json& params);
Result replace(Session& session, const Json& params);

}  // namespace tabrix::engine::cmd::edit::find
