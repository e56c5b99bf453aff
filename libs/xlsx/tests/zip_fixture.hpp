#pragma once
// Small packages built by the tests themselves.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tabrix/xlsx/package.hpp"

namespace tabrix::xlsx::test {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline Bytes make_zip(const Entries& entries) {
  ZipOut out;
  for (const auto& [name, data] : entries) {
    auto r = out.add(name, data);
    EXPECT_TRUE(r.has_value());
  }
  auto bytes = std::move(out).finish();
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::move(*bytes) : Bytes{};
}

// Rewrites the declared expanded size of every entry named `name`, in its local header and
// in the central directory, leaving the data as it is.
inline void patch_declared_size(Bytes& zip, std::string_view name, std::uint32_t size) {
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto get16 = [&](std::size_t at) { return zip[at] | (zip[at + 1] << 8); };
  for (std::size_t i = 0; i + 46 < zip.size(); ++i) {
    const bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
    const bool central = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
    if (local) {
      const std::size_t len = get16(i + 26);
      if (std::string_view(reinterpret_cast<const char*>(&zip[i + 30]), len) == name)
        put32(i + 22, size);
    } else if (central) {
      const std::size_t len = get16(i + 28);
      if (std::string_view(reinterpret_cast<const char*>(&zip[i + 46]), len) == name)
        put32(i + 24, size);
    }
  }
}

inline std::span<const std::uint8_t> span(const Bytes& b) {
  return b;
}

}  // namespace tabrix::xlsx::test
