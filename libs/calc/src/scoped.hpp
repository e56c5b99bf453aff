#pragma once
// Restoring evaluator state on every way out of a scope, an exception included.

#include <utility>

namespace tabrix::calc::detail {

// Puts `slot` back to the value it had when this was made.
template <class T>
class Restore {
 public:
  explicit Restore(T& slot) : slot_(slot), saved_(slot) {}
  Restore(T& slot, T replacement)
      : slot_(slot), saved_(std::exchange(slot, std::move(replacement))) {}
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;
  ~Restore() { slot_ = std::move(saved_); }

 private:
  T& slot_;
  T saved_;
};

}  // namespace tabrix::calc::detail
