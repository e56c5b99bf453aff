#pragma once
// A host over a stored workbook for tests and benchmarks: cells read as stored, a fixed
// clock and random number, stored cells visited directly, and the notes the evaluator
// leaves counted for inspection.

#include <set>
#include <utility>
#include <vector>

#include "tabrix/calc/host.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::testing {

class WorkbookHost : public Host {
 public:
  explicit WorkbookHost(const model::Workbook& wb) : wb_(wb) {}

  const model::Workbook& workbook() const override { return wb_; }
  core::Value cell_value(std::size_t sheet, std::uint32_t row, std::uint32_t col) override {
    const model::Sheet* s = wb_.sheet(sheet);
    return s ? s->value(row, col) : core::Value();
  }
  double now_serial() override { return 45000.5; }
  double random() override { return 0.25; }

  void note_volatile() override { ++volatile_notes; }
  void note_picture(std::size_t sheet, std::uint32_t row, std::uint32_t col,
                    std::optional<Picture> picture) override {
    noted_pictures.push_back({sheet, core::CellRef{row, col}, picture.has_value()});
  }
  void stack_exhausted() override { ++stack_exhaustions; }

  // Pictures of the cells in `formula_pictures` count as made by an image formula.
  std::optional<Picture> picture(std::size_t sheet, std::uint32_t row, std::uint32_t col) override {
    auto p = Host::picture(sheet, row, col);
    if (p && formula_pictures.contains({sheet, core::CellRef{row, col}}))
      p->options = p->picture->options;
    return p;
  }

  bool visit_range(std::size_t sheet, core::RangeRef range, RangeVisitor visit) override {
    const model::Sheet* s = wb_.sheet(sheet);
    if (!s || !s->spill_values.empty()) return false;
    for (const auto& entry : s->cells.iter_range(range))
      if (!visit(entry.cell.value)) break;
    return true;
  }

  struct NotedPicture {
    std::size_t sheet;
    core::CellRef at;
    bool present;
  };
  int volatile_notes = 0;
  int stack_exhaustions = 0;
  std::vector<NotedPicture> noted_pictures;
  std::set<std::pair<std::size_t, core::CellRef>> formula_pictures;

 private:
  const model::Workbook& wb_;
};

}  // namespace tabrix::calc::testing
