// The little of threads the tool needs, as each platform provides it: one
// worker thread, started and joined. (MinGW-w64's win32 thread model, which
// the Windows build uses, has no std::thread.)
#ifndef OVPACK_PLATFORM_THREAD_H_
#define OVPACK_PLATFORM_THREAD_H_

#include <memory>

namespace ovpack {

class worker_thread {
 public:
  worker_thread();
  ~worker_thread();  // joins a thread that was started and not yet joined
  worker_thread(const worker_thread&) = delete;
  worker_thread& operator=(const worker_thread&) = delete;

  // Runs run(context) on a new thread with a small stack; false when the
  // system cannot start one (a process limit), and nothing runs.
  bool start(void (*run)(void*), void* context);
  void join();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace ovpack

#endif  // OVPACK_PLATFORM_THREAD_H_
