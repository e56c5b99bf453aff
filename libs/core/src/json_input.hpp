#pragma once
// What the text input and the tree input share, kept out of the public header.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "tabrix/core/json.hpp"

namespace tabrix::core::json_detail {

// How a captured value words the count it wanted when elements are left over.
std::string expected_in_seq(std::size_t n);

// Reads `tree` through the tree input; `buffered` when it is a captured value read again.
JsonResult<void> read_tree_input(const nlohmann::json& tree, bool buffered, std::size_t max_depth,
                                 JsonReadFn read);

}  // namespace tabrix::core::json_detail
