#pragma once
// The database functions DSUM, DAVERAGE, DCOUNT, DCOUNTA, DGET, DMAX, DMIN, DPRODUCT,
// DSTDEV, DSTDEVP, DVAR and DVARP.
//
// A database is a block whose first row names the fields and whose other rows are
// records; the criteria range is a block whose first row names fields and whose other rows
// are alternatives: a record is selected when every condition of at least one criteria
// row holds. A criteria column whose name is no field of the database is a computed
// criterion, which only the host can decide (`Ctx::computed_criterion`). The row list of
// this family is `database::specs` (rows.hpp).

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::database {

// The records a call selects.
struct Selection {
  // The database column of the field argument; nothing when the field argument is empty.
  std::optional<std::size_t> field;
  // Database row indices of the selected records, ascending (the name row is row 0).
  std::vector<std::size_t> records;
  // The database as read: borrowed from the arguments when they held an array, so the
  // selection must not outlive them.
  util::ArrayRef database;
};

// Reads the database, field and criteria arguments and selects the records.
std::expected<Selection, core::CellError> select(std::span<const Arg> args, Ctx& ctx);

// The first column of the database's name row whose name is `name`: a text name compared
// without regard to case, a number name by its display text; white space around either
// text does not count.
std::optional<std::size_t> find_column(const core::Array& database, std::string_view name);

// The numbers of the field over the selected records, in record order; texts (numbers
// stored as text included), logicals, empty cells and errors are skipped. Without a field:
// #VALUE!.
std::expected<std::vector<double>, core::CellError> field_numbers(std::span<const Arg> args,
                                                                  Ctx& ctx);

// The registry implementations.
core::Value dsum(std::span<const Arg> args, Ctx& ctx);
core::Value daverage(std::span<const Arg> args, Ctx& ctx);
core::Value dcount(std::span<const Arg> args, Ctx& ctx);
core::Value dcounta(std::span<const Arg> args, Ctx& ctx);
core::Value dget(std::span<const Arg> args, Ctx& ctx);
core::Value dmax(std::span<const Arg> args, Ctx& ctx);
core::Value dmin(std::span<const Arg> args, Ctx& ctx);
core::Value dproduct(std::span<const Arg> args, Ctx& ctx);
core::Value dstdev(std::span<const Arg> args, Ctx& ctx);
core::Value dstdevp(std::span<const Arg> args, Ctx& ctx);
core::Value dvar(std::span<const Arg> args, Ctx& ctx);
core::Value dvarp(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::database
