#include "vorn/net/http_lane.h"

#include <thread>

#include "grants/url.h"
#include "vorn/net/worker_fetch.h"

namespace vorn::net {
namespace {

constexpr const char* kInvalid = "TypeError: invalid method, URL or header value";
constexpr const char* kCancelled = "TypeError: Failed to fetch \xE2\x80\x94 cancelled";
constexpr const char* kRetired = "TypeError: Failed to fetch \xE2\x80\x94 session retired";
constexpr const char* kInvalidUrl = "TypeError: Failed to fetch \xE2\x80\x94 invalid URL";

bool valid_value(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size()) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    if (c == 0 || c == '\n' || c == '\r') return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Two-byte UTF-8 up to U+00FF only.
    if ((c != 0xC2 && c != 0xC3) || i + 1 >= value.size()) return false;
    i += 2;
  }
  return true;
}

// Failures reach the sink as the lane words them.
class LaneSink final : public ExchangeSink {
 public:
  explicit LaneSink(std::shared_ptr<ExchangeSink> inner) : inner_(std::move(inner)) {}
  SinkAnswer on_head(std::uint16_t s, const HeaderList& h, std::optional<std::uint64_t> l) override {
    // The bounds of a response head: 4096 fields, 1 MiB of names and values
    // with 3 bytes a field.
    std::size_t fields = 0, bytes = 0;
    for (const auto& [name, value] : h.entries()) {
      ++fields;
      bytes += name.size() + value.size() + 3;
      if (fields > 4096 || bytes > 1048576) {
        early_failure_ = "HTTP headers exceed native transport limit";
        return SinkAnswer::Stop;
      }
    }
    return inner_->on_head(s, h, l);
  }
  SinkAnswer on_data(std::string_view chunk) override { return inner_->on_data(chunk); }
  void on_complete(std::optional<SysError> failure) override {
    if (early_failure_) return inner_->on_complete(SysError::failed(*early_failure_));
    if (!failure) return inner_->on_complete(std::nullopt);
    std::string text = failure->text();
    if (text.starts_with("AbortError")) return inner_->on_complete(SysError::failed(kCancelled));
    if (text.starts_with("TypeError")) return inner_->on_complete(std::move(failure));
    inner_->on_complete(SysError::failed("TypeError: Failed to fetch \xE2\x80\x94 " + text));
  }
  void forward_metrics(const std::string& record) override { inner_->forward_metrics(record); }
  void observe_head(std::uint16_t s, const HeaderList& h) override { inner_->observe_head(s, h); }

 private:
  std::shared_ptr<ExchangeSink> inner_;
  std::optional<std::string> early_failure_;  // only the exchange's own thread touches it
};

}  // namespace

struct LaneExchange {
  std::mutex lock;
  bool activated = false;
  bool cancelled = false;
  std::optional<std::string> refusal;
  HopRequest request;
  std::shared_ptr<ExchangeSink> sink;
  std::shared_ptr<const BlockingTransport> transport;
  AbortController controller;
  std::weak_ptr<HttpLane::Native> native;

  // Ends an exchange that never ran; false when it was activated already.
  bool end_unactivated(const char* text) {
    std::shared_ptr<ExchangeSink> s;
    {
      std::lock_guard<std::mutex> g(lock);
      if (activated) return false;
      activated = true;
      s = std::move(sink);
    }
    if (s) s->on_complete(SysError::failed(text));
    return true;
  }
};

struct HttpLane::Native {
  std::mutex lock;
  bool retired = false;
  std::set<std::shared_ptr<LaneExchange>> prepared;
  std::set<std::shared_ptr<LaneExchange>> running;
};

namespace {

class LaneCancel final : public CancelHandle {
 public:
  explicit LaneCancel(std::shared_ptr<LaneExchange> exchange) : exchange_(std::move(exchange)) {}
  void cancel() override {
    {
      std::lock_guard<std::mutex> g(exchange_->lock);
      exchange_->cancelled = true;
    }
    exchange_->controller.abort();
  }

