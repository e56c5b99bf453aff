#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tabrix/numfmt/format.hpp"

namespace tabrix::numfmt::parse_cache {

namespace {

constexpr std::size_t kMaxEntries = 64;
constexpr std::size_t kMaxCodeBytes = 256;

// Looked up by string_view, so a warm hit costs a hash and a compare, never a string.
struct CodeHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

struct Cache;

// Trivially destructible, so it can still be read while the thread's other locals are being
// destroyed: a format rendered from a destructor then parses without the cache.
thread_local bool t_cache_gone = false;

struct Cache {
  std::unordered_map<std::string, NumberFormat, CodeHash, std::equal_to<>> entries;
  // The entry found last: a run of cells in one format skips the hash altogether. Nodes of
  // the map stay put until it is emptied, which also forgets this.
  const std::string* last_code = nullptr;
  const NumberFormat* last_format = nullptr;
  bool busy = false;

  ~Cache() { t_cache_gone = true; }
};

thread_local Cache t_cache;

}  // namespace

NumberFormat get(std::string_view code) {
  if (code.size() > kMaxCodeBytes || t_cache_gone) return NumberFormat::parse(code);
  Cache& cache = t_cache;
  if (cache.busy) return NumberFormat::parse(code);
  if (cache.last_code && *cache.last_code == code) return *cache.last_format;
  if (const auto hit = cache.entries.find(code); hit != cache.entries.end()) {
    cache.last_code = &hit->first;
    cache.last_format = &hit->second;
    return hit->second;
  }

  cache.busy = true;
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{cache.busy};

  NumberFormat format = NumberFormat::parse(code);
  // Emptied whole rather than evicting one by one: a sheet uses a handful of codes, and a
  // thread that churns through more gains nothing from keeping a few of them.
  if (cache.entries.size() >= kMaxEntries) cache.entries.clear();
  const auto added = cache.entries.emplace(std::string(code), format).first;
  cache.last_code = &added->first;
  cache.last_format = &added->second;
  return format;
}

}  // namespace tabrix::numfmt::parse_cache
