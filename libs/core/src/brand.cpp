#include "tabrix/core/brand.hpp"

#include <array>

#include "tabrix/core/ascii.hpp"

namespace tabrix::core {

namespace {

struct Rename {
  std::string_view word;  // lower-case ASCII
  std::string_view public_name;
};

// Applied in this order, each row to the output of the rows before it.
constexpr std::array<Rename, 5> kRenames{{
    {"tabrix", "QARN DORU"},
    {"tab rix", "QARN DORU"},
    {"qarncell", "QARN DORU"},
    {"wrenly", "QARN WORKS"},
    {"qarnworks", "QARN Works Ltd"},
}};

// Folds only A-Z, so every byte keeps its position and non-ASCII bytes are never touched.
void ascii_lower_into(std::string_view text, std::string& out) {
  out.assign(text);
  for (char& c : out) c = ascii_lower(c);
}

}  // namespace

std::string public_diagnostic(std::string_view text) {
  std::string current(text);
  std::string lower;
  std::string next;
  for (const Rename& row : kRenames) {
    ascii_lower_into(current, lower);
    std::size_t hit = lower.find(row.word);
    if (hit == std::string::npos) continue;
    next.clear();
    next.reserve(current.size());
    std::size_t from = 0;
    while (hit != std::string::npos) {
      next.append(current, from, hit - from);
      next.append(row.public_name);
      from = hit + row.word.size();
      hit = lower.find(row.word, from);
    }
    next.append(current, from, std::string::npos);
    current.swap(next);
  }
  return current;
}

}  // namespace tabrix::core
