#pragma once
// Argument readers and result finishing: one coercion table for the whole function
// library, so every function reads empty cells, texts, booleans, errors and arrays alike.
//
// Coercion of one value:
//   value    as a number                         as a text            as a boolean
//   empty    0                                   ""                   FALSE
//   number   itself                              General text         TRUE unless 0
//   text     trimmed, read as typed input        itself               "TRUE"/"FALSE" (any
//            (1900 dates); otherwise #VALUE!                          ASCII case); #VALUE!
//   boolean  1 or 0                              "TRUE" / "FALSE"     itself
//   error    that error                          that error           that error
// The single-value readers take the first element of an array (again while it is one).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::util {

using core::CellError;

// What an implementation computed: a value, or the error it ends with.
using Outcome = std::expected<core::Value, CellError>;

// ---- single values -------------------------------------------------------------------
// Position i beyond the list: #VALUE! for the required readers, the default for the
// optional ones. A present but empty argument is read by the table, never defaulted.

std::expected<double, CellError> num(std::span<const Arg> args, std::size_t i);
std::expected<double, CellError> opt_num(std::span<const Arg> args, std::size_t i, double dflt);
// As `num`, then truncated toward zero; a magnitude beyond 2^53 or not finite is #NUM!.
std::expected<std::int64_t, CellError> opt_int(std::span<const Arg> args, std::size_t i,
                                               std::int64_t dflt);
std::expected<std::string, CellError> text(std::span<const Arg> args, std::size_t i);
std::expected<bool, CellError> boolean(std::span<const Arg> args, std::size_t i);
std::expected<bool, CellError> opt_bool(std::span<const Arg> args, std::size_t i, bool dflt);

// One value read as a number by the table (an array through its first element).
std::expected<double, CellError> to_num(const core::Value& v);

// An optional argument counts as given when it exists and is not empty, or when it came
// from a reference (an empty cell is a given 0).
bool given(std::span<const Arg> args, std::size_t i) noexcept;

// ---- lists of numbers ------------------------------------------------------------------
// Arguments in order, array elements row-major; the first error met is the result.
//
//   met                              numbers       numbers_a     array_numbers
//   number                           counts        counts        counts
//   text, direct argument            read/#VALUE!  read/#VALUE!  read/#VALUE! (also from a
//   text, single referenced cell     skipped       0             reference)
//   boolean, direct argument         1 / 0         1 / 0         1 / 0
//   boolean, single referenced cell  skipped       1 / 0         1 / 0
//   empty argument                   skipped       skipped       no number
//   text in an array or range        skipped       0             skipped
//   boolean in an array or range     skipped       1 / 0         skipped
//   empty or array in an array       skipped       skipped       skipped

// Calls `f(x)` for each number `numbers` would collect, in order, without building the
// list; stops at the first error and returns it.
template <class F>
std::optional<CellError> for_each_number(std::span<const Arg> args, F&& f);
template <class F>
std::optional<CellError> for_each_number_a(std::span<const Arg> args, F&& f);

std::expected<std::vector<double>, CellError> numbers(std::span<const Arg> args);
std::expected<std::vector<double>, CellError> numbers_a(std::span<const Arg> args);
std::expected<std::vector<double>, CellError> array_numbers(const Arg& arg);

// ---- arrays ----------------------------------------------------------------------------

