#pragma once
// The package fixture shared by the benchmarks that open spreadsheet packages: 200,000 rows
// of 10 cells (six numeric columns of integers, 2, 3 and 4 decimals and full doubles; two
// shared-string columns over 1,000 distinct strings; an ISO date column; a boolean column).

#include <cstdio>
#include <string>
#include <string_view>

#include "tabrix/xlsx/package.hpp"

namespace {

using namespace tabrix;
using xlsx::Bytes;

constexpr int kRows = 200'000;

std::string cells_row(int r, bool formulas) {
  static const char* kDates[] = {"2024-01-15", "2023-07-04", "1999-12-31", "2010-02-28"};
  std::string row = "<row r=\"" + std::to_string(r + 1) + "\">";
  auto cell = [&](char col, std::string_view attrs, std::string_view v) {
    row += "<c r=\"";
    row += col;
    row += std::to_string(r + 1);
    row += "\"";
    row += attrs;
    row += "><v>";
    row += v;
    row += "</v></c>";
  };
  const double x = r * 1.000123 + 0.5;
  char buf[64];
  cell('A', "", std::to_string(r * 7));
  std::snprintf(buf, sizeof buf, "%.2f", x);
  cell('B', "", buf);
  std::snprintf(buf, sizeof buf, "%.3f", x / 3);
  cell('C', "", buf);
  std::snprintf(buf, sizeof buf, "%.4f", x / 7);
  cell('D', "", buf);
  std::snprintf(buf, sizeof buf, "%.17g", x / 13.0 + 1e-9);
  cell('E', "", buf);
  if (formulas) {
    row += "<c r=\"F" + std::to_string(r + 1) + "\"><f>A" + std::to_string(r + 1) + "*2+B" +
           std::to_string(r + 1) + "</f><v>1</v></c>";
  } else {
    std::snprintf(buf, sizeof buf, "%.17g", x * 1e6 / 17.0);
    cell('F', "", buf);
  }
  cell('G', " t=\"s\"", std::to_string(r % 1000));
  cell('H', " t=\"s\"", std::to_string((r * 7) % 1000));
  cell('I', " t=\"d\"", kDates[r % 4]);
  cell('J', " t=\"b\"", r % 2 ? "1" : "0");
  row += "</row>";
  return row;
}

Bytes make_package(int sheets, bool formulas, int strings, int distinct) {
  std::string sst = "<sst>";
  for (int i = 0; i < strings; ++i)
    sst += "<si><t>text " + std::to_string(i % distinct) + " value</t></si>";
  sst += "</sst>";
  std::string sheet = "<worksheet><sheetData>";
  for (int r = 0; r < kRows; ++r) sheet += cells_row(r, formulas);
  sheet += "</sheetData></worksheet>";
  xlsx::ZipOut out;
  std::string wb = "<workbook><sheets>", rels = "<Relationships>";
  for (int s = 0; s < sheets; ++s) {
    const std::string n = std::to_string(s + 1);
    wb += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"r" + n + "\"/>";
    rels += "<Relationship Id=\"r" + n + "\" Type=\"x/worksheet\" Target=\"worksheets/sheet" + n +
            ".xml\"/>";
    (void)out.add("xl/worksheets/sheet" + n + ".xml", sheet);
  }
  rels +=
      "<Relationship Id=\"rs\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
      "<Relationship Id=\"ry\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>";
  (void)out.add("xl/workbook.xml", wb + "</sheets></workbook>");
  (void)out.add("xl/_rels/workbook.xml.rels", rels);
  (void)out.add("xl/sharedStrings.xml", sst);
  (void)out.add("xl/styles.xml", "<styleSheet/>");
  (void)out.add("_rels/.rels",
                "<Relationships><Relationship Id=\"r\" Type=\"x/officeDocument\" "
                "Target=\"xl/workbook.xml\"/></Relationships>");
  return *std::move(out).finish();
}

}  // namespace
