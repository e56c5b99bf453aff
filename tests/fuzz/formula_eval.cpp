// Formula text evaluated against a small workbook: two sheets of numbers, texts and errors,
// a table, a spill, and names (one that refers to itself). Whatever the text, evaluation
// ends, leaves the evaluator's nesting depth at zero, gives no number that is not finite,
// no array beyond the cell limit, and the same value when evaluated again.
//
// Input: the formula text. A first byte below 4 is taken as flags instead (1: implicit
// intersection, as legacy formulas evaluate; 2: evaluate in the formula's own cell B2 of
// the second sheet).

#include <cmath>
#include <string>

#include "../../libs/calc/tests/workbook_host.hpp"
#include "fuzz_check.hpp"
#include "tabrix/calc/eval.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace {

using namespace tabrix;
using core::Value;

model::Workbook fixture() {
  model::Workbook wb;
  wb.sheets.push_back(core::Shared<model::Sheet>::make("Data"));
  model::Sheet* s = wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < 6; ++r) {
    s->set_value(r, 0, Value::number(r * 1.5 - 2));
    s->set_value(r, 1, Value::text(std::string(1, static_cast<char>('a' + r))));
  }
  s->set_value(6, 0, Value::error(core::CellError::Div0));
  s->set_value(0, 2, Value::boolean(true));
  s->spill_ranges[{0, 0}] = core::RangeRef{{0, 0}, {5, 0}};
  model::Table t;
  t.name = "T";
  t.range = {{0, 0}, {5, 1}};
  for (const char* name : {"x", "y"}) {
    t.columns.emplace_back();
    t.columns.back().name = name;
  }
  s->tables.push_back(t);
  model::Sheet* d = wb.sheet_mut(1);
  d->set_value(1, 1, Value::number(7));
  wb.names.push_back({"N", std::nullopt, "Sheet1!$A$1:$A$3", "", false});
  wb.names.push_back({"Self", std::nullopt, "Self*2", "", false});
  wb.names.push_back({"Rel", 1, "A1+1", "", false});
  return wb;
}

bool finite_everywhere(const Value& v) {
  if (v.is_number()) return std::isfinite(v.as_number());
  if (!v.is_array()) return true;
  if (v.as_array().data().size() > calc::kMaxArrayCells) return false;
  for (const Value& e : v.as_array().data())
    if (!finite_everywhere(e)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const model::Workbook wb = fixture();
  fuzz::Bytes in(data, size);
  std::uint8_t flags = 0;
  if (size > 0 && data[0] < 4) flags = in.byte();
  const std::string_view text = in.rest();
  const auto parsed = formula::parse_top(text);
  if (!parsed) return 0;

  calc::testing::WorkbookHost host(wb);
  const std::size_t sheet = flags & 2 ? 1 : 0;
  calc::Evaluator ev(host, sheet, flags & 2 ? 1 : 0, flags & 2 ? 1 : 0);
  ev.implicit_intersection = flags & 1;
  const Value first = ev.value_root(*parsed);
  FUZZ_CHECK(ev.depth == 0, "the nesting depth does not return to zero: " + fuzz::escaped(text));
  FUZZ_CHECK(finite_everywhere(first),
             "a result holds a number that is not finite: " + fuzz::escaped(text));
  const Value again = ev.value_root(*parsed);
  FUZZ_CHECK(first == again, "evaluating twice gives two values: " + fuzz::escaped(text));
  return 0;
}
