#pragma once
// The main thread and its queue, standing in for the platform's main
// dispatch queue. One thread is the main thread (the first to call
// `adopt_main_thread`, normally the program's own main); blocks posted to the
// main queue run there, in posting order, whenever that thread drains the
// queue (its run loop does so on every turn; tests call `drain_main_queue`).

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <functional>
#include <string>

namespace platform::dispatch {

// Marks the calling thread as the main thread (once per process; a later
// call from another thread does nothing and answers false).
bool adopt_main_thread();
bool is_main_thread();

void post_main(std::function<void()> block);
// Runs the block on the main thread and waits for it; inline on the main
// thread itself.
void run_main_sync(const std::function<void()>& block);
// Runs every block queued so far (and those they queue); the count run.
std::size_t drain_main_queue();
// Waits until a block is queued or the time passes, then drains.
std::size_t wait_and_drain_main_queue(double seconds);

// Starts a detached thread with a name and a stack size, running `body`.
// Answers false when the system refuses the thread.
bool start_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> body);

// The calling thread's name as the system knows it.
std::string current_thread_name();
// The calling thread's stack size (0 when unknown).
std::size_t current_stack_size();
// Returns the calling thread's unused stack pages (below the current depth)
// to the system.
void trim_thread_stack();

}  // namespace platform::dispatch

namespace platform::dispatch {

// A counting semaphore that wakes its sleeper at once (the standard one may
// back off for a while before it sleeps and after it is signalled).
class Semaphore {
 public:
  explicit Semaphore(long count = 0) : count_(count) {}
  void release();
  void acquire();
  bool try_acquire();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  long count_;
};

}  // namespace platform::dispatch
