// INDEX, ROWS, COLUMNS, TRANSPOSE and ADDRESS.

#include <cmath>
#include <string>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/functions/lookup.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::lookups {

namespace {

using core::CellError;
using core::Value;
using util::finish;

Value fail(CellError e) {
  return Value::error(e);
}

// An optional position of INDEX: omitted is 0; an empty cell given by reference reads 0
// too, through the reader.
std::expected<double, CellError> position_arg(std::span<const Arg> args, std::size_t i) {
  if (!util::given(args, i)) return 0.0;
  return util::num(args, i);
}

bool plain_sheet_name(std::string_view name) {
  return core::ascii_iequals(name, "TRUE") || core::ascii_iequals(name, "FALSE") ||
         !core::sheet_needs_quotes(name);
}

// Only letters, digits (Unicode ones included), "." and "_". Behind a leading "_" a name
// needs quotes for no reason but a character outside that set: it cannot start with a digit
// or ".", read as a cell address or an R1C1 reference, or spell TRUE or FALSE.
bool name_chars_only(std::string_view text) {
  std::string probe = "_";
  probe += text;
  return !core::sheet_needs_quotes(probe);
}

}  // namespace

// ---- INDEX ------------------------------------------------------------------------------

Value index(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return fail(CellError::Value);
  if (args[0].value.is_error()) return args[0].value;
  const util::ArrayRef array = util::as_array(args[0]);
  const core::Array& a = *array;

  auto row_num = position_arg(args, 1);
  if (!row_num) return fail(row_num.error());
  auto col_num = position_arg(args, 2);
  if (!col_num) return fail(col_num.error());
  if (util::given(args, 3)) {
    auto area = util::num(args, 3);
    if (!area) return fail(area.error());
    // Only one area reaches a function as values.
    if (std::trunc(*area) != 1) return fail(CellError::Ref);
  }
  if (*row_num < 0 || *col_num < 0) return fail(CellError::Value);
  auto r = saturating_index(*row_num);
  auto c = saturating_index(*col_num);
  if (!r || !c) return fail(CellError::Value);  // a NaN names no position
  // INDEX(row, n) picks from a single row by its one number.
  if (args.size() == 2 && a.rows() == 1 && a.cols() >= 2) {
    c = r;
    r = 1;
  }
  if (*r > a.rows() || *c > a.cols()) return fail(CellError::Ref);

  if (*r == 0 && *c == 0) {
    if (array.wrapped()) return finish(Value::array(*array));
    return args[0].value;  // the array is immutable: handing it back is a new value
  }
  if (*r == 0) {
    if (a.rows() == 1) return finish(a.at(0, *c - 1));
    return finish(util::array_val(a.rows(), 1, SearchList::column(a, *c - 1).values()));
  }
  if (*c == 0) {
    if (a.cols() == 1) return finish(a.at(*r - 1, 0));
    return finish(util::array_val(1, a.cols(), SearchList::row(a, *r - 1).values()));
  }
  return finish(a.at(*r - 1, *c - 1));
}

// ---- ROWS, COLUMNS, TRANSPOSE ---------------------------------------------------------------

Value rows(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return fail(CellError::Value);
  const Value& v = args[0].value;
  if (v.is_error()) return v;
  return finish(Value::number(v.is_array() ? static_cast<double>(v.as_array().rows()) : 1.0));
}

Value columns(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return fail(CellError::Value);
  const Value& v = args[0].value;
  if (v.is_error()) return v;
  return finish(Value::number(v.is_array() ? static_cast<double>(v.as_array().cols()) : 1.0));
}

Value transpose(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return fail(CellError::Value);
  const Value& v = args[0].value;
  if (!v.is_array()) return finish(v);
  return finish(Value::array(core::Array::transpose(v.as_array())));
}

// ---- ADDRESS ----------------------------------------------------------------------------------

std::string quote_sheet(std::string_view name) {
  bool bare = false;
  const std::size_t close =
      name.empty() || name.front() != '[' ? std::string_view::npos : name.find(']', 1);
  if (close != std::string_view::npos) {
    const std::string_view book = name.substr(1, close - 1);
    bare = !book.empty() && name_chars_only(book) && plain_sheet_name(name.substr(close + 1));
  } else {
    bare = plain_sheet_name(name);
  }
  if (bare) return std::string(name);
  // Whatever fails the tests above also needs quotes by the core rule, which quotes it.
  return core::quote_sheet(name);
}

Value address(std::span<const Arg> args, Ctx&) {
  auto row_num = util::num(args, 0);
  if (!row_num) return fail(row_num.error());
  auto col_num = util::num(args, 1);
  if (!col_num) return fail(col_num.error());
  auto abs_num = int_arg(args, 2, 1);
  if (!abs_num) return fail(abs_num.error());
  auto a1 =
      util::given(args, 3) ? util::opt_bool(args, 3, true) : std::expected<bool, CellError>(true);
  if (!a1) return fail(a1.error());

  // Range checks on the doubles themselves: a NaN fails them and is never converted.
  const double row = std::trunc(*row_num);
  const double col = std::trunc(*col_num);
  if (!(row >= 1 && row <= core::kMaxRows) || !(col >= 1 && col <= core::kMaxCols) ||
      *abs_num < 1 || *abs_num > 4)
    return fail(CellError::Value);
  const auto r = static_cast<std::uint32_t>(row);
  const auto c = static_cast<std::uint32_t>(col);
  const bool col_absolute = *abs_num == 1 || *abs_num == 3;
  const bool row_absolute = *abs_num == 1 || *abs_num == 2;

  std::string text;
  if (*a1) {
    if (col_absolute) text += '$';
    core::append_col_letters(text, c - 1);
    if (row_absolute) text += '$';
    text += std::to_string(r);
  } else {
    // Relative R1C1 parts carry the numbers given, not offsets from any cell.
    auto part = [&](char axis, std::uint32_t n, bool absolute) {
      text += axis;
      text += absolute ? std::to_string(n) : "[" + std::to_string(n) + "]";
    };
    part('R', r, row_absolute);
    part('C', c, col_absolute);
  }

  if (util::given(args, 4)) {
    auto sheet = util::text(args, 4);
    if (!sheet) return fail(sheet.error());
    text = (sheet->empty() ? std::string() : quote_sheet(*sheet)) + "!" + text;
  }
  return finish(Value::text(std::move(text)));
}

}  // namespace tabrix::functions::lookups
