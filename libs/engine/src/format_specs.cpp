// The 48 rows of the formatting commands, in table order. Rows that share a handler differ
// only in a fixed argument, each with a small function of its own.
// clang-format off
#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/format.hpp"

namespace tabrix::engine::cmd::format {
namespace {

constexpr std::string_view kFont[] = {"Home", "Font"};
constexpr std::string_view kAlignment[] = {"Home", "Alignment"};
constexpr std::string_view kNumber[] = {"Home", "Number"};
constexpr std::string_view kStyles[] = {"Home", "Styles"};
constexpr std::string_view kCellsFormat[] = {"Home", "Cells", "Format"};
constexpr std::string_view kHide[] = {"Home", "Cells", "Format", "Hide & Unhide"};

constexpr std::string_view kCommaCode = R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))";

Result toggle_bold(Session& s, const Json& p) { return toggle(s, p, attr::bold); }
Result toggle_italic(Session& s, const Json& p) { return toggle(s, p, attr::italic); }
Result toggle_strike(Session& s, const Json& p) { return toggle(s, p, attr::strike); }
Result toggle_superscript(Session& s, const Json& p) { return toggle(s, p, attr::superscript); }
Result toggle_subscript(Session& s, const Json& p) { return toggle(s, p, attr::subscript); }
Result toggle_wrap(Session& s, const Json& p) { return toggle(s, p, attr::wrap); }
Result toggle_shrink(Session& s, const Json& p) { return toggle(s, p, attr::shrink); }
Result toggle_locked(Session& s, const Json& p) { return toggle(s, p, attr::locked); }

// The given parameters with "style" forced to "double"; parameters that are not an object
// count as an empty one.
Result double_underline(Session& s, const Json& p) {
  Json forced = p.is_object() ? p : Json::object();
  forced["style"] = "double";
  return underline(s, forced);
}

Result font_up(Session& s, const Json& p) { return step_font(s, p, true); }
Result font_down(Session& s, const Json& p) { return step_font(s, p, false); }
Result align_left(Session& s, const Json& p) { return halign(s, p, model::HAlign::Left); }
Result align_center(Session& s, const Json& p) { return halign(s, p, model::HAlign::Center); }
Result align_right(Session& s, const Json& p) { return halign(s, p, model::HAlign::Right); }
Result align_justify(Session& s, const Json& p) { return halign(s, p, model::HAlign::Justify); }
Result align_top(Session& s, const Json& p) { return valign(s, p, model::VAlign::Top); }
Result align_middle(Session& s, const Json& p) { return valign(s, p, model::VAlign::Center); }
Result align_bottom(Session& s, const Json& p) { return valign(s, p, model::VAlign::Bottom); }
Result indent_up(Session& s, const Json& p) { return indent(s, p, 1); }
Result indent_down(Session& s, const Json& p) { return indent(s, p, -1); }
Result percent(Session& s, const Json& p) { return set_fmt(s, p, "0%"); }
Result comma(Session& s, const Json& p) { return set_fmt(s, p, kCommaCode); }
Result decimals_up(Session& s, const Json& p) { return decimals(s, p, 1); }
Result decimals_down(Session& s, const Json& p) { return decimals(s, p, -1); }
Result merge_center(Session& s, const Json& p) { return merge(s, p, "center"); }
Result merge_across(Session& s, const Json& p) { return merge(s, p, "across"); }
Result merge_cells(Session& s, const Json& p) { return merge(s, p, "cells"); }
Result unmerge_cells(Session& s, const Json& p) { return merge(s, p, "unmerge"); }
Result hide_rows(Session& s, const Json& p) { return sizes::hide_lines(s, p, true, true); }
Result hide_cols(Session& s, const Json& p) { return sizes::hide_lines(s, p, false, true); }
Result unhide_rows(Session& s, const Json& p) { return sizes::hide_lines(s, p, true, false); }
Result unhide_cols(Session& s, const Json& p) { return sizes::hide_lines(s, p, false, false); }

}  // namespace

