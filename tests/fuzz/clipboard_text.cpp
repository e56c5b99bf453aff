// Tab-separated text from the system clipboard. Every byte of the text lands in at most one
// field (quotes that turn out not to quote are re-read, never duplicated), and a text without
// quotes splits exactly as tabs and line feeds say, carriage returns dropped.

#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "tabrix/engine/cmd/edit_clipboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto grid = tabrix::engine::cmd::edit::clipboard::split_text(text, 64, 64);
  std::size_t bytes = 0;
  for (const auto& row : grid) {
    FUZZ_CHECK(row.size() <= 64, "a row passed the column limit");
    for (const auto& f : row) bytes += f.size();
  }
  FUZZ_CHECK(grid.size() <= 64, "the grid passed the row limit");
  FUZZ_CHECK(bytes <= size, "fields hold more bytes than the text: " + tabrix::fuzz::escaped(text));
  if (text.find('"') == std::string::npos) {
    std::vector<std::vector<std::string>> naive(1, std::vector<std::string>(1));
    for (const char c : text) {
      if (c == '\r') continue;
      if (c == '\t')
        naive.back().emplace_back();
      else if (c == '\n')
        naive.emplace_back(1);
      else
        naive.back().back().push_back(c);
    }
    if (naive.back().size() == 1 && naive.back().back().empty()) naive.pop_back();
    for (auto& row : naive)
      if (row.size() > 64) row.resize(64);
    if (naive.size() > 64) naive.resize(64);
    FUZZ_CHECK(grid == naive, "plain text split differently: " + tabrix::fuzz::escaped(text));
  }
  return 0;
}
