#include "tabrix/functions/lift.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "tabrix/core/task.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions {

using core::CellError;
using core::Value;

namespace lift {
namespace {

constexpr std::uint8_t kOne[] = {1};
constexpr std::uint8_t kWorkday[] = {1, 1, 0};
constexpr std::uint8_t kWorkdayIntl[] = {1, 1, 0, 0};
constexpr std::uint8_t kSchedule[] = {1, 0};
constexpr std::uint8_t kXirr[] = {0, 0, 1};
constexpr std::uint8_t kSeriesSum[] = {1, 1, 1, 0};

struct ValueKindsEntry {
  std::string_view name;
  std::span<const std::uint8_t> kinds;
};

// Functions whose parameters each take one value: a multi-cell reference there is a
// mistake rather than a request to lift (an array constant still lifts).
constexpr ValueKindsEntry kValueKinds[] = {
    {"EOMONTH", kOne},
    {"EDATE", kOne},
    {"YEARFRAC", kOne},
    {"WEEKNUM", kOne},
    {"WORKDAY", kWorkday},
    {"NETWORKDAYS", kWorkday},
    {"WORKDAY.INTL", kWorkdayIntl},
    {"NETWORKDAYS.INTL", kWorkdayIntl},
    {"ACCRINT", kOne},
    {"ACCRINTM", kOne},
    {"AMORDEGRC", kOne},
    {"AMORLINC", kOne},
    {"COUPDAYBS", kOne},
    {"COUPDAYS", kOne},
    {"COUPDAYSNC", kOne},
    {"COUPNCD", kOne},
    {"COUPNUM", kOne},
    {"COUPPCD", kOne},
    {"CUMIPMT", kOne},
    {"CUMPRINC", kOne},
    {"DISC", kOne},
    {"DOLLARDE", kOne},
    {"DOLLARFR", kOne},
    {"DURATION", kOne},
    {"EFFECT", kOne},
    {"INTRATE", kOne},
    {"MDURATION", kOne},
    {"NOMINAL", kOne},
    {"ODDFPRICE", kOne},
    {"ODDFYIELD", kOne},
    {"ODDLPRICE", kOne},
    {"ODDLYIELD", kOne},
    {"PRICE", kOne},
    {"PRICEDISC", kOne},
    {"PRICEMAT", kOne},
    {"RECEIVED", kOne},
    {"TBILLEQ", kOne},
    {"TBILLPRICE", kOne},
    {"TBILLYIELD", kOne},
    {"YIELD", kOne},
    {"YIELDDISC", kOne},
    {"YIELDMAT", kOne},
    {"FVSCHEDULE", kSchedule},
    {"XNPV", kSchedule},
    {"XIRR", kXirr},
    {"ISEVEN", kOne},
    {"ISODD", kOne},
    {"QUOTIENT", kOne},
    {"MROUND", kOne},
    {"FACTDOUBLE", kOne},
    {"SQRTPI", kOne},
    {"RANDBETWEEN", kOne},
    {"SERIESSUM", kSeriesSum},
    {"BIN2DEC", kOne},
    {"BIN2HEX", kOne},
    {"BIN2OCT", kOne},
    {"DEC2BIN", kOne},
    {"DEC2HEX", kOne},
    {"DEC2OCT", kOne},
    {"HEX2BIN", kOne},
    {"HEX2DEC", kOne},
    {"HEX2OCT", kOne},
    {"OCT2BIN", kOne},
    {"OCT2DEC", kOne},
    {"OCT2HEX", kOne},
    {"CONVERT", kOne},
    {"DELTA", kOne},
    {"GESTEP", kOne},
    {"ERF", kOne},
    {"ERF.PRECISE", kOne},
    {"ERFC", kOne},
    {"ERFC.PRECISE", kOne},
    {"BESSELI", kOne},
    {"BESSELJ", kOne},
    {"BESSELK", kOne},
    {"BESSELY", kOne},
    {"COMPLEX", kOne},
    {"IMABS", kOne},
    {"IMAGINARY", kOne},
    {"IMARGUMENT", kOne},
    {"IMCONJUGATE", kOne},
    {"IMCOS", kOne},
    {"IMCOSH", kOne},
    {"IMCOT", kOne},
    {"IMCSC", kOne},
    {"IMCSCH", kOne},
    {"IMDIV", kOne},
    {"IMEXP", kOne},
    {"IMLN", kOne},
    {"IMLOG10", kOne},
    {"IMLOG2", kOne},
    {"IMPOWER", kOne},
    {"IMREAL", kOne},
    {"IMSEC", kOne},
    {"IMSECH", kOne},
    {"IMSIN", kOne},
    {"IMSINH", kOne},
    {"IMSQRT", kOne},
    {"IMSUB", kOne},
    {"IMTAN", kOne},
};

// Each element call of these scans a whole searched array.
bool is_lookup(std::string_view name) noexcept {
  return name == "MATCH" || name == "LOOKUP" || name == "XMATCH" || name == "VLOOKUP" ||
         name == "HLOOKUP" || name == "XLOOKUP";
}

bool refused(const FunctionSpec& entry, const Arg& a, std::size_t i) noexcept {
  return a.from_reference && entry.value_kind(i) == kSingleValue && a.value.is_array() &&
         a.value.as_array().data().size() >= 2;
}

// A lifted element is one value: an array inside the array gives its top-left value.
Value element(const core::Array& a, std::size_t r, std::size_t c) {
  std::size_t ri = a.rows() == 1 ? 0 : r;
  std::size_t ci = a.cols() == 1 ? 0 : c;
  if (ri >= a.rows() || ci >= a.cols()) return Value::error(CellError::NA);
  const Value* v = &a.at(ri, ci);
  while (v->is_array()) {
    const auto& data = v->as_array().data();
    if (data.empty()) return Value();
    v = &data.front();
  }
  return *v;
}

Value top_left(Value v) {
  if (!v.is_array()) return v;
  const auto& data = v.as_array().data();
  return data.empty() ? Value() : data.front();
}

// Functions that scan a range stop at a cancelled token with whatever they have; the call
// then gives what an evaluation cut short gives.
Value cut_short_or(Value v) {
  if (core::cancelled()) return Value::error(CellError::Value);
  return v;
}

std::size_t built_cells(const Value& v) noexcept {
  return v.is_array() ? std::max<std::size_t>(v.as_array().data().size(), 1) : 1;
}

}  // namespace

std::span<const std::uint8_t> value_args(std::string_view name) noexcept {
  for (const auto& e : kValueKinds)
    if (e.name == name) return e.kinds;
  return {};
}

Value call_lifted(const FunctionSpec& entry, std::span<const Arg> args, Ctx& ctx) {
  if (entry.implementation == nullptr) return Value::error(CellError::Name);

  // 1. Multi-cell references where single values are wanted become #VALUE!; the function
  // still runs and decides what that means.
  std::vector<Arg> replaced;
  std::span<const Arg> a = args;
  if (!entry.value_kinds.empty()) {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (!refused(entry, args[i], i)) continue;
      if (replaced.empty()) replaced.assign(args.begin(), args.end());
      replaced[i] = Arg{Value::error(CellError::Value), false};
    }
    if (!replaced.empty()) a = replaced;
  }

