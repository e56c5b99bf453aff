// Report styles (table, PivotTable, slicer and timeline styles) and PivotTable area formats.
// Their elements are not modelled yet: reading gives none and writing gives the empty
// section, so a save never writes formats that no part refers to.

#include "tabrix/xlsx/styles.hpp"

namespace tabrix::xlsx::styles::report {

model::ReportStyles read(const xml::El&, const Palette&, const OwnedFormats&) {
  return {};
}

Written write(const model::ReportStyles&, std::uint32_t, NumFmts&) {
  Written w;
  w.section =
      "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
      "defaultPivotStyle=\"PivotStyleLight16\"/>";
  return w;
}

// Without the kept texts and stated fields of a report format, its style is written whole.
void push_dxf_xml(std::string& out, const model::report_style::ReportDxf& dxf, NumFmts& num_fmts) {
  styles::push_dxf_xml(out, "dxf", dxf.style, num_fmts);
}

std::vector<std::vector<model::report_style::ReportDxf>> pivot_area_formats(
    const model::Workbook&) {
  return {};
}

}  // namespace tabrix::xlsx::styles::report
