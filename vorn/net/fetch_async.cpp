#include "vorn/net/fetch_async.h"

#include <atomic>
#include <mutex>

namespace vorn::net {

namespace {
SysError limit_failure(std::uint64_t limit) {
  return SysError::failed("TypeError: Failed to fetch \xE2\x80\x94 response exceeded the " + std::to_string(limit) +
                          "-byte limit");
}
SysError abort_failure() { return SysError::failed(std::string(kAbortMessage)); }

struct ExchangeCell {
  std::shared_ptr<CancelHandle> cancel;
  std::atomic<bool> cancelled{false};
  void cancel_once() {
    if (!cancelled.exchange(true) && cancel) cancel->cancel();
  }
};
}  // namespace

class FetchHandle : public std::enable_shared_from_this<FetchHandle> {
 public:
  std::shared_ptr<AsyncTransport> transport;
  std::shared_ptr<const grants::GrantTable> grants;
  std::shared_ptr<const UrlGate> gate;
  std::shared_ptr<FetchOwner> owner;
  std::optional<AbortSignal> signal;
  AbortRegistration registration;

  std::mutex mutex;
  FetchRequest request;
  std::uint64_t limit = kDefaultFetchLimit;
  std::shared_ptr<const std::string> body;
  std::uint64_t hop = 0;
  std::uint64_t completed_hop = 0;
  std::shared_ptr<ExchangeCell> exchange;
  std::uint32_t followed = 0;
  bool redirected = false;
  std::optional<std::pair<std::uint16_t, HeaderList>> head;
  std::string buffer;
  std::uint64_t received = 0;
  std::optional<RedirectDecision> pending_redirect;
  bool settled = false;
  bool finishing = false;

  void settle(SysResult<BufferedResponse> outcome) {
    {
      std::lock_guard lock(mutex);
      if (settled) return;
      settled = true;
      body.reset();
      buffer.clear();
      buffer.shrink_to_fit();
    }
    owner->deliver(std::move(outcome));
  }

  void start_hop();
};

namespace {

class Sink final : public ExchangeSink {
 public:
  Sink(std::shared_ptr<FetchHandle> fetch, std::uint64_t hop, std::string url)
      : fetch_(std::move(fetch)), hop_(hop), url_(std::move(url)) {}

  void observe_head(std::uint16_t status, const HeaderList& headers) override {
    std::shared_ptr<const ResponseHeadObserver> observer;
    std::string method, url;
    {
      std::lock_guard lock(fetch_->mutex);
      if (fetch_->settled || fetch_->hop != hop_) return;
      observer = fetch_->request.on_response_head;
      method = fetch_->request.method;
      url = fetch_->request.url;
    }
    if (observer) (*observer)(method, url, status, headers);
  }

  SinkAnswer on_head(std::uint16_t status, const HeaderList& headers,
                     std::optional<std::uint64_t> content_length) override {
    observe_head(status, headers);
    std::unique_lock lock(fetch_->mutex);
    if (fetch_->settled || fetch_->hop != hop_) return SinkAnswer::Stop;
    bool bodiless = fetch_->request.method == "HEAD" || status < 200 || status == 204 || status == 205 || status == 304;
    std::optional<SysError> failure;
    if (!bodiless && content_length && *content_length > fetch_->limit) failure = limit_failure(fetch_->limit);
    if (!failure) {
      std::uint64_t total = 0;
      bool over = headers.entries().size() > kHeaderEntriesLimit;
      for (const auto& [name, value] : headers.entries()) {
        total += name.size() + value.size();
        over = over || total > kHeaderBytesLimit;
      }
      if (over) failure = SysError::failed("HTTP headers exceed limit");
    }
    if (!failure) {
      auto decision = decide_redirect(fetch_->request, status, headers, fetch_->followed);
      if (!decision) {
        failure = decision.error();
      } else if (decision->kind == RedirectDecision::Kind::Follow) {
        fetch_->pending_redirect = *decision;
        return SinkAnswer::Redirect;
      } else {
        fetch_->head = std::make_pair(status, headers);
        return SinkAnswer::Continue;
      }
    }
    lock.unlock();
    fetch_->settle(std::unexpected(*failure));
    return SinkAnswer::Stop;
  }

