// The styles and theme parts of a save until their own writers exist: enough for every
// written style id to name a cell format and for the package to open anywhere.

#include <algorithm>

#include "fmt/format.h"
#include "tabrix/xlsx/write.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::write {

std::string styles_part(const model::Workbook& workbook, Out&) {
  const std::uint32_t count = std::max<std::uint32_t>(1, workbook.styles.size());
  std::string out(kDeclaration);
  out += "<styleSheet xmlns=\"" + std::string(kMainNs) +
         "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family "
         "val=\"2\"/><scheme val=\"minor\"/></font></fonts><fills count=\"2\"><fill><patternFill "
         "patternType=\"none\"/></fill><fill><patternFill "
         "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/"
         "><bottom/><diagonal/></border></borders><cellStyleXfs count=\"1\"><xf numFmtId=\"0\" "
         "fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  out += fmt::format("<cellXfs count=\"{}\">", count);
  for (std::uint32_t i = 0; i < count; ++i)
    out += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  out +=
      "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
      "builtinId=\"0\"/></cellStyles><dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
  return out;
}

std::string theme_part(const model::Workbook& workbook) {
  const model::Theme& t = workbook.theme;
  static constexpr std::string_view kSlots[] = {"dk1",     "lt1",     "dk2",     "lt2",
                                                "accent1", "accent2", "accent3", "accent4",
                                                "accent5", "accent6", "hlink",   "folHlink"};
  // The model keeps the light colours first (background, text); the file names dark first.
  static constexpr int kFromModel[] = {1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11};
  std::string out(kDeclaration);
  out += "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"" +
         xml::esc_attr(t.name) + "\"><a:themeElements><a:clrScheme name=\"" +
         xml::esc_attr(t.name) + "\">";
  for (std::size_t i = 0; i < 12; ++i)
    out += fmt::format("<a:{0}><a:srgbClr val=\"{1:06X}\"/></a:{0}>", kSlots[i],
                       t.colors[static_cast<std::size_t>(kFromModel[i])] & 0xFFFFFF);
  out +=
      "</a:clrScheme><a:fontScheme name=\"" + xml::esc_attr(t.name) +
      "\"><a:majorFont><a:latin typeface=\"" + xml::esc_attr(t.major_font) +
      "\"/><a:ea typeface=\"" + xml::esc_attr(t.major_font_ea) + "\"/><a:cs typeface=\"" +
      xml::esc_attr(t.major_font_cs) + "\"/></a:majorFont><a:minorFont><a:latin typeface=\"" +
      xml::esc_attr(t.minor_font) + "\"/><a:ea typeface=\"" + xml::esc_attr(t.minor_font_ea) +
      "\"/><a:cs typeface=\"" + xml::esc_attr(t.minor_font_cs) +
      "\"/></a:minorFont></a:fontScheme><a:fmtScheme name=\"Office\"><a:fillStyleLst>"
      "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
      "val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
      "val=\"phClr\"/></a:solidFill></a:fillStyleLst><a:lnStyleLst><a:ln w=\"6350\"><a:solidFill>"
      "<a:schemeClr val=\"phClr\"/></a:solidFill></a:ln><a:ln "
      "w=\"12700\"><a:solidFill><a:schemeClr "
      "val=\"phClr\"/></a:solidFill></a:ln><a:ln w=\"19050\"><a:solidFill><a:schemeClr "
      "val=\"phClr\"/></a:solidFill></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle>"
      "<a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle>"
      "<a:effectLst/></a:effectStyle></a:effectStyleLst><a:bgFillStyleLst><a:solidFill>"
      "<a:schemeClr val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
      "val=\"phClr\"/></a:solidFill><a:solidFill><a:schemeClr "
      "val=\"phClr\"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements>"
      "</a:theme>";
  return out;
}

}  // namespace tabrix::xlsx::write
