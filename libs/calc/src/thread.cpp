#include "tabrix/calc/thread.hpp"

#include <system_error>
#include <utility>

namespace tabrix::calc {

EvalThread::EvalThread(std::function<void()> work) : work_(std::move(work)) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0)
    throw std::system_error(rc, std::generic_category());
  int rc = pthread_attr_setstacksize(&attr, kEvalThreadStack);
  if (rc == 0) rc = pthread_create(&thread_, &attr, &EvalThread::run, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "evaluation thread");
  joinable_ = true;
}

EvalThread::~EvalThread() {
  if (joinable_) pthread_join(thread_, nullptr);
}

void EvalThread::join() {
  if (joinable_) {
    pthread_join(thread_, nullptr);
    joinable_ = false;
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void* EvalThread::run(void* self) {
  auto* t = static_cast<EvalThread*>(self);
  try {
    t->work_();
  } catch (...) {
    t->failure_ = std::current_exception();
  }
  return nullptr;
}

}  // namespace tabrix::calc
