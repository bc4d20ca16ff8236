/*
 * Runs a plain function on a Win32 thread. start() puts the function and its argument in the
 * heap-held state and passes that state's address to the thread; join() waits for the thread, then
 * closes its handle.
 */
#include <windows.h>

#include "platform/thread.h"

namespace ovpack {

struct worker_thread::state {
  HANDLE handle = nullptr;
  void (*run)(void*) = nullptr;
  void* context = nullptr;
};

worker_thread::worker_thread() : state_(std::make_unique<state>()) {}

worker_thread::~worker_thread() {
  // Comes before state_ is freed, as the thread may still read it.
  join();
}

bool worker_thread::start(void (*run)(void*), void* context) {
  // Both are set before CreateThread, since the thread may read them at once.
  state_->run = run;
  state_->context = context;
  auto thread_main = [](void* argument) -> DWORD {
    auto* s = static_cast<state*>(argument);
    s->run(s->context);
    return 0;
  };
  // What the worker does needs little stack: 256 KiB reserved, not the
  // executable's default.
  state_->handle = CreateThread(nullptr, 256 * 1024, thread_main, state_.get(),
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  return state_->handle != nullptr;
}

void worker_thread::join() {
  if (!state_->handle)
    return;
  WaitForSingleObject(state_->handle, INFINITE);
  CloseHandle(state_->handle);
  // With the handle null, a later join(), such as the destructor's, returns at once.
  state_->handle = nullptr;
}

}  // namespace ovpack
