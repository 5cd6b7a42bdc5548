#include "front/inline/text_queue.h"

#include <pthread.h>

#include <algorithm>

namespace front::inline_text {

TextQueue::TextQueue(std::string name, std::size_t concurrency, std::size_t capacity)
    : name_(std::move(name)), capacity_(capacity) {
  concurrency = std::max<std::size_t>(concurrency, 1);
  workers_.reserve(concurrency);
  for (std::size_t i = 0; i < concurrency; ++i) {
    workers_.emplace_back([this] { work(); });
    // Thread names are at most 15 bytes.
    pthread_setname_np(workers_.back().native_handle(), name_.substr(0, 15).c_str());
  }
}

TextQueue::~TextQueue() { stop(); }

TextQueue& TextQueue::shared() {
  // Never destroyed: jobs may be queued until the process ends.
  static TextQueue* queue = new TextQueue("loram.text", 2, 1024);
  return *queue;
}

bool TextQueue::add(std::function<void()> job) {
  if (!job) return false;
  {
    std::lock_guard guard(lock_);
    if (stopping_ || jobs_.size() >= capacity_) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

std::size_t TextQueue::stop() {
  std::size_t dropped;
  {
    std::lock_guard guard(lock_);
    if (stopping_ && workers_.empty()) return 0;
    stopping_ = true;
    dropped = jobs_.size();
    jobs_.clear();
  }
  wake_.notify_all();
  for (auto& worker : workers_)
    if (worker.joinable() && worker.get_id() != std::this_thread::get_id()) worker.join();
  std::lock_guard guard(lock_);
  workers_.clear();
  return dropped;
}

std::size_t TextQueue::pending() const {
  std::lock_guard guard(lock_);
  return jobs_.size();
}

std::uint64_t TextQueue::failed() const {
  std::lock_guard guard(lock_);
  return failed_;
}

void TextQueue::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      std::lock_guard guard(lock_);
      ++failed_;
    }
  }
}

}  // namespace front::inline_text