  SinkAnswer on_data(std::string_view chunk) override {
    std::unique_lock lock(fetch_->mutex);
    if (fetch_->settled || fetch_->hop != hop_ || !fetch_->head) return SinkAnswer::Stop;
    std::uint16_t status = fetch_->head->first;
    auto add = [](std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; };
    std::uint64_t after = add(fetch_->received, chunk.size());
    auto destination = fetch_->request.destination;
    if (destination && status >= 200 && status < 300) {
      if (after > fetch_->limit) {
        std::uint64_t limit = fetch_->limit;
        lock.unlock();
        fetch_->settle(std::unexpected(limit_failure(limit)));
        return SinkAnswer::Stop;
      }
      fetch_->received = after;
      lock.unlock();
      if (auto w = destination->write(chunk); !w) {
        fetch_->settle(std::unexpected(w.error()));
        return SinkAnswer::Stop;
      }
      return SinkAnswer::Continue;
    }
    std::uint64_t cap = destination ? std::min(fetch_->limit, fetch_->request.error_body_limit) : fetch_->limit;
    if (after > cap) {
      std::uint64_t limit = fetch_->limit;
      lock.unlock();
      fetch_->settle(std::unexpected(limit_failure(limit)));
      return SinkAnswer::Stop;
    }
    fetch_->received = after;
    if (fetch_->buffer.capacity() < after) {
      std::uint64_t grown = std::max<std::uint64_t>(2 * fetch_->buffer.capacity(), after);
      try {
        fetch_->buffer.reserve(static_cast<std::size_t>(std::min(grown, cap)));
      } catch (const std::bad_alloc&) {
        lock.unlock();
        fetch_->settle(std::unexpected(SysError::failed("HTTP response allocation failed")));
        return SinkAnswer::Stop;
      }
    }
    fetch_->buffer.append(chunk);
    return SinkAnswer::Continue;
  }

  void on_complete(std::optional<SysError> failure) override {
    std::unique_lock lock(fetch_->mutex);
    if (fetch_->hop != hop_) {
      lock.unlock();
      fetch_->owner->exchange_finished();
      return;
    }
    fetch_->exchange.reset();
    fetch_->completed_hop = hop_;
    if (fetch_->settled) {
      fetch_->head.reset();
      fetch_->buffer.clear();
      lock.unlock();
      fetch_->owner->exchange_finished();
      return;
    }
    if (fetch_->pending_redirect && !failure) {
      RedirectDecision redirect = std::move(*fetch_->pending_redirect);
      fetch_->pending_redirect.reset();
      ++fetch_->followed;
      apply_redirect_rules(redirect.method_change, redirect.cross_origin, fetch_->request.method,
                           fetch_->request.headers);
      fetch_->request.url = redirect.url;
      if (redirect.method_change) fetch_->body.reset();
      fetch_->redirected = true;
      lock.unlock();
      fetch_->owner->exchange_finished();
      auto strong = fetch_;
      fetch_->owner->follow_redirect(redirect.url, [strong] { strong->start_hop(); });
      return;
    }
    SysResult<BufferedResponse> outcome = std::unexpected(SysError::failed(""));
    if (failure)
      outcome = std::unexpected(*failure);
    else if (!fetch_->head)
      outcome = std::unexpected(SysError::failed("TypeError: Failed to fetch \xE2\x80\x94 no response"));
    else
      outcome = BufferedResponse{fetch_->head->first, fetch_->head->second, fetch_->request.url,
                                 std::move(fetch_->buffer), fetch_->redirected};
    auto destination = fetch_->request.destination;
    if (destination) {
      fetch_->finishing = true;
      lock.unlock();
      if (outcome && outcome->status >= 200 && outcome->status < 300)
        if (auto f = destination->finish(*outcome); !f) outcome = std::unexpected(f.error());
      fetch_->settle(std::move(outcome));
      fetch_->owner->exchange_finished();
      return;
    }
    fetch_->settled = true;
    fetch_->body.reset();
    lock.unlock();
    fetch_->owner->exchange_finished();
    fetch_->owner->deliver(std::move(outcome));
  }

