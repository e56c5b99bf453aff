#pragma once
// Deep trees (long operator chains, deep nesting) must be walked without recursion per node;
// tests show it by doing the work on a thread whose stack such recursion would overflow.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

namespace tabrix::test_support {

// Runs `body` on a thread with a 64 KiB stack, far too small for recursion per node.
inline void on_small_stack(std::function<void()> body) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace tabrix::test_support
