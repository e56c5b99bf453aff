#include "tabrix/core/task.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tabrix::core {
namespace {

// A source over a fixed block of bytes that records every request it receives. The hook runs
// at the start of each read with the 0-based request number.
struct RecordingSource {
  std::vector<std::byte> data;
  std::size_t pos = 0;
  std::vector<std::size_t> requests;
  std::function<void(std::size_t)> hook;

  ReadResult read(std::span<std::byte> buf) {
    if (hook) hook(requests.size());
    requests.push_back(buf.size());
    std::size_t n = std::min(buf.size(), data.size() - pos);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(pos), n, buf.begin());
    pos += n;
    return n;
  }
};

RecordingSource source_of(std::size_t size) {
  RecordingSource s;
  s.data.resize(size);
  for (std::size_t i = 0; i < size; ++i) s.data[i] = static_cast<std::byte>(i * 7 + 3);
  return s;
}

// Reads until the end as ordinary reading loops do: an interrupted read is repeated, any
// other error ends the loop, and what was read before it stays in `out`.
template <class R>
std::optional<IoError> read_all(R& reader, std::vector<std::byte>& out, std::size_t request) {
  std::vector<std::byte> buf(request);
  for (;;) {
    ReadResult r = reader.read(buf);
    if (!r) {
      if (r.error().kind == IoErrorKind::Interrupted) continue;
      return r.error();
    }
    if (*r == 0) return std::nullopt;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*r));
  }
}

const IoError kCancelledError{IoErrorKind::Other, 0, "Operation cancelled"};

TEST(TaskCancellation, FlagIsSharedByCopiesAndOnlyEverSet) {
  Cancellation a;
  Cancellation b = a;
  Cancellation other;
  EXPECT_FALSE(a.is_cancelled());
  b.cancel();
  EXPECT_TRUE(a.is_cancelled());
  EXPECT_FALSE(other.is_cancelled());
  b.cancel();
  EXPECT_TRUE(b.is_cancelled());
}

TEST(TaskCancellation, FlagOutlivesTheHandleThatCreatedIt) {
  auto first = std::make_unique<Cancellation>();
  Cancellation kept = *first;
  first->cancel();
  first.reset();
  EXPECT_TRUE(kept.is_cancelled());
}

TEST(TaskSlot, EmptyUnlessARunIsInProgress) {
  EXPECT_FALSE(current().has_value());
  EXPECT_FALSE(cancelled());
  Cancellation token;
  token.cancel();
  token.run([&] {
    ASSERT_TRUE(current().has_value());
    EXPECT_TRUE(current()->same(token));
    EXPECT_TRUE(cancelled());
  });
  EXPECT_FALSE(current().has_value());
  EXPECT_FALSE(cancelled());
}

TEST(TaskSlot, CancelledFollowsTheFlagWhileInstalled) {
  Cancellation token;
  token.run([&] {
    EXPECT_FALSE(cancelled());
    token.cancel();
    EXPECT_TRUE(cancelled());
  });
}

TEST(TaskSlot, NestedRunsInstallTheInnermostTokenAndGiveTheOuterBack) {
  Cancellation a;
  Cancellation b;
  a.cancel();
  a.run([&] {
    EXPECT_TRUE(cancelled());
    b.run([&] {
      EXPECT_TRUE(current()->same(b));
      EXPECT_FALSE(cancelled());
      b.cancel();
      EXPECT_TRUE(cancelled());
    });
    EXPECT_TRUE(current()->same(a));
    EXPECT_TRUE(cancelled());
  });
  EXPECT_FALSE(current().has_value());
}

