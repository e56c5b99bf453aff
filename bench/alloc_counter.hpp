#pragma once
// Counts the heap allocations of a benchmark executable, for figures such as
// "allocs_per_value" that must stay 0. It replaces the global allocation functions, which a
// program may define only once: include it from the one source file of a benchmark and
// from nowhere else.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tabrix::bench {

inline std::atomic<std::uint64_t> g_allocations{0};
// Bytes held by live allocations, as the allocator rounds them (figures of memory per item).
inline std::atomic<std::int64_t> g_live_bytes{0};
// The most live bytes held at once since the last `reset_peak` (peak memory of a task).
inline std::atomic<std::int64_t> g_peak_bytes{0};

inline void reset_peak() noexcept {
  g_peak_bytes.store(g_live_bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace tabrix::bench

// Kept out of line, so that the compiler pairs allocation and release only through these:
// inlined into a delete expression, the free() would be paired with a call of operator new,
// which it flags as a mismatch.
[[gnu::noinline]] void* operator new(std::size_t n) {
  tabrix::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t live =
        tabrix::bench::g_live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = tabrix::bench::g_peak_bytes.load(std::memory_order_relaxed);
    while (live > peak && !tabrix::bench::g_peak_bytes.compare_exchange_weak(
                              peak, live, std::memory_order_relaxed)) {
    }
    return p;
  }
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p)
    tabrix::bench::g_live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                                          std::memory_order_relaxed);
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
