// FILTERXML over arbitrary documents and expressions: the budget pass and the expression
// scan run before the XML library sees the text, and whatever passes them must come back
// as a value a cell can hold: #VALUE! or an error of the arguments, a number, a text within
// the cell limit, or a column of at most 4,096 such values.
//
// Input: the expression, a zero byte, the document.

#include <cmath>
#include <vector>

#include "fuzz_check.hpp"
#include "tabrix/functions/xml.hpp"

namespace {

using namespace tabrix;
using core::Value;

bool storable(const Value& v) {
  if (v.is_number()) return std::isfinite(v.as_number());
  if (v.is_text()) return v.as_text().size() <= 4 * functions::util::kMaxTextLength;
  return !v.is_array();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  const std::string_view xpath = in.until('\0');
  const std::string_view xml = in.rest();
  const std::vector<functions::Arg> args{{Value::text(xml), false}, {Value::text(xpath), false}};
  const functions::util::Outcome out = functions::xml::filterxml(args);
  if (!out) {
    FUZZ_CHECK(out.error() == core::CellError::Value, fuzz::escaped(xml));
    return 0;
  }
  if (out->is_array()) {
    const core::Array& a = out->as_array();
    FUZZ_CHECK(a.cols() == 1 && a.rows() >= 2 && a.rows() <= functions::xml::kMaxNodes,
               fuzz::escaped(xml));
    for (const Value& v : a.data()) FUZZ_CHECK(storable(v), fuzz::escaped(xml));
  } else {
    FUZZ_CHECK(storable(*out), fuzz::escaped(xml));
  }
  return 0;
}
