#pragma once
// A new workbook opened through the session, with helpers to seed cells and read styles
// back; every command runs through `execute_input`, as callers run it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::format {

class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }

  DocState& doc() { return s.docs[s.active]; }
  const model::Workbook& wb() { return *doc().workbook; }
  const model::Sheet& sheet(std::size_t i = 0) { return *wb().sheet(i); }
  // Setup writes go straight into the document, outside the undo history.
  model::Workbook& edit_wb() { return doc().workbook_mut(); }
  model::Sheet& edit_sheet(std::size_t i = 0) { return *edit_wb().sheet_mut(i); }

  static core::CellRef at(const char* a1) { return *core::CellRef::parse(a1); }
  std::uint32_t id_at(const char* a1, std::size_t sh = 0) {
    const core::CellRef c = at(a1);
    return sheet(sh).style_id(c.row, c.col);
  }
  const model::Style& style(const char* a1, std::size_t sh = 0) {
    return wb().styles.get(id_at(a1, sh));
  }
  const model::Cell* cell(const char* a1, std::size_t sh = 0) {
    return sheet(sh).cells.get(at(a1));
  }

  template <class F>
  std::uint32_t styled(F&& change) {
    return edit_wb().styles.derive(0, std::forward<F>(change));
  }
  void put(const char* a1, core::Value v, std::uint32_t style_id = 0, std::size_t sh = 0) {
    const core::CellRef c = at(a1);
    edit_sheet(sh).set_cell(c.row, c.col, model::Cell(std::move(v), style_id));
  }
  void put_style(const char* a1, std::uint32_t style_id, std::size_t sh = 0) {
    const core::CellRef c = at(a1);
    edit_sheet(sh).set_style(c.row, c.col, style_id);
  }
  void add_sheet(const char* name) {
    edit_wb().sheets.push_back(core::Shared<model::Sheet>::make(model::Sheet(name)));
  }
  void select(const char* ranges, const char* active) {
    Selection sel;
    sel.active = sel.anchor = at(active);
    sel.ranges.clear();
    std::string_view rest = ranges;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      sel.ranges.push_back(*core::RangeRef::parse(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? "" : rest.substr(comma + 1);
    }
    doc().selection = sel;
  }
  void protect(bool format_cells) {
    model::SheetProtection p;
    p.format_cells = format_cells;
    edit_sheet().protection = p;
  }

  Result run(std::string_view id, Json params = Json::object()) {
    return s.execute_input(id, std::move(params));
  }
  // The error text of a command that must fail; "" when it succeeded.
  std::string fails(std::string_view id, Json params = Json::object()) {
    Result r = run(id, std::move(params));
    return r ? std::string() : r.error().text();
  }

  Session s;
};

}  // namespace tabrix::engine::cmd::format
