#include "platform/dispatch/main_queue.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::dispatch {
namespace {

struct MainQueue {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> blocks;
  std::atomic<bool> adopted{false};
  std::thread::id main;
};

MainQueue& queue() {
  static auto* q = new MainQueue;
  return *q;
}

}  // namespace

bool adopt_main_thread() {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  if (q.adopted) return q.main == std::this_thread::get_id();
  q.main = std::this_thread::get_id();
  q.adopted = true;
  return true;
}

bool is_main_thread() {
  auto& q = queue();
  if (!q.adopted) return false;
  std::lock_guard lock(q.mutex);
  return q.main == std::this_thread::get_id();
}

void post_main(std::function<void()> block) {
  auto& q = queue();
  {
    std::lock_guard lock(q.mutex);
    q.blocks.push_back(std::move(block));
  }
  q.posted.notify_all();
}

void run_main_sync(const std::function<void()>& block) {
  if (is_main_thread()) {
    block();
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  post_main([&] {
    block();
    std::lock_guard lock(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock lock(m);
  cv.wait(lock, [&] { return done; });
}

std::size_t drain_main_queue() {
  auto& q = queue();
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> block;
    {
      std::lock_guard lock(q.mutex);
      if (q.blocks.empty()) return ran;
      block = std::move(q.blocks.front());
      q.blocks.pop_front();
    }
    block();
    ++ran;
  }
}

std::size_t wait_and_drain_main_queue(double seconds) {
  auto& q = queue();
  {
    std::unique_lock lock(q.mutex);
    q.posted.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return !q.blocks.empty(); });
  }
  return drain_main_queue();
}

bool start_thread(const std::string& name, std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* heap = new std::pair<std::string, std::function<void()>>(name, std::move(body));
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        auto* p = static_cast<std::pair<std::string, std::function<void()>>*>(arg);
        pthread_setname_np(pthread_self(), p->first.substr(0, 15).c_str());
        auto body = std::move(p->second);
        delete p;
        body();
        return nullptr;
      },
      heap);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete heap;
    return false;
  }
  return true;
}

std::string current_thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

namespace {
bool stack_bounds(char*& low, std::size_t& size) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void* addr = nullptr;
  bool ok = pthread_attr_getstack(&attr, &addr, &size) == 0;
  pthread_attr_destroy(&attr);
  low = static_cast<char*>(addr);
  return ok;
}
}  // namespace

std::size_t current_stack_size() {
  char* low = nullptr;
  std::size_t size = 0;
  return stack_bounds(low, size) ? size : 0;
}

void trim_thread_stack() {
  char* low = nullptr;
  std::size_t size = 0;
  if (!stack_bounds(low, size) || !low) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  char here;
  std::uintptr_t limit = (reinterpret_cast<std::uintptr_t>(&here) & ~(page - 1)) - page;
  auto bottom = reinterpret_cast<std::uintptr_t>(low);
  if (bottom == 0 || bottom >= limit) return;
  madvise(low, limit - bottom, MADV_DONTNEED);
}

void Semaphore::release() {
  {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  cv_.notify_one();
}

void Semaphore::acquire() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return count_ > 0; });
  --count_;
}

bool Semaphore::try_acquire() {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  --count_;
  return true;
}

}  // namespace platform::dispatch
