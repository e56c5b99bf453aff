// Formula trees in their JSON form, read with the nesting limit lifted as the snapshot
// stream reads them.

#include "json_roundtrip.hpp"
#include "tabrix/formula/expr_json.hpp"
#include "tabrix/formula/print.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_json_reader(text, formula::read_expr, fuzz::kEqual, core::kJsonNoDepthLimit);
  // Whatever tree reads must also print, in any dialect.
  if (auto tree = formula::expr_from_json(text)) {
    std::string out;
    formula::write_expr(out, *tree, formula::R1C1(3, 3));
    (void)formula::print(*tree);
  }
  return 0;
}
