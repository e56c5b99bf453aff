#pragma once
// Shared handle for immutable records.
//
// One pointer wide: the reference count lives in the same allocation as the record, so a
// copy is one atomic increment. Records are immutable while shared; `make_mut` gives write
// access, writing in place when this handle is the only holder and copying the record first
// otherwise ("make exclusive before write").

#include <atomic>
#include <cstddef>
#include <utility>

namespace tabrix::core {

template <class T>
class Shared {
 public:
  // An empty handle holds nothing; `get` is then null. Most callers never see one.
  Shared() noexcept = default;

  template <class... Args>
  static Shared make(Args&&... args) {
    Shared s;
    s.block_ = new Block{std::forward<Args>(args)...};
    return s;
  }

  Shared(const Shared& o) noexcept : block_(o.block_) { retain(); }
  Shared(Shared&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  Shared& operator=(const Shared& o) noexcept {
    if (block_ != o.block_) {
      o.retain();
      release();
      block_ = o.block_;
    }
    return *this;
  }
  Shared& operator=(Shared&& o) noexcept {
    if (this != &o) {
      release();
      block_ = std::exchange(o.block_, nullptr);
    }
    return *this;
  }
  ~Shared() { release(); }

  const T* get() const noexcept { return block_ ? &block_->value : nullptr; }
  const T& operator*() const noexcept { return block_->value; }
  const T* operator->() const noexcept { return &block_->value; }
  explicit operator bool() const noexcept { return block_ != nullptr; }

  // Number of handles holding the record (0 for an empty handle).
  std::size_t use_count() const noexcept {
    return block_ ? block_->count.load(std::memory_order_acquire) : 0;
  }
  bool unique() const noexcept { return use_count() == 1; }

  // Write access. The sole holder writes in place; any other holder first gets a fresh
  // copy of its own, leaving the record the others see untouched. An empty handle gets a
  // default-constructed record.
  T& make_mut() {
    if (!block_) {
      block_ = new Block{};
    } else if (block_->count.load(std::memory_order_acquire) != 1) {
      Block* fresh = new Block{block_->value};
      release();
      block_ = fresh;
    }
    return block_->value;
  }

  // True when both handles hold the very same record (not merely equal ones).
  bool same(const Shared& o) const noexcept { return block_ == o.block_; }

 private:
  struct Block {
    template <class... Args>
    explicit Block(Args&&... args) : value(std::forward<Args>(args)...) {}
    std::atomic<std::size_t> count{1};
    T value;
  };

  void retain() const noexcept {
    if (block_) block_->count.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept {
    if (block_ && block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

}  // namespace tabrix::core
