// The engineering rows computed by the complex, Bessel, unit and radix modules: each
// wrapper hands its evaluated arguments on unchanged and finishes the result.

#include "date_eng_rows.hpp"
#include "rows_common.hpp"
#include "tabrix/functions/engineering/bessel.hpp"
#include "tabrix/functions/engineering/complex.hpp"
#include "tabrix/functions/engineering/radix.hpp"
#include "tabrix/functions/engineering/units.hpp"

namespace tabrix::functions::registry {

using namespace rows_detail;

namespace {

namespace eng = engineering;

template <auto F>
core::Value plain(std::span<const Arg> args, Ctx&) {
  return util::finish(F(args));
}

template <unsigned Radix>
core::Value dec_to(std::span<const Arg> args, Ctx&) {
  return util::finish(eng::dec_to(args, Radix));
}

core::Value imsum(std::span<const Arg> args, Ctx&) {
  return util::finish(eng::im_fold(args, eng::Cx::add, {0, 0}));
}

core::Value improduct(std::span<const Arg> args, Ctx&) {
  return util::finish(eng::im_fold(args, eng::Cx::mul, {1, 0}));
}

constexpr Binding kBindings[] = {
    {"DEC2BIN", dec_to<2>},
    {"DEC2HEX", dec_to<16>},
    {"DEC2OCT", dec_to<8>},
    {"CONVERT", plain<eng::convert>},
    {"COMPLEX", plain<eng::complex>},
    {"IMDIV", plain<eng::imdiv>},
    {"IMPOWER", plain<eng::impower>},
    {"IMPRODUCT", improduct},
    {"IMSUM", imsum},
    {"BESSELJ", plain<eng::besselj>},
    {"BESSELY", plain<eng::bessely>},
    {"BESSELI", plain<eng::besseli>},
    {"BESSELK", plain<eng::besselk>},
};

}  // namespace

std::span<const Binding> engineering_bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::registry
