#pragma once
// The shared queue that text rasters and region jobs run on: a fixed number
// of named workers (two for "loram.text", so a burst of rasters cannot take
// every processor) over a bounded list of pending jobs. Stopping waits for
// the running jobs, drops the pending ones and joins the workers.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace front::inline_text {

class TextQueue {
 public:
  TextQueue(std::string name, std::size_t concurrency, std::size_t capacity);
  TextQueue(const TextQueue&) = delete;
  TextQueue& operator=(const TextQueue&) = delete;
  ~TextQueue();

  // The process's "loram.text" queue: two at a time, 1,024 pending at most.
  static TextQueue& shared();

  // Queues a job; false when the queue is stopped or full (the job is not run).
  bool add(std::function<void()> job);
  // Answers how many pending jobs were dropped; later calls answer 0.
  std::size_t stop();

  const std::string& name() const { return name_; }
  std::size_t concurrency() const { return workers_.size(); }
  std::size_t capacity() const { return capacity_; }
  std::size_t pending() const;
  // Jobs that ended by throwing (the worker goes on).
  std::uint64_t failed() const;

 private:
  void work();

  const std::string name_;
  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::uint64_t failed_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace front::inline_text
