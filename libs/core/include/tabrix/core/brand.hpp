#pragma once
// The filter every user-visible diagnostic passes through: error texts, log lines and the
// failure handler's report name the product publicly, never by its internal words.

#include <string>
#include <string_view>

namespace tabrix::core {

// A copy of `text` with each internal word, matched as a substring without regard to ASCII
// case, replaced by its public name. Never fails; bytes outside the matches are kept as they
// are, so UTF-8 text stays valid.
std::string public_diagnostic(std::string_view text);

}  // namespace tabrix::core