  void forward_metrics(const std::string& record) override { fetch_->owner->metrics(url_, record); }

 private:
  std::shared_ptr<FetchHandle> fetch_;
  std::uint64_t hop_;
  std::string url_;
};

}  // namespace

void FetchHandle::start_hop() {
  std::unique_lock lock(mutex);
  if (settled) return;
  if (signal && signal->aborted()) {
    lock.unlock();
    settle(std::unexpected(abort_failure()));
    return;
  }
  if (auto ok = check_request_url(*grants, gate.get(), request.url, redirected); !ok) {
    lock.unlock();
    settle(std::unexpected(ok.error()));
    return;
  }
  std::uint64_t this_hop = ++hop;
  head.reset();
  buffer.clear();
  received = 0;
  HopRequest hop_request{request.method, request.url, hop_headers(request.headers), request.timeout_seconds, body, limit};
  lock.unlock();
  auto sink = std::make_shared<Sink>(shared_from_this(), this_hop, hop_request.url);
  auto started = transport->start_exchange(std::move(hop_request), sink);
  if (!started) {
    settle(std::unexpected(started.error()));
    return;
  }
  auto cell = std::make_shared<ExchangeCell>();
  cell->cancel = started->cancel;
  lock.lock();
  bool current = !settled && hop == this_hop && completed_hop != this_hop;
  if (current) exchange = cell;
  lock.unlock();
  if (!current) cell->cancel_once();
  if (started->start) started->start();
}

std::shared_ptr<FetchHandle> start_fetch(std::shared_ptr<AsyncTransport> transport,
                                         std::shared_ptr<const grants::GrantTable> grants,
                                         std::shared_ptr<const UrlGate> gate, FetchRequest request,
                                         std::shared_ptr<const std::string> shared_body, const AbortSignal& signal,
                                         std::shared_ptr<FetchOwner> owner) {
  auto fetch = std::make_shared<FetchHandle>();
  fetch->transport = std::move(transport);
  fetch->grants = std::move(grants);
  fetch->gate = std::move(gate);
  fetch->owner = std::move(owner);
  std::optional<SysError> failure;
  if (request.max_bytes && *request.max_bytes >= (1ull << 63))
    failure = SysError::invalid("asynchronous fetch requires finite allocation limits");
  SysResult<FetchRequest> prepared = failure ? SysResult<FetchRequest>(std::unexpected(*failure))
                                             : prepare_request(std::move(request));
  if (!prepared) {
    fetch->settle(std::unexpected(prepared.error()));
    return fetch;
  }
  fetch->request = std::move(*prepared);
  fetch->limit = fetch->request.limit();
  if (shared_body)
    fetch->body = std::move(shared_body);
  else if (fetch->request.body)
    fetch->body = std::make_shared<const std::string>(std::move(*fetch->request.body));
  fetch->request.body.reset();
  fetch->signal = signal;
  std::weak_ptr<FetchHandle> weak = fetch;
  fetch->registration = signal.on_abort([weak] {
    auto f = weak.lock();
    if (!f) return;
    std::shared_ptr<ExchangeCell> cell;
    {
      std::lock_guard lock(f->mutex);
      if (f->finishing || f->settled) return;
      f->settled = true;
      f->body.reset();
      f->buffer.clear();
      cell = f->exchange;
    }
    f->owner->deliver(std::unexpected(abort_failure()));
    if (cell) cell->cancel_once();
  });
  fetch->start_hop();
  return fetch;
}

}  // namespace vorn::net