 private:
  std::shared_ptr<LaneExchange> exchange_;
};

void activate(const std::shared_ptr<LaneExchange>& exchange) {
  auto native = exchange->native.lock();
  std::shared_ptr<ExchangeSink> sink;
  bool cancelled;
  {
    std::lock_guard<std::mutex> g(exchange->lock);
    if (exchange->activated) return;
    exchange->activated = true;
    sink = std::move(exchange->sink);
    cancelled = exchange->cancelled;
  }
  std::optional<std::string> end;
  if (cancelled)
    end = kCancelled;
  else if (exchange->refusal)
    end = *exchange->refusal;
  else if (!grants::read_url(exchange->request.url))
    end = kInvalidUrl;
  if (native) {
    std::lock_guard<std::mutex> g(native->lock);
    native->prepared.erase(exchange);
    if (native->retired && !end) end = kRetired;
    if (!end) native->running.insert(exchange);
  }
  if (end) return sink->on_complete(SysError::failed(*end));
  std::thread([exchange, sink, native] {
    WorkerFetchJob job{std::move(exchange->request), exchange->transport, std::make_shared<LaneSink>(sink),
                       exchange->controller.signal()};
    run_worker_fetch(job);
    if (native) {
      std::lock_guard<std::mutex> g(native->lock);
      native->running.erase(exchange);
    }
  }).detach();
}

}  // namespace

bool is_http_token(std::string_view text) {
  if (text.empty()) return false;
  static constexpr std::string_view kPunct = "!#$%&'*+-.^_`|~";
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              kPunct.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

std::string header_text(const HeaderList& headers) {
  std::string out;
  for (const auto& [name, value] : headers.entries()) {
    if (!out.empty()) out += '\n';
    out += name + ": " + value;
  }
  return out;
}

HttpLane::HttpLane(std::shared_ptr<const BlockingTransport> transport, int kind)
    : transport_(std::move(transport)), max_per_host_(kind == 1 ? 32 : 0) {}

bool HttpLane::has_native_lane() const {
  std::lock_guard<std::mutex> g(lock_);
  return native_ != nullptr;
}

SysResult<StartedExchange> HttpLane::start_exchange(HopRequest request, std::shared_ptr<ExchangeSink> sink) {
  std::lock_guard<std::mutex> g(lock_);
  if (retired_) return std::unexpected(SysError::failed("HTTP lane retired"));
  bool valid = is_http_token(request.method) && request.url.find('\0') == std::string::npos;
  for (const auto& [name, value] : request.headers.entries()) valid = valid && is_http_token(name) && valid_value(value);
  auto exchange = std::make_shared<LaneExchange>();
  if (!valid) {
    exchange->refusal = kInvalid;
    request = HopRequest{};
  }
  exchange->request = std::move(request);
  exchange->sink = std::move(sink);
  exchange->transport = transport_;
  if (!native_) native_ = std::make_shared<Native>();
  exchange->native = native_;
  {
    std::lock_guard<std::mutex> n(native_->lock);
    native_->prepared.insert(exchange);
  }
  StartedExchange out;
  out.cancel = std::make_shared<LaneCancel>(exchange);
  // A start job dropped unrun leaves the exchange prepared until the lane retires.
  out.start = [exchange] { activate(exchange); };
  return out;
}

void HttpLane::retire() {
  std::shared_ptr<Native> native;
  {
    std::lock_guard<std::mutex> g(lock_);
    retired_ = true;
    native = std::move(native_);
  }
  if (!native) return;
  std::set<std::shared_ptr<LaneExchange>> prepared, running;
  {
    std::lock_guard<std::mutex> n(native->lock);
    native->retired = true;
    prepared.swap(native->prepared);
    running = native->running;
  }
  for (const auto& exchange : prepared) exchange->end_unactivated(kRetired);
  for (const auto& exchange : running) exchange->controller.abort();
}

}  // namespace vorn::net
