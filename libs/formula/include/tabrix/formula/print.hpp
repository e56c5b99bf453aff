#pragma once
// Expression tree to formula text.
//
// The printer adds no parentheses of its own (only function calls and split text constants
// bring theirs): grouping survives because parsed trees keep explicit parentheses as `Paren`
// nodes. The leading "=" is never written. How references, names, functions, booleans,
// numbers, separators and operators are spelled is up to a `Dialect`.
//
// Every tree the parser builds prints as text that parses back to it. Where the plain
// spelling would not, the printer takes the smallest step that does: a space beside a range
// or trim operator whose neighbours would otherwise run into it (A1 :Bar!C1, 2 .:A1), and
// the function spelling of an operator that cannot stand where it is (SINGLE(A1+1),
// A1 SINGLE(B1), ANCHORARRAY(A1) B1, TRIMRANGE for a trim the operator cannot spell), and
// the stored spelling of a LET variable whose bare name would read as something else
// (_xleta.A1). Trees read from elsewhere print as well as they can; nothing is checked.
//
// Printing cannot fail and never recurses into the tree: a chain of thousands of operators
// or deeply nested calls print on a thread with a small stack.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tabrix/formula/expr.hpp"

namespace tabrix::formula {

// A function name as a dialect prints it: the caller's own text, or a new string.
using FunctionText = std::variant<std::string_view, std::string>;

inline std::string_view text_of(const FunctionText& f) noexcept {
  if (const auto* v = std::get_if<std::string_view>(&f)) return *v;
  return std::get<std::string>(f);
}

struct Separators {
  char argument = ',';
  char array_column = ',';
  char array_row = ';';
};

// The spelling of formula text. Every operation has a default; `A1` keeps them all.
class Dialect {
 public:
  virtual ~Dialect() = default;

  // Appends a reference with its sheet prefix; `range_separator` is ":" or a trim operator.
  virtual void reference(std::string& out, const Reference& ref,
                         std::string_view range_separator) const;
  // Appends a defined name, quoting a sheet part that needs it.
  virtual void name(std::string& out, std::string_view name) const;
  // Appends a structured table reference, writing a lone this-row item as "@".
  virtual void struct_ref(std::string& out, const StructRef& ref) const;
  virtual FunctionText function(std::string_view name) const;
  virtual std::string_view boolean(bool value) const;
  // Appends a number constant: fifteen significant digits by default, as cells show them.
  virtual void number(std::string& out, double value) const;
  // Longest text constant written as one literal, in UTF-16 units; 0 for no limit.
  virtual std::uint32_t scalar_text_limit() const;
  virtual Separators separators() const;
  // Named `operator` in the formula language's description; that word is reserved here.
  virtual std::string_view operator_text(BinOp op) const;
  // A function that spells a prefix or postfix operator as a call; none by default.
  virtual std::optional<std::string_view> unary_call(UnOp op) const;
};

// The canonical text stored for formulas.
class A1 final : public Dialect {};

// References relative to a base cell: R[-2]C[3], absolute parts as R3C6.
class R1C1 final : public Dialect {
 public:
  R1C1(std::uint32_t base_row, std::uint32_t base_col)
  noexcept : base_row_(base_row), base_col_(base_col) {}
  void reference(std::string& out, const Reference& ref,
                 std::string_view range_separator) const override;

  std::uint32_t base_row() const noexcept { return base_row_; }
  std::uint32_t base_col() const noexcept { return base_col_; }

 private:
  std::uint32_t base_row_;
  std::uint32_t base_col_;
};

// Spreadsheet files: text constants longer than 255 UTF-16 units are written as a
// parenthesised concatenation of pieces that fit; numbers keep their exact value (the
// shortest text that reads back to the same float), so a file loses no digit.
class Xlsx final : public Dialect {
 public:
  std::uint32_t scalar_text_limit() const override { return 255; }
  void number(std::string& out, double value) const override;
};

// Appends the text of the tree.
void write_expr(std::string& out, const Expr& expr, const Dialect& dialect);
// The canonical (A1) text of the tree.
std::string print(const Expr& expr);

// A1 text of a reference with its sheet prefix and ":" between corners.
std::string reference_a1(const Reference& ref);
void push_range_a1(std::string& out, const Reference& ref, std::string_view range_separator);
// $B$3, B3, ...: columns of any 32-bit value, rows written one-based.
void push_anchor_a1(std::string& out, const Anchor& anchor);

// R1C1 text of a reference relative to the base cell, with its sheet prefix.
std::string range_r1c1(const Reference& ref, std::uint32_t base_row, std::uint32_t base_col,
                       std::string_view range_separator);
std::string anchor_r1c1(const Anchor& anchor, std::uint32_t base_row, std::uint32_t base_col);

// "Sheet1!", "'Bob''s data'!", "Jan:Mar!" or empty for the formula's own sheet.
std::string sheet_prefix(const Reference& ref);
// Splits "Sheet!Name" at its last "!" outside brackets: (sheet part, rest).
std::optional<std::pair<std::string_view, std::string_view>> sheet_split(std::string_view text);
// Table name and bracketed part; with `this_row_shorthand` a lone this-row item prints "@".
std::string write_struct_ref(const StructRef& ref, bool this_row_shorthand);
// Appends a quoted text constant, inner double quotes doubled.
void write_text(std::string& out, std::string_view text);

}  // namespace tabrix::formula
