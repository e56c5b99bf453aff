// The logical and information functions and the information list.

#include "tabrix/functions/info.hpp"

#include <array>
#include <cmath>
#include <string>

#include "rows_common.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/functions/choice.hpp"
#include "tabrix/functions/util.hpp"
#include "tabrix/functions/xml.hpp"

namespace tabrix::functions::info {

using core::CellError;
using core::Value;
using K = core::Value::Kind;

namespace {

// Whole numbers beyond 2^53 have no parity a double can show.
constexpr double kMaxExactInt = 9'007'199'254'740'992.0;

Value first(std::span<const Arg> args) {
  return args.empty() ? Value() : args[0].value.scalar();
}

// ---- the IS family -----------------------------------------------------------------------

Value is_blank(std::span<const Arg> a, Ctx&) {
  return Value::boolean(first(a).is_empty());
}
Value is_err(std::span<const Arg> a, Ctx&) {
  Value v = first(a);
  return Value::boolean(v.is_error() && v.as_error() != CellError::NA);
}
Value is_error(std::span<const Arg> a, Ctx&) {
  return Value::boolean(first(a).is_error());
}
Value is_na(std::span<const Arg> a, Ctx&) {
  Value v = first(a);
  return Value::boolean(v.is_error() && v.as_error() == CellError::NA);
}
Value is_number(std::span<const Arg> a, Ctx&) {
  return Value::boolean(first(a).is_number());
}
Value is_text(std::span<const Arg> a, Ctx&) {
  return Value::boolean(first(a).is_text());
}
Value is_nontext(std::span<const Arg> a, Ctx&) {
  return Value::boolean(!first(a).is_text());
}
Value is_logical(std::span<const Arg> a, Ctx&) {
  return Value::boolean(first(a).is_bool());
}
Value is_even(std::span<const Arg> a, Ctx&) {
  auto p = parity(a);
  if (!p) return util::finish(p.error());
  return Value::boolean(*p == 0);
}
Value is_odd(std::span<const Arg> a, Ctx&) {
  auto p = parity(a);
  if (!p) return util::finish(p.error());
  return Value::boolean(*p == 1);
}

// ---- kinds and conversions -----------------------------------------------------------------

int type_code(const Value& v) noexcept {
  switch (v.kind()) {
    case K::Empty:
    case K::Number:
      return 1;
    case K::Text:
      return 2;
    case K::Bool:
      return 4;
    case K::Error:
      return 16;
    case K::Array:
      return 64;
  }
  return 64;
}

Value type(std::span<const Arg> a, Ctx&) {
  if (a.empty()) return Value::number(1);
  const Value& v = a[0].value;
  // A single referenced cell reports its value's kind; a range, or an array however
  // small, is an array.
  if (v.is_array() && a[0].from_reference) {
    const core::Array& arr = v.as_array();
    if (arr.rows() == 1 && arr.cols() == 1) return Value::number(type_code(arr.data().front()));
  }
  return Value::number(type_code(v));
}

Value error_type(std::span<const Arg> a, Ctx&) {
  Value v = first(a);
  if (!v.is_error()) return Value::error(CellError::NA);
  return Value::number(error_type_code(v.as_error()));
}

Value to_n(const Value& v) {
  switch (v.kind()) {
    case K::Number:
      return v;
    case K::Bool:
      return Value::number(v.as_bool() ? 1 : 0);
    case K::Error:
      return v;
    case K::Empty:
    case K::Text:
    case K::Array:
      break;
  }
  return Value::number(0);
}

Value n(std::span<const Arg> a, Ctx&) {
  if (a.empty()) return Value::number(0);
  const Value& v = a[0].value;
  if (!v.is_array() || a[0].from_reference) return util::finish(util::Outcome(to_n(v.scalar())));
  // An array constant or a computed array converts element by element.
  const core::Array& arr = v.as_array();
  std::vector<Value> out;
  out.reserve(arr.data().size());
  for (const Value& e : arr.data()) out.push_back(to_n(e));
  auto made = core::Array::make(arr.rows(), arr.cols(), std::move(out));
  if (!made) return Value::error(CellError::Calc);
  return Value::array(std::move(*made));
}

Value na(std::span<const Arg>, Ctx&) {
  return Value::error(CellError::NA);
}

struct InfoAnswer {
  std::string_view key;
  bool is_number;
  std::string_view text;
  double number;
};

constexpr InfoAnswer kInfo[] = {
    {"directory", false, "/", 0},      {"numfile", true, {}, 1},
    {"origin", false, "$A:$A$1", 0},   {"osversion", false, "QARN DORU", 0},
    {"recalc", false, "Automatic", 0}, {"release", false, "16.0", 0},
    {"system", false, "pcdos", 0},
};

Value info_fn(std::span<const Arg> a, Ctx&) {
  auto key = util::text(a, 0);
  if (!key) return util::finish(key.error());
  for (char& c : *key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const InfoAnswer& e : kInfo) {
    if (e.key != *key) continue;
    return e.is_number ? Value::number(e.number) : Value::text(e.text);
  }
  return Value::error(CellError::Value);
}

// ---- logical functions -----------------------------------------------------------------------

Value and_fn(std::span<const Arg> a, Ctx&) {
  auto l = logicals(a);
  if (!l) return util::finish(l.error());
  for (bool b : *l)
    if (!b) return Value::boolean(false);
  return Value::boolean(true);
}

Value or_fn(std::span<const Arg> a, Ctx&) {
  auto l = logicals(a);
  if (!l) return util::finish(l.error());
  for (bool b : *l)
    if (b) return Value::boolean(true);
  return Value::boolean(false);
}

Value xor_fn(std::span<const Arg> a, Ctx&) {
  auto l = logicals(a);
  if (!l) return util::finish(l.error());
  bool odd = false;
  for (bool b : *l) odd ^= b;
  return Value::boolean(odd);
}

Value not_fn(std::span<const Arg> a, Ctx&) {
  auto b = first(a).to_bool();
  if (!b) return util::finish(b.error());
  return Value::boolean(!*b);
}

Value true_fn(std::span<const Arg>, Ctx&) {
  return Value::boolean(true);
}
Value false_fn(std::span<const Arg>, Ctx&) {
  return Value::boolean(false);
}

// ---- links and the web -----------------------------------------------------------------------

Value hyperlink(std::span<const Arg> a, Ctx&) {
  // The cell shows the friendly name when one is given (a reference to an empty cell is
  // given, and shows 0), otherwise the link.
  if (a.size() >= 2 && (!a[1].value.is_empty() || a[1].from_reference)) {
    Value shown = a[1].value.scalar();
    if (shown.is_empty()) return Value::number(0);
    return util::finish(util::Outcome(std::move(shown)));
  }
  auto link = util::text(a, 0);
  if (!link) return util::finish(link.error());
  return util::finish(util::Outcome(Value::text(std::move(*link))));
}

bool url_safe(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

Value encodeurl(std::span<const Arg> a, Ctx&) {
  auto t = util::text(a, 0);
  if (!t) return util::finish(t.error());
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(t->size());
  for (char ch : *t) {
    auto c = static_cast<unsigned char>(ch);
    if (url_safe(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return util::finish(util::Outcome(Value::text(std::move(out))));
}

Value filterxml(std::span<const Arg> a, Ctx&) {
  return util::finish(xml::filterxml(a));
}

// ---- cube functions: answered by the host's data model ------------------------------------

template <const std::string_view& Name>
Value cube_fn(std::span<const Arg> a, Ctx& ctx) {
  return util::finish(util::Outcome(ctx.cube(Name, a)));
}

constexpr std::string_view kCubeKpiMember = "CUBEKPIMEMBER";
constexpr std::string_view kCubeMember = "CUBEMEMBER";
constexpr std::string_view kCubeMemberProperty = "CUBEMEMBERPROPERTY";
constexpr std::string_view kCubeRankedMember = "CUBERANKEDMEMBER";
constexpr std::string_view kCubeSet = "CUBESET";
constexpr std::string_view kCubeSetCount = "CUBESETCOUNT";
constexpr std::string_view kCubeValue = "CUBEVALUE";

// ---- rows --------------------------------------------------------------------------------

constexpr std::size_t U = kUnlimited;

FunctionSpec row(std::string_view name, std::span<const std::uint8_t> kinds,
                 std::string_view syntax, std::string_view description, std::size_t min,
                 std::size_t max, Impl impl, Category cat = Category::Information) {
  return FunctionSpec{name, kinds, {}, syntax, description, min, max, impl, cat, false};
}

}  // namespace

int error_type_code(CellError e) noexcept {
  // 12 and 13 are not used: #CALC! and #CIRC! came later and took 14 and 15.
  static constexpr std::array<int, core::kCellErrorCount> codes = {
      1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 10, 11, 15,
  };
  auto i = static_cast<std::size_t>(e);
  return i < codes.size() ? codes[i] : 0;
}

std::expected<std::vector<bool>, CellError> logicals(std::span<const Arg> args) {
  std::vector<bool> out;
  for (const Arg& a : args) {
    const Value& v = a.value;
    switch (v.kind()) {
      case K::Number:
        out.push_back(v.as_number() != 0);  // a NaN is not 0
        break;
      case K::Bool:
        out.push_back(v.as_bool());
        break;
      case K::Error:
        return std::unexpected(v.as_error());
      case K::Array:
        for (const Value& e : v.as_array().data()) {
          if (e.is_number()) {
            out.push_back(e.as_number() != 0);
          } else if (e.is_bool()) {
            out.push_back(e.as_bool());
          } else if (e.is_error()) {
            return std::unexpected(e.as_error());
          }
        }
        break;
      case K::Empty:
      case K::Text: {
        // Empty and text cells have nothing to say; typed ones do.
        if (a.from_reference) break;
        auto b = v.to_bool();
        if (!b) return std::unexpected(b.error());
        out.push_back(*b);
        break;
      }
    }
  }
  if (out.empty()) return std::unexpected(CellError::Value);
  return out;
}

std::expected<double, CellError> parity(std::span<const Arg> args) {
  Value v = first(args);
  if (v.is_bool()) return std::unexpected(CellError::Value);
  auto x = v.to_number();
  if (!x) return std::unexpected(x.error());
  // Checked before truncating: no NaN or huge value is made a whole number.
  if (!std::isfinite(*x) || std::fabs(*x) > kMaxExactInt) return std::unexpected(CellError::Num);
  return std::fmod(std::fabs(std::trunc(*x)), 2.0);
}

std::vector<FunctionSpec> specs() {
  using namespace rows_detail;
  constexpr Category L = Category::Logical;
  constexpr Category W = Category::Web;
  constexpr Category Q = Category::Cube;
  return {
      row("ISBLANK", K1, "ISBLANK(value)", "TRUE when the value is empty.", 1, 1, is_blank),
      row("ISERR", K1, "ISERR(value)", "TRUE when the value is an error other than #N/A.", 1, 1,
          is_err),
      row("ISERROR", K1, "ISERROR(value)", "TRUE when the value is any error.", 1, 1, is_error),
      row("ISNA", K1, "ISNA(value)", "TRUE when the value is the #N/A error.", 1, 1, is_na),
      row("ISNUMBER", K1, "ISNUMBER(value)", "TRUE when the value is a number.", 1, 1, is_number),
      row("ISTEXT", K1, "ISTEXT(value)", "TRUE when the value is text.", 1, 1, is_text),
      row("ISNONTEXT", K1, "ISNONTEXT(value)", "TRUE when the value is anything but text.", 1, 1,
          is_nontext),
      row("ISLOGICAL", K1, "ISLOGICAL(value)", "TRUE when the value is a logical value.", 1, 1,
          is_logical),
      row("ISEVEN", K1, "ISEVEN(number)", "TRUE when the whole part of a number is even.", 1, 1,
          is_even),
      row("ISODD", K1, "ISODD(number)", "TRUE when the whole part of a number is odd.", 1, 1,
          is_odd),
      row("TYPE", K0, "TYPE(value)",
          "Returns a code for the kind of value: 1 number, 2 text, 4 logical, 16 error, 64 "
          "array.",
          1, 1, type),
      row("ERROR.TYPE", K1, "ERROR.TYPE(error_val)",
          "Returns the number of an error value; #N/A for anything else.", 1, 1, error_type),
      row("NA", K1, "NA()", "Returns the #N/A error value.", 0, 0, na),
      row("N", K0, "N(value)",
          "Converts a value to a number: numbers stay, TRUE is 1, everything else is 0.", 1, 1, n),
      row("INFO", K1, "INFO(type_text)", "Information about the operating environment.", 1, 1,
          info_fn),
      row("AND", K0, "AND(logical1, [logical2], ...)", "TRUE when every argument is TRUE.", 1, U,
          and_fn, L),
      row("OR", K0, "OR(logical1, [logical2], ...)", "TRUE when any argument is TRUE.", 1, U, or_fn,
          L),
      row("XOR", K0, "XOR(logical1, [logical2], ...)",
          "TRUE when an odd number of arguments are TRUE.", 1, U, xor_fn, L),
      row("NOT", K1, "NOT(logical)", "Reverses a logical value.", 1, 1, not_fn, L),
      row("TRUE", K1, "TRUE()", "The logical value TRUE.", 0, 0, true_fn, L),
      row("FALSE", K1, "FALSE()", "The logical value FALSE.", 0, 0, false_fn, L),
      row("IF", K0, "IF(logical_test, [value_if_true], [value_if_false])",
          "Returns one value when a condition is TRUE and another when it is FALSE.", 2, 3, if_fn,
          L),
      row("IFS", K0, "IFS(logical_test1, value_if_true1, ...)",
          "Returns the value of the first condition that is TRUE.", 2, U, ifs_fn, L),
      row("IFERROR", K0, "IFERROR(value, value_if_error)",
          "Returns a replacement when a value is an error, otherwise the value.", 2, 2, iferror_fn,
          L),
      row("IFNA", K0, "IFNA(value, value_if_na)",
          "Returns a replacement when a value is #N/A, otherwise the value.", 2, 2, ifna_fn, L),
      row("SWITCH", K0, "SWITCH(expression, value1, result1, [default_or_value2, result2], ...)",
          "Compares an expression with a list of values and returns the first match's result.", 3,
          U, switch_fn, L),
      row("CHOOSE", K0, "CHOOSE(index_num, value1, [value2], ...)",
          "Returns the value at a position in a list of values.", 2, U, choose_fn,
          Category::Lookup),
      row("HYPERLINK", K1, "HYPERLINK(link_location, [friendly_name])",
          "Creates a link; the cell shows the friendly name, or the link itself.", 1, 2, hyperlink),
      row("ENCODEURL", K1, "ENCODEURL(text)", "Percent-encodes text for use in a URL.", 1, 1,
          encodeurl, W),
      row("FILTERXML", K1, "FILTERXML(xml, xpath)",
          "Extracts matching XML nodes using XPath; results spill down the column.", 2, 2,
          filterxml, W),
      row("CUBEKPIMEMBER", K0, "CUBEKPIMEMBER(connection, kpi_name, kpi_property, [caption])",
          "Returns a key performance indicator property from the connected workbook data "
          "model.",
          3, 4, cube_fn<kCubeKpiMember>, Q),
      row("CUBEMEMBER", K0, "CUBEMEMBER(connection, member_expression, [caption])",
          "Returns a member or tuple from the connected workbook data model.", 2, 3,
          cube_fn<kCubeMember>, Q),
      row("CUBEMEMBERPROPERTY", K0, "CUBEMEMBERPROPERTY(connection, member_expression, property)",
          "Returns a property of a member from the connected workbook data model.", 3, 3,
          cube_fn<kCubeMemberProperty>, Q),
      row("CUBERANKEDMEMBER", K0, "CUBERANKEDMEMBER(connection, set_expression, rank, [caption])",
          "Returns the member at a rank in a set from the connected workbook data model.", 3, 4,
          cube_fn<kCubeRankedMember>, Q),
      row("CUBESET", K0, "CUBESET(connection, set_expression, [caption], [sort_order], [sort_by])",
          "Defines a calculated set of members from the connected workbook data model.", 2, 5,
          cube_fn<kCubeSet>, Q),
      row("CUBESETCOUNT", K0, "CUBESETCOUNT(set)",
          "Returns the number of items in a set from the connected workbook data model.", 1, 1,
          cube_fn<kCubeSetCount>, Q),
      row("CUBEVALUE", K0, "CUBEVALUE(connection, [member_expression1], ...)",
          "Returns an aggregated value from the connected workbook data model.", 1, U,
          cube_fn<kCubeValue>, Q),
  };
}

}  // namespace tabrix::functions::info
