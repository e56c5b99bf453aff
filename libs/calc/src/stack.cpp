#include "stack.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

#include "tabrix/calc/eval.hpp"

namespace tabrix::calc::detail {

namespace {

// The lowest address of the calling thread's stack, or 0 when the platform does not say.
// Asked once per thread: for the main thread the answer costs a read of the process maps.
std::uintptr_t stack_low() noexcept {
  thread_local const std::uintptr_t low = [] {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return std::uintptr_t{0};
    void* addr = nullptr;
    std::size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
    pthread_attr_destroy(&attr);
    return ok ? reinterpret_cast<std::uintptr_t>(addr) : std::uintptr_t{0};
  }();
  return low;
}

constexpr std::uintptr_t kMinMargin = 24 * 1024;
constexpr std::uintptr_t kMaxMargin = 256 * 1024;

}  // namespace

std::uintptr_t stack_allowance(std::uintptr_t base) noexcept {
  const std::uintptr_t low = stack_low();
  if (low == 0 || base <= low) return kStackBudget;
  const std::uintptr_t room = base - low;
  const std::uintptr_t margin = std::clamp(room / 2, kMinMargin, kMaxMargin);
  if (room <= margin) return 0;
  return std::min(kStackBudget, room - margin);
}

}  // namespace tabrix::calc::detail
