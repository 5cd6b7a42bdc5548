#include "vorn/net/worker_fetch.h"

#include <limits>
#include <thread>

#include "base/ascii.h"

namespace vorn::net {

struct QueuedJob {
  std::function<void()> job;
  WaitingSlot slot;
};

// The pool's queue. It stays open while a sending end (the pool before it
// retires, or a permit) holds the sender token.
struct WorkerQueue {
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<QueuedJob> jobs;
    bool closed = false;
  };
  explicit WorkerQueue(std::shared_ptr<State> s) : state(std::move(s)) {}
  ~WorkerQueue() {
    std::lock_guard<std::mutex> guard(state->lock);
    state->closed = true;
    state->changed.notify_all();
  }
  std::shared_ptr<State> state;
};

namespace {

const char* kAborted = "AbortError: The operation was aborted";

void worker_loop(std::shared_ptr<WorkerQueue::State> state) {
  std::unique_lock<std::mutex> guard(state->lock);
  for (;;) {
    state->changed.wait(guard, [&] { return !state->jobs.empty() || state->closed; });
    if (state->jobs.empty()) return;
    QueuedJob queued = std::move(state->jobs.front());
    state->jobs.pop_front();
    guard.unlock();
    queued.slot.release();
    queued.job();
    queued.job = nullptr;
    guard.lock();
  }
}

class SignalCancel final : public CancelHandle {
 public:
  explicit SignalCancel(std::shared_ptr<AbortController> controller) : controller_(std::move(controller)) {}
  void cancel() override { controller_->abort(); }

 private:
  std::shared_ptr<AbortController> controller_;
};

}  // namespace

void run_worker_fetch(WorkerFetchJob& job) {
  ExchangeSink& sink = *job.sink;
  auto aborted = [&sink] { sink.on_complete(SysError::failed(kAborted)); };
  if (job.signal.aborted()) return aborted();
  FetchRequest request;
  request.method = job.request.method;
  request.url = job.request.url;
  request.headers = job.request.headers;
  if (job.request.body) request.body = *job.request.body;
  request.timeout_seconds = job.request.timeout_seconds;
  if (job.request.limit != 0) request.max_bytes = job.request.limit;
  request.redirect = RedirectMode::Manual;
  struct Head {
    std::mutex lock;
    std::optional<std::pair<std::uint16_t, HeaderList>> value;
  };
  auto head = std::make_shared<Head>();
  request.on_response_head = std::make_shared<const ResponseHeadObserver>(
      [head](std::string_view, std::string_view, std::uint16_t status, const HeaderList& headers) {
        std::lock_guard<std::mutex> guard(head->lock);
        head->value = std::make_pair(status, headers);
      });
  auto response = job.transport->fetch(request, job.signal);
  if (!response) {
    std::optional<std::pair<std::uint16_t, HeaderList>> seen;
    {
      std::lock_guard<std::mutex> guard(head->lock);
      seen = head->value;
    }
    if (seen) sink.observe_head(seen->first, seen->second);
    sink.on_complete(response.error());
    return;
  }
  if (sink.on_head(response->status, response->headers, content_length_of(response->headers)) != SinkAnswer::Continue)
    return aborted();
  std::string buffer(65536, '\0');
  for (;;) {
    if (job.signal.aborted()) return aborted();
    if (!response->body) return sink.on_complete(std::nullopt);
    auto n = response->body->read(buffer.data(), buffer.size());
    if (!n) return sink.on_complete(n.error());
    if (*n == 0) return sink.on_complete(std::nullopt);
    if (sink.on_data(std::string_view(buffer.data(), *n)) != SinkAnswer::Continue) return aborted();
  }
}

WaitingSlot& WaitingSlot::operator=(WaitingSlot&& other) noexcept {
  if (this != &other) {
    release();
    cell_ = std::move(other.cell_);
  }
  return *this;
}

void WaitingSlot::release() {
  if (cell_) cell_->fetch_sub(1);
  cell_.reset();
}

void WorkerPermit::submit(std::function<void()> job) && {
  auto queue = std::move(queue_);
  {
    std::lock_guard<std::mutex> guard(queue->state->lock);
    queue->state->jobs.push_back(QueuedJob{std::move(job), std::move(slot_)});
    queue->state->changed.notify_one();
  }
}

HttpWorkerPool::HttpWorkerPool(std::size_t capacity, std::size_t workers)
    : waiting_(std::make_shared<std::atomic<std::size_t>>(0)), capacity_(capacity) {
  auto state = std::make_shared<WorkerQueue::State>();
  sender_ = std::make_shared<WorkerQueue>(state);
  for (std::size_t i = 0; i < workers; ++i) std::thread(worker_loop, state).detach();
}

HttpWorkerPool::~HttpWorkerPool() { retire(); }

SysResult<WorkerPermit> HttpWorkerPool::admit() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!sender_) return std::unexpected(SysError::failed("HTTP workers retired"));
  std::size_t current = waiting_->load();
  do {
    if (current >= capacity_) return std::unexpected(SysError::failed("HTTP worker capacity exhausted"));
  } while (!waiting_->compare_exchange_weak(current, current + 1));
  return WorkerPermit(sender_, WaitingSlot(waiting_));
}

void HttpWorkerPool::retire() {
  std::shared_ptr<WorkerQueue> dropped;
  std::lock_guard<std::mutex> guard(lock_);
  dropped = std::move(sender_);
}

SysResult<StartedExchange> WorkerFetch::start_exchange(HopRequest request, std::shared_ptr<ExchangeSink> sink) {
  auto permit = pool_->admit();
  if (!permit) return std::unexpected(permit.error());
  auto controller = std::make_shared<AbortController>();
  struct StartState {
    std::optional<WorkerPermit> permit;
    std::optional<WorkerFetchJob> job;
  };
  auto state = std::make_shared<StartState>();
  state->permit.emplace(std::move(*permit));
  state->job.emplace(WorkerFetchJob{std::move(request), transport_, std::move(sink), controller->signal()});
  StartedExchange out;
  out.cancel = std::make_shared<SignalCancel>(controller);
  out.start = [state] {
    if (!state->permit || !state->job) return;
    auto job = std::make_shared<WorkerFetchJob>(std::move(*state->job));
    state->job.reset();
    WorkerPermit permit = std::move(*state->permit);
    state->permit.reset();
    std::move(permit).submit([job] {
      run_worker_fetch(*job);
      job->sink.reset();
      job->transport.reset();
    });
  };
  return out;
}

std::optional<std::uint64_t> content_length_of(const HeaderList& headers) {
  for (const auto& [name, value] : headers.entries()) {
    if (!base::ascii_iequals(name, "content-length")) continue;
    std::string_view text = value;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
      n = n * 10 + d;
    }
    return n;
  }
  return std::nullopt;
}

}  // namespace vorn::net
