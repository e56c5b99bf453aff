#pragma once
// The cell value every part of the engine exchanges, the arrays it may carry and the
// thirteen worksheet error kinds.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::core {

// Worksheet error kinds, in their fixed order (positions are part of stored forms).
enum class CellError : std::uint8_t {
  Null,
  Div0,
  Value,
  Ref,
  Name,
  Num,
  NA,
  GettingData,
  Spill,
  Calc,
  Connect,
  Blocked,
  Circ,
};
inline constexpr std::size_t kCellErrorCount = 13;

// The literal text a cell shows: "#DIV/0!".
std::string_view error_text(CellError e) noexcept;
// The kind's name in stored forms: "Div0".
std::string_view error_name(CellError e) noexcept;
// Rank of the kind among errors in the worksheet ordering (not its position).
int error_order(CellError e) noexcept;
// Reads one error literal; ASCII letters compare without regard to case, nothing else is
// folded or trimmed.
std::optional<CellError> parse_error(std::string_view text) noexcept;
// Reads a stored kind name ("Div0"); exact match.
std::optional<CellError> error_from_name(std::string_view name) noexcept;

class Array;
enum class DateSystem : std::uint8_t;

// Three-way result of the worksheet comparisons.
enum class Ordering : std::int8_t { Less = -1, Equal = 0, Greater = 1 };

class Value {
 public:
  enum class Kind : std::uint8_t { Empty, Number, Text, Bool, Error, Array };

  Value() noexcept : kind_(Kind::Empty), num_(0) {}
  // Copies are in the header: numbers, booleans and errors copy two words without a call;
  // only text and arrays touch their shared count.
  Value(const Value& o) noexcept : kind_(o.kind_) {
    copy_payload(o);
    if (shared()) retain();
  }
  Value(Value&& o) noexcept : kind_(o.kind_) {
    copy_payload(o);
    o.kind_ = Kind::Empty;
  }
  Value& operator=(const Value& o) noexcept {
    if (this != &o) {
      if (o.shared()) o.retain();
      if (shared()) release();
      kind_ = o.kind_;
      copy_payload(o);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      if (shared()) release();
      kind_ = o.kind_;
      copy_payload(o);
      o.kind_ = Kind::Empty;
    }
    return *this;
  }
  ~Value() {
    if (shared()) release();
  }

  static Value number(double x) noexcept {
    Value v;
    v.kind_ = Kind::Number;
    v.num_ = x;
    return v;
  }
  // A computed number as it may be stored: a NaN or an infinity becomes #NUM!, so no
  // non-finite number ever reaches a cell or a saved file.
  static Value finite(double x) noexcept;
  static Value boolean(bool b) noexcept {
    Value v;
    v.kind_ = Kind::Bool;
    v.set_small(b);
    return v;
  }
  static Value error(CellError e) noexcept {
    Value v;
    v.kind_ = Kind::Error;
    v.set_small(static_cast<std::uint8_t>(e));
    return v;
  }
  static Value text(std::string_view s);
  static Value text(std::string&& s);
  static Value text(const char* s) { return text(std::string_view(s)); }
  static Value array(Array a);

  Kind kind() const noexcept { return kind_; }
  bool is_empty() const noexcept { return kind_ == Kind::Empty; }
  bool is_number() const noexcept { return kind_ == Kind::Number; }
  bool is_text() const noexcept { return kind_ == Kind::Text; }
  bool is_bool() const noexcept { return kind_ == Kind::Bool; }
  bool is_error() const noexcept { return kind_ == Kind::Error; }
  bool is_array() const noexcept { return kind_ == Kind::Array; }

  // Payload access; the kind must match.
  double as_number() const noexcept { return num_; }
  bool as_bool() const noexcept { return bool_; }
  CellError as_error() const noexcept { return err_; }
  std::string_view as_text() const noexcept;
  const Array& as_array() const noexcept;

  // Exact equality: same variant, IEEE numbers, byte-identical text, arrays by shape and
  // content. Not the worksheet comparison (see `compare`).
  friend bool operator==(const Value& a, const Value& b) noexcept;

  // Conversions as the worksheet makes them.
  std::expected<double, CellError> to_number() const;
  std::expected<double, CellError> to_number_in(DateSystem system) const;
  std::expected<bool, CellError> to_bool() const;
  std::expected<std::string, CellError> to_text() const;
  std::string display() const;
  Value scalar() const;

  struct TextRep;
  struct ArrayRep;

 private:
  // Byte copy of the payload, whichever member is active.
  void copy_payload(const Value& o) noexcept {
    std::memcpy(static_cast<void*>(&num_), &o.num_, sizeof num_);
  }
  // Writes a one-byte payload as the whole word: a lone byte store followed by the word
  // load of the first copy stalls store forwarding, and results are copied at once.
  void set_small(std::uint8_t byte) noexcept {
    static_assert(std::endian::native == std::endian::little);
    const std::uint64_t word = byte;
    std::memcpy(static_cast<void*>(&num_), &word, sizeof num_);
  }
  bool shared() const noexcept { return kind_ == Kind::Text || kind_ == Kind::Array; }
  // Count changes of a shared payload; the kind must be Text or Array.
  void retain() const noexcept;
  void release() noexcept;

  Kind kind_;
  union {
    double num_;
    bool bool_;
    CellError err_;
    TextRep* text_;
    ArrayRep* array_;
  };
};

// Copies of values travel through every cell store and evaluator stack: keep them two words.
static_assert(sizeof(Value) <= 16 && sizeof(double) == 8);

