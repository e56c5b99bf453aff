// Formula text. Whatever the parser accepts must survive being printed and read again in
// every spelling the system writes (display, file, R1C1, Spanish input) and its JSON form;
// the round trip and its deliberate normalisations are the formula tests' own.
//
// Input: the formula text. A first byte below 4 is taken as flags instead (1: comma as the
// decimal separator, 2: top-level commas as unions, as defined names are read).

#include <string>

#include "formula_round_trip.hpp"
#include "fuzz_check.hpp"
#include "tabrix/formula/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  fuzz::Bytes in(data, size);
  std::uint8_t flags = 0;
  if (size > 0 && data[0] < 4) flags = in.byte();
  const bool comma_decimal = flags & 1;
  const bool union_commas = flags & 2;
  const std::string_view text = in.rest();

  const auto parsed = formula::parse_top(text, comma_decimal, union_commas);
  if (!parsed) return 0;
  const std::string failure = test_support::formula_round_trip_failure(*parsed, union_commas);
  FUZZ_CHECK(failure.empty(), "formula " + fuzz::escaped(text) + "\n  " + failure);
  return 0;
}
