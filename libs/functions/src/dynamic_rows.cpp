// The dynamic-array list. Every argument is taken whole: no dynamic-array function is
// lifted.

#include "rows_common.hpp"
#include "tabrix/functions/dynamic_fns.hpp"
#include "tabrix/functions/rows.hpp"

namespace tabrix::functions::dynamic {

using namespace rows_detail;

namespace {

FunctionSpec row(std::string_view name, std::string_view syntax, std::string_view description,
                 std::size_t min, std::size_t max, Category cat = Category::Lookup,
                 bool is_volatile = false) {
  return pending_row(name, K0, syntax, description, min, max, cat, is_volatile);
}

template <util::Outcome (*F)(std::span<const Arg>, Ctx&)>
core::Value with_ctx(std::span<const Arg> args, Ctx& ctx) {
  return util::finish(F(args, ctx));
}

template <util::Outcome (*F)(std::span<const Arg>, bool), bool Flag>
core::Value flagged(std::span<const Arg> args, Ctx&) {
  return util::finish(F(args, Flag));
}

template <bool ByCol>
core::Value choose(std::span<const Arg> args, Ctx& ctx) {
  return util::finish(choose_lines(args, ctx, ByCol));
}

constexpr Binding kBindings[] = {
    {"FILTER", with_ctx<filter>},
    {"SORT", with_ctx<sort>},
    {"SORTBY", with_ctx<sortby>},
    {"UNIQUE", with_ctx<unique>},
    {"SEQUENCE", with_ctx<sequence>},
    {"RANDARRAY", with_ctx<randarray>},
    {"VSTACK", with_ctx<vstack>},
    {"HSTACK", with_ctx<hstack>},
    {"TOROW", flagged<flat_filtered, true>},
    {"TOCOL", flagged<flat_filtered, false>},
    {"WRAPROWS", flagged<wrap, true>},
    {"WRAPCOLS", flagged<wrap, false>},
    {"TAKE", flagged<take_drop, true>},
    {"DROP", flagged<take_drop, false>},
    {"CHOOSEROWS", choose<false>},
    {"CHOOSECOLS", choose<true>},
    {"EXPAND", with_ctx<expand>},
    {"GROUPBY", with_ctx<groupby>},
    {"PIVOTBY", with_ctx<pivotby>},
};

}  // namespace

std::vector<FunctionSpec> specs() {
  constexpr std::size_t U = kUnlimited;
  constexpr Category M = Category::MathTrig;
  std::vector<FunctionSpec> rows = {
      row("FILTER", "FILTER(array, include, [if_empty])",
          "Keeps the rows or columns of an array whose include flag is TRUE.", 2, 3),
      row("SORT", "SORT(array, [sort_index], [sort_order], [by_col])",
          "Sorts the rows (or columns) of an array by one or more of its columns.", 1, 4),
      row("SORTBY", "SORTBY(array, by_array1, [sort_order1], ...)",
          "Sorts an array by the values of other arrays of matching size.", 2, U),
      row("UNIQUE", "UNIQUE(array, [by_col], [exactly_once])",
          "Returns the distinct rows or columns of an array.", 1, 3),
      row("SEQUENCE", "SEQUENCE(rows, [columns], [start], [step])",
          "Builds an array of evenly stepped numbers.", 1, 4, M),
      row("RANDARRAY", "RANDARRAY([rows], [columns], [min], [max], [whole_number])",
          "Builds an array of random numbers in a range.", 0, 5, M, true),
      row("VSTACK", "VSTACK(array1, [array2], ...)", "Stacks arrays on top of each other.", 1, U),
      row("HSTACK", "HSTACK(array1, [array2], ...)", "Places arrays side by side.", 1, U),
      row("TOROW", "TOROW(array, [ignore], [scan_by_column])",
          "Flattens an array into a single row, optionally skipping blanks or errors.", 1, 3),
      row("TOCOL", "TOCOL(array, [ignore], [scan_by_column])",
          "Flattens an array into a single column, optionally skipping blanks or errors.", 1, 3),
      row("WRAPROWS", "WRAPROWS(vector, wrap_count, [pad_with])",
          "Breaks a row or column into rows of the given length.", 2, 3),
      row("WRAPCOLS", "WRAPCOLS(vector, wrap_count, [pad_with])",
          "Breaks a row or column into columns of the given length.", 2, 3),
      row("TAKE", "TAKE(array, rows, [columns])",
          "Keeps rows or columns from the start (or end) of an array.", 2, 3),
      row("DROP", "DROP(array, rows, [columns])",
          "Removes rows or columns from the start (or end) of an array.", 2, 3),
      row("CHOOSEROWS", "CHOOSEROWS(array, row_num1, [row_num2], ...)",
          "Picks rows of an array by position (negative counts from the end).", 2, U),
      row("CHOOSECOLS", "CHOOSECOLS(array, col_num1, [col_num2], ...)",
          "Picks columns of an array by position (negative counts from the end).", 2, U),
      row("EXPAND", "EXPAND(array, rows, [columns], [pad_with])",
          "Grows an array to the given size, filling new cells with a pad value.", 2, 4),
      row("GROUPBY",
          "GROUPBY(row_fields, values, function, [field_headers], [total_depth], [sort_order], "
          "[filter_array], [field_relationship])",
          "Groups rows by key fields and aggregates the values of each group.", 3, 8),
      row("PIVOTBY",
          "PIVOTBY(row_fields, col_fields, values, function, [field_headers], "
          "[row_total_depth], [row_sort_order], [col_total_depth], [col_sort_order], "
          "[filter_array], [relative_to])",
          "Builds a summary table grouping values by row and column fields.", 4, 11),
  };
  bind(rows, kBindings);
  return rows;
}

}  // namespace tabrix::functions::dynamic
