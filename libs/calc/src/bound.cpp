#include "bound.hpp"

#include <array>
#include <initializer_list>
#include <vector>

namespace tabrix::calc::bound {

namespace {

constexpr std::size_t kLongestName = 12;

// Bound names grouped by length, so a lookup compares a few names of the right size.
struct Table {
  std::array<std::vector<Entry>, kLongestName + 1> by_length;
};

const Table& table() {
  static const Table t = [] {
    Table out;
    for (std::span<const Entry> family :
         {volatile_entries(), condition_entries(), info_entries(), lambda_entries(),
          subtotal_entries(), trim_entries(), reference_entries(), pivot_entries()})
      for (const Entry& e : family)
        if (e.name.size() <= kLongestName) out.by_length[e.name.size()].push_back(e);
    return out;
  }();
  return t;
}

// The clock and random functions are registry functions whose results change without any
// precedent changing: the host is told before the registry computes them.
Ev volatile_call(Evaluator& ev, std::string_view name, std::span<const Expr> args) {
  ev.host.note_volatile();
  return ev.builtin(name, args);
}

constexpr Entry kVolatile[] = {
    {"NOW", volatile_call},       {"TODAY", volatile_call},       {"RAND", volatile_call},
    {"RANDARRAY", volatile_call}, {"RANDBETWEEN", volatile_call},
};

}  // namespace

std::span<const Entry> volatile_entries() {
  return kVolatile;
}

Fn find(std::string_view name) {
  if (name.size() > kLongestName) return nullptr;
  for (const Entry& e : table().by_length[name.size()])
    if (e.name == name) return e.fn;
  return nullptr;
}

}  // namespace tabrix::calc::bound
