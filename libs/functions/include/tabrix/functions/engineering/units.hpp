#pragma once
// CONVERT's unit table: 103 units in 13 categories with decimal and binary prefixes.
// Conversions go through each category's base unit, temperatures through kelvin.

#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::engineering {

enum class UnitCategory : std::uint8_t {
  Mass,
  Distance,
  Time,
  Pressure,
  Force,
  Energy,
  Power,
  Magnetism,
  Temperature,
  Volume,
  Area,
  Information,
  Speed,
};

enum class PrefixKind : std::uint8_t { None, Decimal, DecimalBinary };

struct Unit {
  std::string_view names[3];  // unused names are empty
  UnitCategory category;
  double factor;  // base units per unit; 1 for temperatures
  PrefixKind prefixes;
  int power = 1;  // a decimal prefix is raised to this power (m2, m3)
};

struct ResolvedUnit {
  const Unit* unit;
  double multiplier;
};

// A unit text ("km", "m^2", "kibyte") as a table row and prefix multiplier; exact names
// win over prefixed readings. Nothing for an unknown unit.
std::optional<ResolvedUnit> resolve(std::string_view text);

// Temperatures by the first name of their row ("C", "F", "K", "Rank", "Reau").
double to_kelvin(std::string_view first_name, double x) noexcept;
double from_kelvin(std::string_view first_name, double k) noexcept;

// CONVERT(number, from_unit, to_unit): #N/A for an unknown unit or mixed categories.
std::expected<double, core::CellError> convert(std::span<const Arg> args);

}  // namespace tabrix::functions::engineering
