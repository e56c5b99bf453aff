// The database list: one row per function, in registry order. Every parameter is taken
// whole: the database and the criteria are ranges, the field one value.

#include "rows_common.hpp"
#include "tabrix/functions/database.hpp"
#include "tabrix/functions/rows.hpp"

namespace tabrix::functions::database {

using namespace rows_detail;

namespace {

FunctionSpec row(std::string_view name, std::string_view syntax, std::string_view description,
                 Impl impl = unavailable) {
  return FunctionSpec{name, K0, {}, syntax, description, 3, 3, impl, Category::Database, false};
}

}  // namespace

std::vector<FunctionSpec> specs() {
  return {
      row("DSUM", "DSUM(database, field, criteria)",
          "Adds the field values of the records that meet the criteria.", dsum),
      row("DAVERAGE", "DAVERAGE(database, field, criteria)",
          "Average of the field values of the records that meet the criteria.", daverage),
      row("DCOUNT", "DCOUNT(database, [field], criteria)",
          "Counts the numbers in the field of the records that meet the criteria.", dcount),
      row("DCOUNTA", "DCOUNTA(database, [field], criteria)",
          "Counts the non-empty field values of the records that meet the criteria.", dcounta),
      row("DGET", "DGET(database, field, criteria)",
          "Returns the field value of the single record that meets the criteria.", dget),
      row("DMAX", "DMAX(database, field, criteria)",
          "Largest field value among the records that meet the criteria.", dmax),
      row("DMIN", "DMIN(database, field, criteria)",
          "Smallest field value among the records that meet the criteria.", dmin),
      row("DPRODUCT", "DPRODUCT(database, field, criteria)",
          "Multiplies the field values of the records that meet the criteria.", dproduct),
      row("DSTDEV", "DSTDEV(database, field, criteria)",
          "Sample standard deviation of the field values of the records that meet the "
          "criteria.",
          dstdev),
      row("DSTDEVP", "DSTDEVP(database, field, criteria)",
          "Population standard deviation of the field values of the records that meet the "
          "criteria.",
          dstdevp),
      row("DVAR", "DVAR(database, field, criteria)",
          "Sample variance of the field values of the records that meet the criteria.", dvar),
      row("DVARP", "DVARP(database, field, criteria)",
          "Population variance of the field values of the records that meet the criteria.", dvarp),
  };
}

}  // namespace tabrix::functions::database