  // 2. Which arguments are lifted, and 3. the broadcast shape.
  std::size_t rows = 0, cols = 0;
  bool any = false;
  if (!entry.kinds.empty()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (entry.kind(i) == kWhole || !a[i].value.is_array()) continue;
      const core::Array& arr = a[i].value.as_array();
      rows = std::max(rows, arr.rows());
      cols = std::max(cols, arr.cols());
      any = true;
    }
  }
  if (!any) return cut_short_or(entry.implementation(a, ctx));

  // 4. Budgets, checked before any call.
  auto cells = util::checked_mul(rows, cols);
  if (!cells || *cells > kMaxCells) return Value::error(CellError::Num);
  if (is_lookup(entry.name)) {
    std::size_t d = 0;
    bool searched = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (entry.kind(i) != kWhole || !a[i].value.is_array()) continue;
      const core::Array& arr = a[i].value.as_array();
      d = std::max({d, arr.rows(), arr.cols()});
      searched = true;
    }
    if (searched) {
      auto compared = util::checked_mul(*cells, d);
      if (!compared || *compared > kMaxLookupCells) return Value::error(CellError::Num);
    }
  }

  // 5. One call per position, row-major, on one reused argument list.
  std::vector<Arg> work(a.begin(), a.end());
  std::vector<Value> out;
  out.reserve(*cells);
  std::size_t built = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      if (core::cancelled()) return Value::error(CellError::Value);
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (entry.kind(i) == kWhole || !a[i].value.is_array()) continue;
        work[i].value = element(a[i].value.as_array(), r, c);
      }
      Value v = entry.implementation(work, ctx);
      built += built_cells(v);
      if (built > kMaxBuiltCells) return Value::error(CellError::Num);
      out.push_back(top_left(std::move(v)));
    }
  }

  // 6. and 7.
  if (core::cancelled()) return Value::error(CellError::Value);
  if (*cells == 1) return std::move(out.front());
  auto result = core::Array::make(rows, cols, std::move(out));
  if (!result) return Value::error(CellError::Calc);
  return Value::array(std::move(*result));
}

}  // namespace lift

Value call(const FunctionSpec& entry, std::span<const Arg> args, Ctx& ctx) {
  std::size_t n = args.size();
  if (n > kMaxCallArgs || n < entry.min_args || n > entry.max_args)
    return Value::error(CellError::Value);
  return lift::call_lifted(entry, args, ctx);
}

Value call(std::string_view name, std::span<const Arg> args, Ctx& ctx) {
  const FunctionSpec* entry = lookup(name);
  if (entry == nullptr) return Value::error(CellError::Name);
  return call(*entry, args, ctx);
}

}  // namespace tabrix::functions
