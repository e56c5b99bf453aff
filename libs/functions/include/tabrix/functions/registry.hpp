#pragma once
// The one table of worksheet functions that formulas call by name, the argument record
// every implementation receives and the host services it may ask for.
//
// The table is built on first use from the families' row lists and never changes
// afterwards, so rows may be kept by reference and read from any thread without a lock.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabrix/core/date.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::functions {

// The category shown by the insert-function list; the numbers are stored.
enum class Category : std::uint8_t {
  Financial,
  Logical,
  Text,
  DateTime,
  Lookup,
  MathTrig,
  Statistical,
  Engineering,
  Information,
  Database,
  Compatibility,
  Web,
  Cube,
  AddIn,
};
inline constexpr std::size_t kCategoryCount = 14;

// The variant's name: "MathTrig".
std::string_view category_name(Category c) noexcept;

// One evaluated argument. An omitted argument is the empty value with `from_reference`
// false, which tells it apart from a reference to an empty cell.
struct Arg {
  core::Value value;
  // The value was read from a cell or range reference (a range arrives as an array of its
  // cells, row-major).
  bool from_reference = false;
};

// What an implementation may ask of whoever evaluates it. Each evaluation has its own
// object; implementations never keep it beyond the call.
class Ctx {
 public:
  virtual ~Ctx() = default;

  // External data (web, images, translation, market data). Hosts without such data keep
  // the default, which refuses.
  virtual core::Value external(std::string_view name, std::span<const Arg> args);
  // Cube functions against a data model; without a model there is nothing to find.
  virtual core::Value cube(std::string_view name, std::span<const Arg> args);
  // The date system of the workbook being calculated.
  virtual core::DateSystem date_system() = 0;
  // The current date and time as a serial of the 1900 date system.
  virtual double now_serial() = 0;
  // A number in [0, 1) from the host's random source.
  virtual double random() = 0;
  // The database functions' computed criterion: the formula in the criteria cell at
  // (crit_row, crit_col) of the call's criteria range, evaluated for the record at
  // `record_row` of `database` (the name row is row 0). Nothing when the host cannot tell.
  virtual std::optional<bool> computed_criterion(std::size_t crit_row, std::size_t crit_col,
                                                 const core::Array& database,
                                                 std::size_t record_row);
  // Whether the call carries a lambda (GROUPBY, PIVOTBY).
  virtual bool has_lambda();
  // Calls the carried lambda with one value; nothing without a lambda.
  virtual std::optional<core::Value> call_lambda(const core::Value& v);
};

// Every implementation: the evaluated arguments in, one value out. Failures are error
// values; implementations keep no state between calls.
using Impl = core::Value (*)(std::span<const Arg> args, Ctx& ctx);

// Parameter kinds: how a parameter meets an array.
inline constexpr std::uint8_t kWhole = 0;   // taken as given
inline constexpr std::uint8_t kScalar = 1;  // lifted element-wise over arrays
// Value kind 1: a reference to several cells is refused with #VALUE!.
inline constexpr std::uint8_t kSingleValue = 1;

inline constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();
// No call takes more arguments than this, whatever the row allows.
inline constexpr std::size_t kMaxCallArgs = 255;

// One registry row. All texts and byte lists have static storage.
struct FunctionSpec {
  std::string_view name;  // upper-case ASCII, unique
  // One kind per parameter (`kScalar` or `kWhole`); the last repeats. Never empty.
  std::span<const std::uint8_t> kinds;
  // Value kinds per parameter, the last repeating; empty for most rows. Filled in by the
  // registry builder.
  std::span<const std::uint8_t> value_kinds;
  std::string_view syntax;  // "SUM(number1, [number2], ...)"
  std::string_view description;
  std::size_t min_args = 0;
  std::size_t max_args = 0;  // kUnlimited: no limit
  Impl implementation = nullptr;
  Category category = Category::MathTrig;
  bool is_volatile = false;

  // The kind of argument i: entry i, or the last entry beyond the list.
  std::uint8_t kind(std::size_t i) const noexcept {
    if (kinds.empty()) return kWhole;
    return kinds[i < kinds.size() ? i : kinds.size() - 1];
  }
  std::uint8_t value_kind(std::size_t i) const noexcept {
    if (value_kinds.empty()) return 0;
    return value_kinds[i < value_kinds.size() ? i : value_kinds.size() - 1];
  }
};

namespace registry {

// The rows in registry order and the name index (the first row of a name wins).
struct Registry {
  std::vector<FunctionSpec> rows;
  std::unordered_map<std::string_view, std::size_t> index;
};

// The registry, built on the first call from any thread; read-only afterwards.
const Registry& REG();

}  // namespace registry

// Every row in registry order, for listings.
std::span<const FunctionSpec> rows();

// The row of a name as written in a formula or a file: white space around it is ignored,
// ASCII letters are folded to upper case and any number of leading "_XLFN." and "_XLWS."
// prefixes are removed. Nothing when no row has that name.
const FunctionSpec* lookup(std::string_view name);

// The registry position of a row found by `lookup`.
std::size_t position(const FunctionSpec& entry) noexcept;

}  // namespace tabrix::functions