std::vector<CommandSpec> specs() {
  return {
      {"home.bold", "Bold", kFont, "Cmd+B", R"x({range?, on?: bool})x", has_doc, toggle_bold, true, true},
      {"home.italic", "Italic", kFont, "Cmd+I", R"x({range?, on?})x", has_doc, toggle_italic, true, true},
      {"home.underline", "Underline", kFont, "Cmd+U", R"x({range?, on?, style?: single|double|singleAccounting|doubleAccounting})x", has_doc, underline, true, true},
      {"home.doubleUnderline", "Double Underline", kFont, std::nullopt, R"x({range?})x", has_doc, double_underline, true, true},
      {"home.strikethrough", "Strikethrough", kFont, "Cmd+Shift+X", R"x({range?, on?})x", has_doc, toggle_strike, true, true},
      {"home.superscript", "Superscript", kFont, std::nullopt, R"x({range?, on?})x", has_doc, toggle_superscript, true, true},
      {"home.subscript", "Subscript", kFont, std::nullopt, R"x({range?, on?})x", has_doc, toggle_subscript, true, true},
      {"home.fontName", "Font", kFont, std::nullopt, R"x({range?, name: "Calibri"})x", has_doc, font_name, true, true},
      {"home.fontSize", "Font Size", kFont, std::nullopt, R"x({range?, size: 11})x", has_doc, font_size, true, true},
      {"home.increaseFontSize", "Increase Font Size", kFont, "Cmd+Shift+>", R"x({range?})x", has_doc, font_up, true, true},
      {"home.decreaseFontSize", "Decrease Font Size", kFont, "Cmd+Shift+<", R"x({range?})x", has_doc, font_down, true, true},
      {"home.fontColor", "Font Color", kFont, std::nullopt, R"x({range?, color: "#C00000" | "auto" | {theme: 4, tint: -0.25}})x", has_doc, font_color, true, true},
      {"home.fillColor", "Fill Color", kFont, std::nullopt, R"x({range?, color: "#FFFF00" | "none" | {theme, tint}})x", has_doc, fill_color, true, true},
      {"home.borders", "Borders", kFont, std::nullopt, R"x({range?, preset: bottom|top|left|right|none|all|outside|thickOutside|thickBottom|doubleBottom|topBottom|topThickBottom|topDoubleBottom|insideHorizontal|insideVertical|inside|diagonalDown|diagonalUp, style?: thin|medium|thick|dashed|dotted|double|hair…, color?})x", has_doc, borders, true, true},
      {"home.formatCells", "Format Cells…", kCellsFormat, "Cmd+1", R"x({range?, style: {font?:{name?,size?:points,bold?:bool,italic?:bool,color?:Color}, fill?:hex|none|{color:hex}|{pattern:None|Solid|Gray50|...,fg:Color,bg:Color}, borders?:{left?:BorderLine,right?:BorderLine,top?:BorderLine,bottom?:BorderLine,diagUp?:BorderLine,diagDown?:BorderLine}, align?:{h?:General|Left|Center|Right|Fill|Justify|CenterAcross|Distributed,v?:Top|Center|Bottom|Justify|Distributed,wrap?:bool,shrink?:bool,indent?:u8,rotation?:i16}, numFmt?, protection?}, rangeBorders?:{top?,bottom?,left?,right?,insideHorizontal?,insideVertical?,diagonalDown?,diagonalUp?}} (rangeBorders values = {style:Thin|Double|...,color?:Color}; omitted color preserves each edge; BorderLine = {style:Thin|Medium|Thick|...,color:Color}; Color = #RRGGBB | Auto | SystemBackground | {Rgb:integer} | {Theme:[index,tintThousandths]}; partial Style JSON merged in; example style:{font:{bold:true,color:"#FFFFFF"},fill:"#1F4E78"}; align is an object, never a string; e.g. {"range":"A1:G7","style":{"align":{"h":"Center","v":"Center"}}}))x", has_doc, format_cells, true, true},
      {"home.alignLeft", "Align Left", kAlignment, "Cmd+L", R"x({range?})x", has_doc, align_left, true, true},
      {"home.alignCenter", "Center", kAlignment, "Cmd+E", R"x({range?})x", has_doc, align_center, true, true},
      {"home.alignRight", "Align Right", kAlignment, std::nullopt, R"x({range?})x", has_doc, align_right, true, true},
      {"home.justify", "Justify", kAlignment, std::nullopt, R"x({range?})x", has_doc, align_justify, true, true},
      {"home.alignTop", "Top Align", kAlignment, std::nullopt, R"x({range?})x", has_doc, align_top, true, true},
      {"home.alignMiddle", "Middle Align", kAlignment, std::nullopt, R"x({range?})x", has_doc, align_middle, true, true},
      {"home.alignBottom", "Bottom Align", kAlignment, std::nullopt, R"x({range?})x", has_doc, align_bottom, true, true},
      {"home.wrapText", "Wrap Text", kAlignment, std::nullopt, R"x({range?, on?})x", has_doc, toggle_wrap, true, true},
      {"home.shrinkToFit", "Shrink to Fit", {}, std::nullopt, R"x({range?, on?})x", has_doc, toggle_shrink, true, true},
      {"home.increaseIndent", "Increase Indent", kAlignment, "Ctrl+Alt+Tab", R"x({range?})x", has_doc, indent_up, true, true},
      {"home.decreaseIndent", "Decrease Indent", kAlignment, "Ctrl+Alt+Shift+Tab", R"x({range?})x", has_doc, indent_down, true, true},
      {"home.orientation", "Orientation", kAlignment, std::nullopt, R"x({range?, angle: -90..90 | "vertical" | "counterclockwise" | "clockwise" | "up" | "down" | 0})x", has_doc, orientation, true, true},
      {"home.mergeCenter", "Merge & Center", kAlignment, std::nullopt, R"x({range?})x", has_doc, merge_center, true, true},
      {"home.mergeAcross", "Merge Across", kAlignment, std::nullopt, R"x({range?})x", has_doc, merge_across, true, true},
      {"home.mergeCells", "Merge Cells", kAlignment, std::nullopt, R"x({range?})x", has_doc, merge_cells, true, true},
      {"home.unmergeCells", "Unmerge Cells", kAlignment, std::nullopt, R"x({range?})x", has_doc, unmerge_cells, true, true},
      {"home.numberFormat", "Number Format", kNumber, std::nullopt, R"x({range?, format: "General"|"Number"|"Currency"|"Accounting"|"Short Date"|"Long Date"|"Time"|"Percentage"|"Fraction"|"Scientific"|"Text" | code: "0.00"})x", has_doc, number_format, true, true},
      {"home.accounting", "Accounting Number Format", kNumber, std::nullopt, R"x({range?, symbol?: "$"})x", has_doc, accounting, true, true},
      {"home.percent", "Percent Style", kNumber, "Ctrl+Shift+%", R"x({range?})x", has_doc, percent, true, true},
      {"home.comma", "Comma Style", kNumber, std::nullopt, R"x({range?})x", has_doc, comma, true, true},
      {"home.increaseDecimal", "Increase Decimal", kNumber, std::nullopt, R"x({range?})x", has_doc, decimals_up, true, true},
      {"home.decreaseDecimal", "Decrease Decimal", kNumber, std::nullopt, R"x({range?})x", has_doc, decimals_down, true, true},
      {"home.cellStyle", "Cell Styles", kStyles, std::nullopt, R"x({range?, name: "Good"|"Bad"|"Neutral"|"Heading 1"|"Title"|"Total"|"Accent1"…|"Normal"})x", has_doc, cell_styles::cell_style, true, true},
      {"home.rowHeight", "Row Height…", kCellsFormat, std::nullopt, R"x({sheet?, rows?: "2:5" | "2:2,4:5" | "Sheet2!2:5", height: 20 (pixels) | points: 15})x", has_doc, sizes::row_height, true, true},
      {"home.columnWidth", "Column Width…", kCellsFormat, std::nullopt, R"x({sheet?, cols?: "B:D" | "B:B,D:F" | "Sheet2!B:D", width: 64 (pixels) | chars: 8.43})x", has_doc, sizes::col_width, true, true},
      {"home.autofitRowHeight", "AutoFit Row Height", kCellsFormat, std::nullopt, R"x({sheet?, rows?})x", has_doc, sizes::autofit_rows, true, true},
      {"home.autofitColumnWidth", "AutoFit Column Width", kCellsFormat, std::nullopt, R"x({sheet?, cols?})x", has_doc, sizes::autofit_cols, true, true},
      {"home.defaultWidth", "Default Width…", kCellsFormat, std::nullopt, R"x({sheet?, width: 64 (pixels)})x", has_doc, sizes::default_width, true, true},
      {"home.hideRows", "Hide Rows", kHide, "Cmd+9", R"x({sheet?, rows?})x", has_doc, hide_rows, true, true},
      {"home.hideColumns", "Hide Columns", kHide, "Cmd+0", R"x({sheet?, cols?})x", has_doc, hide_cols, true, true},
      {"home.unhideRows", "Unhide Rows", kHide, "Cmd+Shift+9", R"x({sheet?, rows?, exact?: bool (only the specified lines)})x", has_doc, unhide_rows, true, true},
      {"home.unhideColumns", "Unhide Columns", kHide, "Cmd+Shift+0", R"x({sheet?, cols?, exact?: bool (only the specified lines)})x", has_doc, unhide_cols, true, true},
      {"home.lockCell", "Lock Cell", kCellsFormat, std::nullopt, R"x({range?, on?})x", has_doc, toggle_locked, true, true},
  };
}

}  // namespace tabrix::engine::cmd::format
// clang-format on
