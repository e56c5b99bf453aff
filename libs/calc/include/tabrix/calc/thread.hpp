#pragma once
// A thread that evaluates formulas. Its stack size is set here rather than left to the
// platform, whose default may be far smaller than the evaluator's nesting budget
// (`kStackBudget`) needs: an evaluation that trusts that budget must not meet the end of
// its stack first.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <functional>

namespace tabrix::calc {

// The budget, room for the work done between two guard checks (parsing a name, a registry
// function) and the larger frames of instrumented builds.
inline constexpr std::size_t kEvalThreadStack = 8 * 1024 * 1024;

// Starts `work` at once on a thread with a `kEvalThreadStack` stack; `join` waits for it
// and rethrows what it threw. Destruction joins.
class EvalThread {
 public:
  explicit EvalThread(std::function<void()> work);
  EvalThread(const EvalThread&) = delete;
  EvalThread& operator=(const EvalThread&) = delete;
  ~EvalThread();

  void join();

 private:
  static void* run(void* self);

  std::function<void()> work_;
  std::exception_ptr failure_;
  pthread_t thread_{};
  bool joinable_ = false;
};

}  // namespace tabrix::calc