// Serial record of an array: no invariant until converted by `Array::from_fields`.
struct ArrayFields {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<Value> data;
};

// A rows x cols block of values in row-major order; never empty.
class Array {
 public:
  // rows >= 1, cols >= 1, rows * cols fits and equals data.size(); otherwise nothing.
  static std::optional<Array> make(std::size_t rows, std::size_t cols, std::vector<Value> data);
  // 1 x n; no values gives 1 x 1 #CALC!.
  static Array row(std::vector<Value> data);
  // n x 1; no values gives 1 x 1 #CALC!.
  static Array column(std::vector<Value> data);
  static Array scalar(Value v);
  static Array transpose(const Array& a);
  static std::expected<Array, std::string> from_fields(ArrayFields fields);

  std::size_t rows() const noexcept { return rows_; }
  std::size_t cols() const noexcept { return cols_; }
  const std::vector<Value>& data() const noexcept { return data_; }
  const Value& at(std::size_t r, std::size_t c) const noexcept { return data_[r * cols_ + c]; }

  friend bool operator==(const Array& a, const Array& b) noexcept;

 private:
  Array(std::size_t rows, std::size_t cols, std::vector<Value> data)
      : rows_(rows), cols_(cols), data_(std::move(data)) {}
  std::size_t rows_;
  std::size_t cols_;
  std::vector<Value> data_;
};

// ---- text of numbers -------------------------------------------------------------------

// The canonical text of a number where no number format applies: at most fifteen
// significant digits, plain for 1e-9 <= |x| < 1e15, otherwise "1.5E+15" / "9.9E-10".
// Zero, infinities and NaN give "0".
std::string number_to_text(double x);
// Scientific text with `digits` significant digits (0 counts as 1), trailing zeros of the
// mantissa removed, exponent signed and at least two digits: "1.2345E+15", "1E-10".
// More than 65,536 digits is a caller fault and throws std::out_of_range.
std::string sci_text(std::size_t digits, double x);
// Removes a fraction's trailing zeros, then a trailing point; "-0" becomes "0". Texts
// without a point are returned unchanged.
std::string trim_decimal(std::string_view text);

// Removes characters with the Unicode White_Space property from both ends of UTF-8 text;
// bytes that are not UTF-8 are never white space. Defined with the typed-input readers,
// which trim every text they read.
std::string_view trim_white_space(std::string_view text) noexcept;

// ---- worksheet ordering -----------------------------------------------------------------

// x rounded to fifteen significant digits (correctly rounded, ties to even); zero,
// infinities and NaN unchanged.
double round15(double x) noexcept;
// Numbers further apart than a relative 1e-13 compare plainly; closer ones by their
// fifteen-digit roundings. A NaN compares Equal to everything.
Ordering compare_numbers(double a, double b) noexcept;
// Case-insensitive comparison by full Unicode lower-case mapping, code point by code point;
// not locale-aware. Bytes that are not valid UTF-8 take part one by one.
Ordering compare_text(std::string_view a, std::string_view b) noexcept;
// The worksheet comparison: numbers < texts < booleans < errors < Empty < arrays, with Empty
// standing for 0, the empty text or FALSE against those kinds.
//
// Not a strict weak order (Empty against errors is not transitive, a NaN equals everything)
// and so never a comparator for std::sort or std::stable_sort: sort with
// `sort_by_worksheet_order` or `worksheet_sort_key`.
Ordering compare(const Value& a, const Value& b) noexcept;

// A value's place in the worksheet sort order, precomputed so that sorting is a true strict
// weak order. It agrees with `compare` for any two values of the same kind (numbers through
// their fifteen-digit roundings) and between different kinds, except that:
//   - a NaN sorts after every other number and before every text, all NaNs alike;
//   - Empty keeps its kind's place (after errors, before arrays) and is never taken as 0,
//     the empty text or FALSE.
// A text key borrows the value's characters: the value must outlive the key.
class WorksheetSortKey {
 public:
  WorksheetSortKey() noexcept = default;
  explicit WorksheetSortKey(const Value& v) noexcept;

  friend Ordering compare_sort_keys(const WorksheetSortKey& a, const WorksheetSortKey& b) noexcept;
  friend bool operator<(const WorksheetSortKey& a, const WorksheetSortKey& b) noexcept {
    return compare_sort_keys(a, b) == Ordering::Less;
  }

 private:
  enum class Group : std::uint8_t { Number, NaN, Text, Bool, Error, Empty, Array };
  Group group_ = Group::Empty;
  // Texts: how many leading bytes `prefix_` holds, lower-cased, most significant first. Most
  // comparisons are decided there, without reading the characters.
  std::uint8_t prefix_size_ = 0;
  union {
    double number_ = 0;  // rounded number, boolean as 0/1, or error ordering number
    std::uint64_t prefix_;
  };
  std::string_view text_;
};

// Three-way comparison of sort keys; a strict weak order, safe for any sorting algorithm.
Ordering compare_sort_keys(const WorksheetSortKey& a, const WorksheetSortKey& b) noexcept;
inline WorksheetSortKey worksheet_sort_key(const Value& v) noexcept {
  return WorksheetSortKey(v);
}

// Stable ascending order of the values by their sort keys, as positions into `values`.
std::vector<std::size_t> worksheet_order(std::span<const Value> values);
// Sorts the values in place, stably, by their sort keys.
void sort_by_worksheet_order(std::span<Value> values);

}  // namespace tabrix::core
