#pragma once
// The one owner of the runtime: every runtime call runs on the thread
// "loram.owner" (8 MiB stack). A call made on the owner thread runs inline;
// other threads hand the owner a job and wait for it (synchronous calls) or
// queue it without waiting (posts). The owner thread may ask the main thread
// to run work (`on_main`) and wait: while the main thread waits for an owner
// job it serves those calls itself, and a runtime call the main thread makes
// from inside one is refused with the caller's refusal answer (destroying a
// runtime and setting its options are put off instead: they run right after
// the current job, ahead of every queued one).

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace front::core {

inline constexpr std::string_view kOwnerThreadName = "loram.owner";
inline constexpr std::size_t kOwnerStackBytes = 8u << 20;
inline constexpr std::string_view kRefusedCallLine =
    "loram: a runtime call from inside a callback the owner is waiting on was refused (KDR 1072 T5)";

class Owner {
 public:
  using Body = std::function<void()>;

  // The one owner; the first caller waits until the owner thread runs.
  static Owner& shared();

  bool on_owner_thread() const { return std::this_thread::get_id() == thread_; }
  std::thread::id thread() const { return thread_; }

  // Runs `body` as a runtime call and returns its result; `refusal` gives the
  // answer of a call refused on the main thread while it serves a main call.
  template <typename T, typename F, typename R>
  T perform(F&& body, R&& refusal);
  // Like perform, without a result.
  bool perform_void(const Body& body);
  // Queues a job and returns at once.
  void post(Body body, bool counted = true, bool is_fill = false);
  // Like perform, but a call that would be refused is put off instead.
  void perform_or_later(Body body);
  // Runs `body` on the main thread and waits for it.
  void on_main(const Body& body);
  // Runs `body` on the main thread without waiting (font faces and the like).
  void post_main(Body body);
  // True only on the main thread while it runs a main call for the owner.
  bool main_call_pending() const;
  // Counted jobs the owner thread has taken so far.
  std::uint64_t started();
  // Counted jobs queued so far; never decreases.
  std::uint64_t ticket();
  // Posts a job that gives the owner thread's unused stack back.
  void trim_stack();

  // Test support.
  std::size_t wake_semaphores_created() const { return wakes_created_; }
  std::size_t refusals() const { return refusals_; }
  // Replaces where the refusal line is written (standard error by default).
  void set_log(std::function<void(std::string_view)> log);

 private:
  struct Wake {
    platform::dispatch::Semaphore sem{0};
  };
  struct Job {
    Body body;
    bool done = false;
    std::shared_ptr<Wake> wake;
    bool counted = true;
    bool is_fill = false;
  };
  struct MainCall {
    Body body;
    int state = 0;  // 0 waiting, 1 taken, 2 finished
    std::shared_ptr<Wake> done;
  };

  Owner();
  void loop();
  void sync(const Body& body, bool caller_is_main);
  // sync, counted and timed as the host phase "runtime" on the main thread.
  void timed_sync(const Body& body, bool caller_is_main);
  std::shared_ptr<Wake> take_wake();  // under lock
  void serve(const std::shared_ptr<MainCall>& call);
  void serve_if_waiting(const std::shared_ptr<MainCall>& call);
  void refuse();

  mutable std::mutex lock_;
  platform::dispatch::Semaphore work_{0};
  std::deque<std::shared_ptr<Job>> jobs_;
  std::deque<std::shared_ptr<Job>> later_;
  std::vector<std::shared_ptr<MainCall>> mailbox_;
  std::vector<std::shared_ptr<Wake>> spare_wakes_;
  std::uint64_t started_ = 0;
  std::int64_t uncounted_ = 0;
  std::shared_ptr<Job> main_waits_;
  bool running_ = false;
  bool running_is_fill_ = false;
  std::thread::id thread_;
  long serving_ = 0;  // main thread only
  std::size_t wakes_created_ = 0;
  std::size_t refusals_ = 0;
  std::function<void(std::string_view)> log_;
};

template <typename T, typename F, typename R>
T Owner::perform(F&& body, R&& refusal) {
  std::optional<T> result;
  bool ran = perform_void([&] { result.emplace(body()); });
  if (!ran) return refusal();
  return std::move(*result);
}

}  // namespace front::core
