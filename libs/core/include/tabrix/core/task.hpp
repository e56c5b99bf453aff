#pragma once
// Cooperative cancellation for work that runs away from the interface thread.
//
// A `Cancellation` is a flag that one side sets and the other polls. Instead of threading a
// token through every call, the worker installs it in its thread's slot for the length of a
// piece of work (`Cancellation::run`, or a `Restore` guard in a worker's body); any code on
// that thread, however deep, asks `cancelled()` at its own checkpoints. Nothing is
// interrupted from outside: work that never reaches a checkpoint runs to its end.

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "tabrix/core/shared.hpp"

namespace tabrix::core {

namespace detail {
struct CancelFlag {
  // Mutable because the handle shares an otherwise immutable record: the flag is the one
  // datum that crosses threads.
  mutable std::atomic<bool> set{false};
};
}  // namespace detail

class Cancellation {
 public:
  // A new token, not cancelled.
  Cancellation();

  // Sets the flag; any thread, any number of times. The flag is never cleared.
  void cancel() const noexcept;
  bool is_cancelled() const noexcept;

  // Runs `work` on the calling thread with this token installed in the thread's slot and
  // passes its result back unchanged. The previous content of the slot comes back when the
  // work ends, also when it throws. Runs nest: the innermost token is the one polled.
  template <class F>
  decltype(auto) run(F&& work) const;

  // True when both handles share one flag.
  bool same(const Cancellation& o) const noexcept { return flag_.same(o.flag_); }

 private:
  friend class Restore;
  friend std::optional<Cancellation> current();
  friend bool cancelled() noexcept;

  explicit Cancellation(Shared<detail::CancelFlag> flag) noexcept : flag_(std::move(flag)) {}

  Shared<detail::CancelFlag> flag_;
};

// Installs a token in the calling thread's slot and puts the slot's previous content (which
// may be nothing) back when it goes out of scope. A worker thread that is to obey its
// starter's token takes `current()` before it starts and installs it with this guard.
class Restore {
 public:
  explicit Restore(const Cancellation& token);
  ~Restore();
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  Shared<detail::CancelFlag> previous_;
};

template <class F>
decltype(auto) Cancellation::run(F&& work) const {
  Restore guard(*this);
  return std::forward<F>(work)();
}

// A new handle to the token installed on the calling thread, or nothing. New threads start
// with an empty slot whatever their starter runs under.
std::optional<Cancellation> current();

// The checkpoint of long work: true exactly when the calling thread has a token installed
// and that token is cancelled.
bool cancelled() noexcept;

// Kinds of I/O failure that readers tell apart. `Interrupted` is the one kind a read loop
// repeats; a cancelled read is `Other`, so loops stop at it.
enum class IoErrorKind : std::uint8_t {
  Other,
  Interrupted,
  NotFound,
  PermissionDenied,
  UnexpectedEof,
  InvalidData,
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Other;
  // Operating-system error number, 0 when the error did not come from the system.
  int os_code = 0;
  std::string message;

  friend bool operator==(const IoError&, const IoError&) = default;
};

using ReadResult = std::expected<std::size_t, IoError>;

// A source of bytes: `read` fills a prefix of the buffer and returns its length; 0 means the
// end of the data.
template <class S>
concept ByteSource = requires(S& s, std::span<std::byte> buf) {
  { s.read(buf) } -> std::same_as<ReadResult>;
};

// The text of a read refused because the thread's token is set.
inline constexpr std::string_view kOperationCancelled = "Operation cancelled";

// Largest request handed to the inner source at once, so that a read into a huge buffer
// still reaches a cancellation check every this many bytes.
inline constexpr std::size_t kReaderChunk = 32768;

// Wraps a byte source (held by value; use a reference type to wrap a source kept by the
// caller) and checks the thread's token before every read. It counts nothing and has no
// limit of its own; a caller that needs a byte budget wraps it in one.
template <class S>
requires ByteSource<std::remove_reference_t<S>>
class Reader {
 public:
  explicit Reader(S inner) : inner_(std::forward<S>(inner)) {}

  ReadResult read(std::span<std::byte> buf) {
    if (cancelled()) {
      return std::unexpected(IoError{IoErrorKind::Other, 0, std::string(kOperationCancelled)});
    }
    return inner_.read(buf.first(std::min(buf.size(), kReaderChunk)));
  }

  std::remove_reference_t<S>& inner() noexcept { return inner_; }

 private:
  S inner_;
};

template <class S>
Reader(S) -> Reader<S>;

}  // namespace tabrix::core
