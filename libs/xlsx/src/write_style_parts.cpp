// The styles and theme parts of a save.

#include "tabrix/xlsx/styles.hpp"
#include "tabrix/xlsx/theme.hpp"
#include "tabrix/xlsx/write.hpp"

namespace tabrix::xlsx::write {

std::string styles_part(const model::Workbook& workbook, Out& out) {
  const auto pivot_formats = styles::report::pivot_area_formats(workbook);
  styles::StylesWrite written =
      styles::write_styles(workbook, out.dxfs, pivot_formats, {}, std::move(out.num_fmts));
  out.num_fmts = {};
  return std::move(written.xml);
}

std::string theme_part(const model::Workbook& workbook) {
  return theme::write_theme(workbook.theme);
}

}  // namespace tabrix::xlsx::write
