#pragma once
// FILTERXML: an XPath 1.0 expression over an XML text, both from cell content. Before any
// tree is built, a streaming pass measures the document (items, nesting) and a scan
// measures the expression (tokens, brackets, predicate nesting), and their product bounds
// the evaluation's work; documents with a type declaration are refused, so no DTD is read
// and no entity reaches outside the text. Only non-empty node sets are results.

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::xml {

inline constexpr std::size_t kMaxDocumentBytes = 131'068;
inline constexpr std::size_t kMaxDocumentChars = 32'767;
inline constexpr std::size_t kMaxItems = 4'096;
inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxExpressionBytes = 1'024;
inline constexpr std::size_t kMaxBrackets = 32;
inline constexpr std::size_t kMaxTokens = 128;
inline constexpr std::uint64_t kMaxCost = 16'000'000;
inline constexpr std::size_t kMaxNodes = 4'096;

// The item count N of a document (1 plus tags, attributes, texts, comments...), or
// nothing when it is malformed, too deep, too large or declares a document type.
std::optional<std::size_t> document_items(std::string_view xml);

// The token count T and deepest predicate nesting P of an expression, or nothing when it
// breaks the shape rules (length, brackets, namespace prefixes, token count).
struct ExpressionShape {
  std::size_t tokens = 1;
  std::size_t predicate_depth = 0;
};
std::optional<ExpressionShape> expression_shape(std::string_view xpath);

// FILTERXML(xml, xpath): one value, or a column of values in document order.
util::Outcome filterxml(std::span<const Arg> args);

}  // namespace tabrix::functions::xml