// a · b, or nothing when the product overflows a size: every element count is checked
// with it before anything is allocated.
inline std::optional<std::size_t> checked_mul(std::size_t a, std::size_t b) noexcept {
  std::size_t out;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// Every value of the arguments, arrays expanded row-major (an array inside an array stays
// one element); nothing skipped or converted.
std::vector<core::Value> flatten(std::span<const Arg> args);

// An argument as an array: its own array, borrowed, or a new 1x1 array around a single
// value. Borrowed arrays live as long as the argument.
class ArrayRef {
 public:
  static ArrayRef borrow(const core::Array& a) noexcept { return ArrayRef(&a); }
  static ArrayRef own(core::Array a) { return ArrayRef(std::move(a)); }

  const core::Array& get() const noexcept {
    if (const auto* p = std::get_if<const core::Array*>(&rep_)) return **p;
    return std::get<core::Array>(rep_);
  }
  const core::Array& operator*() const noexcept { return get(); }
  const core::Array* operator->() const noexcept { return &get(); }
  // Whether the argument was a single value rather than an array.
  bool wrapped() const noexcept { return std::holds_alternative<core::Array>(rep_); }

 private:
  explicit ArrayRef(const core::Array* borrowed) noexcept : rep_(borrowed) {}
  explicit ArrayRef(core::Array&& owned) : rep_(std::move(owned)) {}
  std::variant<const core::Array*, core::Array> rep_;
};
ArrayRef as_array(const Arg& arg);

// An array value of rows x cols from row-major values: more than 10,000,000 cells (or a
// product that overflows) is #NUM!; a zero count or a count that does not match is #CALC!.
Outcome array_val(std::size_t rows, std::size_t cols, std::vector<core::Value> values);

// ---- results ---------------------------------------------------------------------------

// The last step of nearly every implementation: an error outcome becomes its error value;
// a number that is not finite #NUM!, -0 becomes 0; a text over 32,767 characters (Unicode
// scalar values) #VALUE!. Other values, arrays included, are returned as they are.
core::Value finish(Outcome outcome);
inline core::Value finish(std::expected<double, CellError> outcome) {
  if (!outcome) return core::Value::error(outcome.error());
  return finish(Outcome(core::Value::number(*outcome)));
}
inline core::Value finish(CellError e) {
  return core::Value::error(e);
}

// Longest text a cell may hold, in Unicode scalar values.
inline constexpr std::size_t kMaxTextLength = 32'767;

// x through its decimal form with `digits` significant digits (0 counts as 1, more than 31
// as 31), ties to the even digit, read back. Zero and non-finite x come back as they are.
double to_sig_digits(std::size_t digits, double x) noexcept;

// x rounded half away from zero at `digits` decimals (negative: left of the point),
// decided on the 15-significant-digit form of x; digits are clamped to -400..400.
double round_half_away(std::int32_t digits, double x) noexcept;

// ---- template definitions ----------------------------------------------------------------

namespace detail {
// A direct text or boolean argument read by the table; only the error path allocates.
std::expected<double, CellError> direct_number(const core::Value& v);
}  // namespace detail

template <class F>
std::optional<CellError> for_each_number(std::span<const Arg> args, F&& f) {
  using K = core::Value::Kind;
  for (const Arg& a : args) {
    const core::Value& v = a.value;
    switch (v.kind()) {
      case K::Number:
        f(v.as_number());
        break;
      case K::Error:
        return v.as_error();
      case K::Array:
        for (const core::Value& e : v.as_array().data()) {
          if (e.is_number()) {
            f(e.as_number());
          } else if (e.is_error()) {
            return e.as_error();
          }
        }
        break;
      case K::Text:
      case K::Bool:
        if (!a.from_reference) {
          auto x = detail::direct_number(v);
          if (!x) return x.error();
          f(*x);
        }
        break;
      case K::Empty:
        break;
    }
  }
  return std::nullopt;
}

template <class F>
std::optional<CellError> for_each_number_a(std::span<const Arg> args, F&& f) {
  using K = core::Value::Kind;
  for (const Arg& a : args) {
    const core::Value& v = a.value;
    switch (v.kind()) {
      case K::Number:
        f(v.as_number());
        break;
      case K::Error:
        return v.as_error();
      case K::Array:
        for (const core::Value& e : v.as_array().data()) {
          switch (e.kind()) {
            case K::Number:
              f(e.as_number());
              break;
            case K::Error:
              return e.as_error();
            case K::Text:
              f(0.0);
              break;
            case K::Bool:
              f(e.as_bool() ? 1.0 : 0.0);
              break;
            case K::Empty:
            case K::Array:
              break;
          }
        }
        break;
      case K::Text:
        if (a.from_reference) {
          f(0.0);
        } else {
          auto x = detail::direct_number(v);
          if (!x) return x.error();
          f(*x);
        }
        break;
      case K::Bool:
        f(v.as_bool() ? 1.0 : 0.0);
        break;
      case K::Empty:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace tabrix::functions::util
