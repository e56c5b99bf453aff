#pragma once
// The lower-case form of a whole text under which query names and the text keys of a data
// model's one side are told apart ignoring case. Unlike the per-character mapping that
// worksheet comparison uses, a capital sigma that ends a word becomes the final small sigma,
// as lower-casing a whole text does in every language: "ΟΔΟΣ" lowers to "οδος".

#include <string>
#include <string_view>

namespace tabrix::model {

// Appends the full lower-case mapping of `text` to `out`: each character by its full
// mapping (U+0130 becomes "i" and U+0307), a capital sigma by its word context.
void append_unicode_lower(std::string& out, std::string_view text);

}  // namespace tabrix::model
