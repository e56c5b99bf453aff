#include "tabrix/functions/engineering/units.hpp"

#include <array>
#include <cmath>
#include <string>

#include "tabrix/functions/util.hpp"

namespace tabrix::functions::engineering {

using core::CellError;

namespace {

using C = UnitCategory;
using P = PrefixKind;

// Table order decides which row a name finds first.
constexpr Unit kUnits[] = {
    {{"g", "", ""}, C::Mass, 1.0, P::Decimal, 1},
    {{"sg", "", ""}, C::Mass, 14593.9029372064, P::None, 1},
    {{"lbm", "", ""}, C::Mass, 453.59237, P::None, 1},
    {{"u", "", ""}, C::Mass, 1.6605390666e-24, P::Decimal, 1},
    {{"ozm", "", ""}, C::Mass, 28.349523125, P::None, 1},
    {{"grain", "", ""}, C::Mass, 0.06479891, P::None, 1},
    {{"cwt", "shweight", ""}, C::Mass, 45359.237, P::None, 1},
    {{"uk_cwt", "lcwt", "hweight"}, C::Mass, 50802.34544, P::None, 1},
    {{"stone", "", ""}, C::Mass, 6350.29318, P::None, 1},
    {{"ton", "", ""}, C::Mass, 907184.74, P::None, 1},
    {{"uk_ton", "LTON", "brton"}, C::Mass, 1016046.9088, P::None, 1},
    {{"m", "", ""}, C::Distance, 1.0, P::Decimal, 1},
    {{"mi", "", ""}, C::Distance, 1609.344, P::None, 1},
    {{"Nmi", "", ""}, C::Distance, 1852.0, P::None, 1},
    {{"in", "", ""}, C::Distance, 0.0254, P::None, 1},
    {{"ft", "", ""}, C::Distance, 0.3048, P::None, 1},
    {{"yd", "", ""}, C::Distance, 0.9144, P::None, 1},
    {{"ang", "", ""}, C::Distance, 1e-10, P::Decimal, 1},
    {{"ell", "", ""}, C::Distance, 1.143, P::None, 1},
    {{"ly", "", ""}, C::Distance, 9460730472580800.0, P::Decimal, 1},
    {{"parsec", "pc", ""}, C::Distance, 3.085677581491367e+16, P::Decimal, 1},
    {{"Picapt", "Pica", ""}, C::Distance, 0.00035277777777777776, P::None, 1},
    {{"pica", "", ""}, C::Distance, 0.004233333333333333, P::None, 1},
    {{"survey_mi", "", ""}, C::Distance, 1609.347218694437, P::None, 1},
    {{"yr", "", ""}, C::Time, 31557600.0, P::None, 1},
    {{"day", "d", ""}, C::Time, 86400.0, P::None, 1},
    {{"hr", "", ""}, C::Time, 3600.0, P::None, 1},
    {{"mn", "min", ""}, C::Time, 60.0, P::None, 1},
    {{"sec", "s", ""}, C::Time, 1.0, P::Decimal, 1},
    {{"Pa", "p", ""}, C::Pressure, 1.0, P::Decimal, 1},
    {{"atm", "at", ""}, C::Pressure, 101325.0, P::Decimal, 1},
    {{"mmHg", "", ""}, C::Pressure, 133.322387415, P::Decimal, 1},
    {{"psi", "", ""}, C::Pressure, 6894.75729316836, P::None, 1},
    {{"Torr", "", ""}, C::Pressure, 133.32236842105263, P::None, 1},
    {{"N", "", ""}, C::Force, 1.0, P::Decimal, 1},
    {{"dyn", "dy", ""}, C::Force, 1e-05, P::Decimal, 1},
    {{"lbf", "", ""}, C::Force, 4.4482216152605, P::None, 1},
    {{"pond", "", ""}, C::Force, 0.00980665, P::Decimal, 1},
    {{"J", "", ""}, C::Energy, 1.0, P::Decimal, 1},
    {{"e", "", ""}, C::Energy, 1e-07, P::Decimal, 1},
    {{"c", "", ""}, C::Energy, 4.184, P::Decimal, 1},
    {{"cal", "", ""}, C::Energy, 4.1868, P::Decimal, 1},
    {{"eV", "ev", ""}, C::Energy, 1.602176634e-19, P::Decimal, 1},
    {{"HPh", "hh", ""}, C::Energy, 2684519.53769617, P::None, 1},
    {{"Wh", "wh", ""}, C::Energy, 3600.0, P::Decimal, 1},
    {{"flb", "", ""}, C::Energy, 1.3558179483314, P::None, 1},
    {{"BTU", "btu", ""}, C::Energy, 1055.05585262, P::None, 1},
    {{"W", "w", ""}, C::Power, 1.0, P::Decimal, 1},
    {{"HP", "h", ""}, C::Power, 745.6998715822702, P::None, 1},
    {{"PS", "", ""}, C::Power, 735.49875, P::None, 1},
    {{"T", "", ""}, C::Magnetism, 1.0, P::Decimal, 1},
    {{"ga", "", ""}, C::Magnetism, 0.0001, P::Decimal, 1},
    {{"C", "cel", ""}, C::Temperature, 1.0, P::None, 1},
    {{"F", "fah", ""}, C::Temperature, 1.0, P::None, 1},
    {{"K", "kel", ""}, C::Temperature, 1.0, P::Decimal, 1},
    {{"Rank", "", ""}, C::Temperature, 1.0, P::None, 1},
    {{"Reau", "", ""}, C::Temperature, 1.0, P::None, 1},
    {{"l", "L", "lt"}, C::Volume, 0.001, P::Decimal, 1},
    {{"tsp", "", ""}, C::Volume, 4.9289215937500005e-06, P::None, 1},
    {{"tspm", "", ""}, C::Volume, 5e-06, P::None, 1},
    {{"tbs", "", ""}, C::Volume, 1.478676478125e-05, P::None, 1},
    {{"oz", "", ""}, C::Volume, 2.95735295625e-05, P::None, 1},
    {{"cup", "", ""}, C::Volume, 0.0002365882365, P::None, 1},
    {{"pt", "us_pt", ""}, C::Volume, 0.000473176473, P::None, 1},
    {{"uk_pt", "", ""}, C::Volume, 0.00056826125, P::None, 1},
    {{"qt", "", ""}, C::Volume, 0.000946352946, P::None, 1},
    {{"uk_qt", "", ""}, C::Volume, 0.0011365225, P::None, 1},
    {{"gal", "", ""}, C::Volume, 0.003785411784, P::None, 1},
    {{"uk_gal", "", ""}, C::Volume, 0.00454609, P::None, 1},
    {{"m3", "", ""}, C::Volume, 1.0, P::Decimal, 3},
    {{"mi3", "", ""}, C::Volume, 4168181825.44058, P::None, 1},
    {{"Nmi3", "", ""}, C::Volume, 6352182208.0, P::None, 1},
    {{"yd3", "", ""}, C::Volume, 0.764554857984, P::None, 1},
    {{"ft3", "", ""}, C::Volume, 0.028316846592000004, P::None, 1},
    {{"in3", "", ""}, C::Volume, 1.6387064e-05, P::None, 1},
    {{"ang3", "", ""}, C::Volume, 1e-30, P::Decimal, 3},
    {{"ly3", "", ""}, C::Volume, 8.467866646237152e+47, P::None, 1},
    {{"Picapt3", "Pica3", ""}, C::Volume, 4.3903956618655683e-11, P::None, 1},
    {{"barrel", "", ""}, C::Volume, 0.158987294928, P::None, 1},
    {{"bushel", "", ""}, C::Volume, 0.03523907016688, P::None, 1},
    {{"MTON", "", ""}, C::Volume, 1.13267386368, P::None, 1},
    {{"GRT", "regton", ""}, C::Volume, 2.8316846592, P::None, 1},
    {{"m2", "", ""}, C::Area, 1.0, P::Decimal, 2},
    {{"ha", "", ""}, C::Area, 10000.0, P::None, 1},
    {{"ar", "", ""}, C::Area, 100.0, P::Decimal, 1},
    {{"ft2", "", ""}, C::Area, 0.09290304, P::None, 1},
    {{"in2", "", ""}, C::Area, 0.00064516, P::None, 1},
    {{"yd2", "", ""}, C::Area, 0.83612736, P::None, 1},
    {{"mi2", "", ""}, C::Area, 2589988.110336, P::None, 1},
    {{"Nmi2", "", ""}, C::Area, 3429904.0, P::None, 1},
    {{"ang2", "", ""}, C::Area, 1e-20, P::Decimal, 2},
    {{"ly2", "", ""}, C::Area, 8.950542107481893e+31, P::None, 1},
    {{"Picapt2", "Pica2", ""}, C::Area, 1.2445216049382715e-07, P::None, 1},
    {{"uk_acre", "", ""}, C::Area, 4046.8564224, P::None, 1},
    {{"us_acre", "", ""}, C::Area, 4046.872609874252, P::None, 1},
    {{"Morgen", "", ""}, C::Area, 2500.0, P::None, 1},
    {{"bit", "", ""}, C::Information, 1.0, P::DecimalBinary, 1},
    {{"byte", "", ""}, C::Information, 8.0, P::DecimalBinary, 1},
    {{"m/s", "m/sec", ""}, C::Speed, 1.0, P::Decimal, 1},
    {{"m/h", "m/hr", ""}, C::Speed, 0.0002777777777777778, P::Decimal, 1},
    {{"mph", "", ""}, C::Speed, 0.44704, P::None, 1},
    {{"kn", "", ""}, C::Speed, 0.5144444444444445, P::None, 1},
    {{"admkn", "", ""}, C::Speed, 0.5147733333333334, P::None, 1},
};
static_assert(std::size(kUnits) == 103);

struct Prefix {
  std::string_view text;
  double value;
};

// Tried in this order: "da" before "d", and before the single letters.
constexpr Prefix kDecimal[] = {
    {"da", 1e1}, {"Y", 1e24}, {"Z", 1e21},  {"E", 1e18},  {"P", 1e15},  {"T", 1e12},  {"G", 1e9},
    {"M", 1e6},  {"k", 1e3},  {"h", 1e2},   {"e", 1e1},   {"d", 1e-1},  {"c", 1e-2},  {"m", 1e-3},
    {"u", 1e-6}, {"n", 1e-9}, {"p", 1e-12}, {"f", 1e-15}, {"a", 1e-18}, {"z", 1e-21}, {"y", 1e-24},
};

constexpr Prefix kBinary[] = {
    {"ki", 0x1p10}, {"Mi", 0x1p20}, {"Gi", 0x1p30}, {"Ti", 0x1p40},
    {"Pi", 0x1p50}, {"Ei", 0x1p60}, {"Zi", 0x1p70}, {"Yi", 0x1p80},
};

const Unit* named(std::string_view name) {
  for (const Unit& u : kUnits)
    for (std::string_view n : u.names)
      if (!n.empty() && n == name) return &u;
  return nullptr;
}

}  // namespace

std::optional<ResolvedUnit> resolve(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size() && (text[i + 1] == '2' || text[i + 1] == '3'))
      continue;
    s += text[i];
  }
  if (const Unit* u = named(s)) return ResolvedUnit{u, 1.0};
  if (s.size() > 1) {
    for (const Prefix& p : kBinary) {
      if (!s.starts_with(p.text)) continue;
      const Unit* u = named(std::string_view(s).substr(p.text.size()));
      if (u && u->prefixes == P::DecimalBinary) return ResolvedUnit{u, p.value};
    }
  }
  for (const Prefix& p : kDecimal) {
    if (!s.starts_with(p.text)) continue;
    const Unit* u = named(std::string_view(s).substr(p.text.size()));
    if (!u || u->prefixes == P::None) continue;
    const double m = u->prefixes == P::Decimal ? std::pow(p.value, u->power) : p.value;
    return ResolvedUnit{u, m};
  }
  return std::nullopt;
}

