#pragma once
// A session with one open workbook, driven through commands as the interface drives it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::sheet {

class SheetBook : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }

  DocState& doc() { return s.docs[s.active]; }
  const model::Workbook& wb() { return *doc().workbook; }
  model::Workbook& wb_mut() { return doc().workbook_mut(); }
  const model::Sheet& sheet(std::size_t i = 0) { return *wb().sheets[i]; }
  model::Sheet& sheet_mut(std::size_t i = 0) { return *wb_mut().sheet_mut(i); }

  Result run(std::string_view id, Json params = Json::object()) {
    return s.execute_input(id, std::move(params));
  }
  // Runs and fails the test on an error.
  Json ok(std::string_view id, Json params = Json::object()) {
    auto r = run(id, std::move(params));
    EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().text());
    return r ? *r : Json();
  }
  std::string error(std::string_view id, Json params = Json::object()) {
    auto r = run(id, std::move(params));
    EXPECT_FALSE(r) << id << " should fail";
    return r ? std::string() : r.error().text();
  }

  void set(const char* a1, const std::string& input, std::size_t sheet_index = 0) {
    ok("cell.set", Json{{"cell", a1}, {"input", input}, {"sheet", sheet_index}});
  }
  // "=" and the formula text, the value's display text, or "" for nothing stored.
  std::string text(const char* a1, std::size_t sheet_index = 0) {
    const auto at = core::CellRef::parse(a1);
    const model::Cell* c = wb().sheets[sheet_index]->cells.get(*at);
    if (!c) return "";
    if (c->has_formula()) return "=" + c->formula()->text();
    if (c->value.is_number()) {
      const double v = c->value.as_number();
      if (v == static_cast<double>(static_cast<long long>(v)))
        return std::to_string(static_cast<long long>(v));
    }
    if (c->value.is_text()) return std::string(c->value.as_text());
    return "?";
  }
  void add_sheet(const std::string& name) {
    model::Workbook& w = wb_mut();
    w.sheets.push_back(core::Shared<model::Sheet>::make(name));
  }

  Session s;
};

}  // namespace tabrix::engine::cmd::sheet
