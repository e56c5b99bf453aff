#pragma once
// A one-way queue between threads: any number of senders, one receiver that polls. A send
// after the receiver is gone is dropped and reported, so a worker whose dialog has closed
// simply finishes; nothing blocks on the receiving side.

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tabrix::core {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> items;
  bool receiver_gone = false;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  // False when the receiver is gone; the item is dropped.
  bool send(T item) const {
    std::lock_guard lock(state_->mutex);
    if (state_->receiver_gone) return false;
    state_->items.push_back(std::move(item));
    return true;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    state_->items.clear();
  }
  // The oldest item, or none when nothing waits.
  std::optional<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    if (state_->items.empty()) return std::nullopt;
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    return item;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tabrix::core
