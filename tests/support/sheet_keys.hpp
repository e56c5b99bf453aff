#pragma once
// Every key of a sheet record in field order, for tests that build its positional form or
// check the writer's key order.

#include <string_view>

namespace tabrix::model::testing {

inline constexpr std::string_view kSheetKeys[] = {"name",
                                                  "vba_code_name",
                                                  "chart_sheet",
                                                  "cells",
                                                  "delimited_extent",
                                                  "cell_pictures",
                                                  "cols",
                                                  "rows",
                                                  "default_col_width",
                                                  "source_default_col_width",
                                                  "source_col_digit_width",
                                                  "default_row_height",
                                                  "merges",
                                                  "freeze",
                                                  "freeze_split",
                                                  "split",
                                                  "tab_color",
                                                  "visibility",
                                                  "show_gridlines",
                                                  "show_headings",
                                                  "show_formulas",
                                                  "show_zeros",
                                                  "show_outline_symbols",
                                                  "summary_below",
                                                  "summary_right",
                                                  "right_to_left",
                                                  "zoom",
                                                  "cond_formats",
                                                  "has_unmodeled_x14_cf",
                                                  "validations",
                                                  "tables",
                                                  "autofilter",
                                                  "comments",
                                                  "hyperlinks",
                                                  "charts",
                                                  "images",
                                                  "shapes",
                                                  "models3d",
                                                  "sparklines",
                                                  "slicers",
                                                  "pivots",
                                                  "protection",
                                                  "edit_ranges",
                                                  "print",
                                                  "view_active",
                                                  "view_top_left",
                                                  "view_selected",
                                                  "view"};

}  // namespace tabrix::model::testing