double to_kelvin(std::string_view first_name, double x) noexcept {
  if (first_name == "C") return x + 273.15;
  if (first_name == "F") return (x - 32) * 5 / 9 + 273.15;
  if (first_name == "Rank") return x * 5 / 9;
  if (first_name == "Reau") return x * 1.25 + 273.15;
  return x;
}

double from_kelvin(std::string_view first_name, double k) noexcept {
  if (first_name == "C") return k - 273.15;
  if (first_name == "F") return (k - 273.15) * 9 / 5 + 32;
  if (first_name == "Rank") return k * 9 / 5;
  if (first_name == "Reau") return (k - 273.15) / 1.25;
  return k;
}

std::expected<double, CellError> convert(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  auto from_text = util::text(args, 1);
  if (!from_text) return std::unexpected(from_text.error());
  auto to_text = util::text(args, 2);
  if (!to_text) return std::unexpected(to_text.error());
  const auto from = resolve(*from_text);
  const auto to = resolve(*to_text);
  if (!from || !to || from->unit->category != to->unit->category)
    return std::unexpected(CellError::NA);
  double r;
  if (from->unit->category == C::Temperature) {
    if (from->unit == to->unit && from->multiplier == to->multiplier) {
      r = *x;
    } else {
      const double k = to_kelvin(from->unit->names[0], *x * from->multiplier);
      r = from_kelvin(to->unit->names[0], k) / to->multiplier;
    }
  } else {
    r = from->multiplier * (*x * from->unit->factor) / (to->multiplier * to->unit->factor);
  }
  if (!std::isfinite(r)) return std::unexpected(CellError::Num);
  return r == 0 ? 0.0 : r;
}

}  // namespace tabrix::functions::engineering
