#pragma once
// Asynchronous fetches on a pool of worker threads, each running one blocking
// exchange at a time. Admission takes a waiting slot at once or fails (the
// capacity bounds waiting, not running); a worker gives the slot back when it
// picks the job up. A retired pool refuses new admissions and lets queued
// jobs run.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "vorn/net/fetch_async.h"

namespace vorn::net {

struct WorkerQueue;

// One share of the pool's waiting count, given back when dropped.
class WaitingSlot {
 public:
  explicit WaitingSlot(std::shared_ptr<std::atomic<std::size_t>> cell) : cell_(std::move(cell)) {}
  WaitingSlot(WaitingSlot&& other) noexcept = default;
  WaitingSlot& operator=(WaitingSlot&& other) noexcept;
  ~WaitingSlot() { release(); }
  void release();

 private:
  std::shared_ptr<std::atomic<std::size_t>> cell_;
};

class WorkerPermit {
 public:
  WorkerPermit(std::shared_ptr<WorkerQueue> queue, WaitingSlot slot) : queue_(std::move(queue)), slot_(std::move(slot)) {}
  WorkerPermit(WorkerPermit&&) noexcept = default;
  // Queues the job; consumes the permit.
  void submit(std::function<void()> job) &&;

 private:
  std::shared_ptr<WorkerQueue> queue_;  // a sending end: keeps the queue open
  WaitingSlot slot_;
};

class HttpWorkerPool {
 public:
  // Starts `workers` threads; they end once the pool is retired, every
  // permit is gone and the queue is empty.
  HttpWorkerPool(std::size_t capacity, std::size_t workers);
  ~HttpWorkerPool();

  SysResult<WorkerPermit> admit();
  void retire();
  std::size_t waiting() const { return waiting_->load(); }

 private:
  std::mutex lock_;
  std::shared_ptr<WorkerQueue> sender_;  // none once retired
  std::shared_ptr<std::atomic<std::size_t>> waiting_;
  std::size_t capacity_;
};

class WorkerFetch final : public AsyncTransport {
 public:
  WorkerFetch(std::shared_ptr<const BlockingTransport> transport, std::shared_ptr<HttpWorkerPool> pool)
      : transport_(std::move(transport)), pool_(std::move(pool)) {}
  void retire() override { pool_->retire(); }
  SysResult<StartedExchange> start_exchange(HopRequest request, std::shared_ptr<ExchangeSink> sink) override;

 private:
  std::shared_ptr<const BlockingTransport> transport_;
  std::shared_ptr<HttpWorkerPool> pool_;
};

// One exchange over a blocking transport, streamed into the sink on the
// calling thread; the sink's on_complete is called once.
struct WorkerFetchJob {
  HopRequest request;
  std::shared_ptr<const BlockingTransport> transport;
  std::shared_ptr<ExchangeSink> sink;
  AbortSignal signal;
};
void run_worker_fetch(WorkerFetchJob& job);

// The first "content-length" value, trimmed, as an unsigned decimal number
// with an optional leading "+"; nothing for anything else or an overflow.
std::optional<std::uint64_t> content_length_of(const HeaderList& headers);

}  // namespace vorn::net