TEST(TaskSlot, ThrowingWorkRestoresTheOuterToken) {
  Cancellation outer;
  Cancellation inner;
  inner.cancel();
  outer.run([&] {
    EXPECT_THROW(inner.run([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
    ASSERT_TRUE(current().has_value());
    EXPECT_TRUE(current()->same(outer));
    EXPECT_FALSE(cancelled());
  });
  EXPECT_FALSE(current().has_value());
}

TEST(TaskSlot, RunPassesTheResultBackUnchanged) {
  Cancellation token;
  token.cancel();
  // The work decides what cancellation means; run never replaces its result.
  auto owned = token.run([] { return std::make_unique<int>(42); });
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(*owned, 42);
  int target = 0;
  int& ref = token.run([&]() -> int& { return target; });
  EXPECT_EQ(&ref, &target);
}

TEST(TaskSlot, HandleFromCurrentOutlivesTheRun) {
  Cancellation token;
  std::optional<Cancellation> copy;
  token.run([&] { copy = current(); });
  ASSERT_TRUE(copy.has_value());
  // The slot is empty again, yet the handle taken during the run still shares the flag.
  EXPECT_FALSE(current().has_value());
  copy->cancel();
  EXPECT_TRUE(token.is_cancelled());
}

TEST(TaskSlot, NewThreadStartsEmptyEvenUnderASetToken) {
  Cancellation token;
  token.cancel();
  token.run([] {
    bool seen_token = true;
    bool seen_cancel = true;
    std::thread([&] {
      seen_token = current().has_value();
      seen_cancel = cancelled();
    }).join();
    EXPECT_FALSE(seen_token);
    EXPECT_FALSE(seen_cancel);
  });
}

TEST(TaskSlot, WorkerObeysTheTokenItWasHanded) {
  Cancellation token;
  std::promise<void> started;
  std::promise<void> go;
  bool before = true;
  bool after = false;
  std::jthread worker;
  token.run([&] {
    worker = std::jthread([&, handed = current(), go_f = go.get_future()] {
      std::optional<Restore> guard;
      if (handed) guard.emplace(*handed);
      before = cancelled();
      started.set_value();
      go_f.wait();
      after = cancelled();
    });
  });
  started.get_future().wait();
  // Set from this thread after its own run has ended; the worker still obeys it.
  token.cancel();
  go.set_value();
  worker.join();
  EXPECT_FALSE(before);
  EXPECT_TRUE(after);
}

TEST(TaskReader, WithoutTokenPassesThroughCappedPerRequest) {
  struct Case {
    std::size_t request;
    std::size_t expected;
  };
  const Case cases[] = {{100000, 32768}, {32768, 32768}, {32769, 32768}, {10, 10}, {0, 0}};
  for (const Case& c : cases) {
    RecordingSource src = source_of(200000);
    Reader<RecordingSource&> reader(src);
    std::vector<std::byte> buf(c.request);
    ReadResult r = reader.read(buf);
    ASSERT_TRUE(r.has_value()) << c.request;
    EXPECT_EQ(*r, c.expected) << c.request;
    ASSERT_EQ(src.requests.size(), 1u) << c.request;
    EXPECT_EQ(src.requests[0], c.expected) << c.request;
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(c.expected),
                           src.data.begin()));
  }
}

TEST(TaskReader, ReadsAWholeStreamInChunks) {
  RecordingSource src = source_of(100000);
  Reader reader(src);  // holds its own copy of the source
  std::vector<std::byte> out;
  EXPECT_EQ(read_all(reader, out, 1 << 20), std::nullopt);
  EXPECT_EQ(out, src.data);
  EXPECT_EQ(reader.inner().requests, (std::vector<std::size_t>{32768, 32768, 32768, 32768, 32768}));
}

TEST(TaskReader, InnerErrorsPassThroughUnchanged) {
  struct Failing {
    ReadResult read(std::span<std::byte>) {
      return std::unexpected(IoError{IoErrorKind::PermissionDenied, 13, "Permission denied"});
    }
  };
  Reader reader{Failing{}};
  std::byte b[4];
  ReadResult r = reader.read(b);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), (IoError{IoErrorKind::PermissionDenied, 13, "Permission denied"}));
}

TEST(TaskReader, TokenSetBeforeTheFirstReadLeavesTheSourceUntouched) {
  RecordingSource src = source_of(1000);
  Reader<RecordingSource&> reader(src);
  Cancellation token;
  token.cancel();
  token.run([&] {
    std::byte buf[64];
    for (std::size_t request : {std::size_t{64}, std::size_t{0}}) {
      ReadResult r = reader.read(std::span(buf, request));
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), kCancelledError);
    }
  });
  EXPECT_TRUE(src.requests.empty());
  // The reader stays usable for a thread without a set token.
  std::byte buf[8];
  EXPECT_EQ(reader.read(buf), ReadResult(8));
}

// A worker reads a stream to its end under a token; the interface thread sets the token while
// the third request is inside the source. The two completed requests and the one in flight
// keep their bytes, the next request fails and the loop does not repeat it.
TEST(TaskReader, CancelFromAnotherThreadStopsAReadToEnd) {
  RecordingSource src = source_of(10 * kReaderChunk);
  std::promise<void> third_read;
  std::promise<void> resume;
  std::shared_future<void> resume_f = resume.get_future().share();
  src.hook = [&](std::size_t n) {
    if (n == 2) {
      third_read.set_value();
      resume_f.wait();
    }
  };
  Cancellation token;
  std::vector<std::byte> got;
  std::optional<IoError> err;
  std::jthread worker([&, mine = token] {
    mine.run([&] {
      Reader<RecordingSource&> reader(src);
      err = read_all(reader, got, 1 << 20);
    });
  });
  third_read.get_future().wait();
  token.cancel();
  resume.set_value();
  worker.join();

  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(*err, kCancelledError);
  EXPECT_EQ(src.requests.size(), 3u);
  ASSERT_EQ(got.size(), 3 * kReaderChunk);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), src.data.begin()));
}

}  // namespace
}  // namespace tabrix::core
