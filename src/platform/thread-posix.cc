/*
 * Runs one function on a second thread. start() passes the heap-held state to that thread, which
 * reads run and context from it, so both are set before pthread_create(). join() waits and clears
 * running, so a later join(), such as the destructor's, does nothing.
 */
#include <pthread.h>

#include "platform/thread.h"

namespace ovpack {

struct worker_thread::state {
  pthread_t handle;
  bool running = false;
  void (*run)(void*) = nullptr;
  void* context = nullptr;
};

worker_thread::worker_thread() : state_(std::make_unique<state>()) {}

worker_thread::~worker_thread() {
  join();
}

bool worker_thread::start(void (*run)(void*), void* context) {
  state_->run = run;
  state_->context = context;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0)
    return false;
  // What the worker does needs little stack; the default 8 MiB would count
  // against a memory limit.
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  auto thread_main = [](void* argument) -> void* {
    auto* s = static_cast<state*>(argument);
    s->run(s->context);
    return nullptr;
  };
  // When creation fails running is false, so join() leaves the unset handle alone.
  state_->running = pthread_create(&state_->handle, &attributes, thread_main, state_.get()) == 0;
  pthread_attr_destroy(&attributes);
  return state_->running;
}

void worker_thread::join() {
  if (state_->running)
    pthread_join(state_->handle, nullptr);
  state_->running = false;
}

}  // namespace ovpack
