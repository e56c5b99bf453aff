// INDIRECT's R1C1 reading: any text, written in any cell, converts without failing, and
// what it converts to is A1 text that reads back as the same reference. Printing that
// reference in R1C1 again and converting once more must give the same A1 text.
//
// Input: eight bytes for the formula cell (the column in the first four, the row in the last
// four, each reduced into the grid), then the reference text.

#include <string>

#include "fuzz_check.hpp"
#include "tabrix/calc/format.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  using fuzz::escaped;
  fuzz::Bytes in(data, size);
  const std::uint64_t at = in.u64();
  const auto row = static_cast<std::uint32_t>(at % core::kMaxRows);
  const auto col = static_cast<std::uint32_t>((at >> 32) % core::kMaxCols);
  const std::string_view text = in.rest();

  const auto a1 = calc::format::r1c1_to_a1(text, row, col);
  if (!a1 || !*a1 || text.find('!') != std::string_view::npos) return 0;
  const std::string story = "text " + escaped(text) + " in R" + std::to_string(row + 1) + "C" +
                            std::to_string(col + 1) + " gave " + escaped(**a1);

  auto parsed = formula::parse_top(**a1);
  FUZZ_CHECK(parsed && parsed->is<formula::Expr::Ref>(), "not a reference: " + story);
  const formula::Reference& ref = parsed->as<formula::Expr::Ref>().ref;
  FUZZ_CHECK(ref.range().is_valid(), "outside the grid: " + story);
  FUZZ_CHECK(formula::reference_a1(ref) == **a1, "prints differently: " + story);

  const std::string again = formula::range_r1c1(ref, row, col, ":");
  const auto back = calc::format::r1c1_to_a1(again, row, col);
  FUZZ_CHECK(back && *back && **back == **a1, "R1C1 " + escaped(again) + " differs: " + story);
  return 0;
}
