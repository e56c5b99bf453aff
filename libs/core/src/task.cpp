#include "tabrix/core/task.hpp"

namespace tabrix::core {

namespace {

// The calling thread's token; an empty handle means none. Only its own thread touches it,
// and only in short steps, so no step holds on to it while other code runs.
thread_local Shared<detail::CancelFlag> current_slot;

}  // namespace

Cancellation::Cancellation() : flag_(Shared<detail::CancelFlag>::make()) {}

void Cancellation::cancel() const noexcept {
  // Results travel to the interface through their own locks, never through this flag, so
  // it needs no ordering with other memory.
  flag_->set.store(true, std::memory_order_relaxed);
}

bool Cancellation::is_cancelled() const noexcept {
  return flag_->set.load(std::memory_order_relaxed);
}

Restore::Restore(const Cancellation& token) : previous_(std::move(current_slot)) {
  current_slot = token.flag_;
}

Restore::~Restore() {
  current_slot = std::move(previous_);
}

std::optional<Cancellation> current() {
  if (!current_slot) return std::nullopt;
  return Cancellation(current_slot);
}

bool cancelled() noexcept {
  const detail::CancelFlag* flag = current_slot.get();
  return flag != nullptr && flag->set.load(std::memory_order_relaxed);
}

}  // namespace tabrix::core
