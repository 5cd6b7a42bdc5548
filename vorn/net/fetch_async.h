#pragma once
// The asynchronous fetch: one HTTP fetch run over an asynchronous transport
// without blocking its caller. Exchanges report their head, body chunks and
// end through a sink; the fetch enforces the response and header limits,
// follows redirects with the library's rules, streams a 2xx body to the
// request's destination or buffers it, and delivers one outcome to its owner.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/abort.h"
#include "vorn/net/fetch.h"

namespace vorn::net {

struct HopRequest {
  std::string method;
  std::string url;
  HeaderList headers;
  std::optional<double> timeout_seconds;
  std::shared_ptr<const std::string> body;
  std::uint64_t limit = 0;
};

enum class SinkAnswer : std::uint8_t { Continue = 0, Stop = 1, Redirect = 2 };

class ExchangeSink {
 public:
  virtual ~ExchangeSink() = default;
  virtual SinkAnswer on_head(std::uint16_t status, const HeaderList& headers,
                             std::optional<std::uint64_t> content_length) = 0;
  virtual SinkAnswer on_data(std::string_view chunk) = 0;
  virtual void on_complete(std::optional<SysError> failure) = 0;
  virtual void forward_metrics(const std::string& record) = 0;
  virtual void observe_head(std::uint16_t status, const HeaderList& headers) = 0;
};

class CancelHandle {
 public:
  virtual ~CancelHandle() = default;
  virtual void cancel() = 0;
};

struct StartedExchange {
  std::shared_ptr<CancelHandle> cancel;
  std::function<void()> start;  // nothing runs before it is run
};

class AsyncTransport {
 public:
  virtual ~AsyncTransport() = default;
  virtual void retire() = 0;
  virtual SysResult<StartedExchange> start_exchange(HopRequest request, std::shared_ptr<ExchangeSink> sink) = 0;
};

class BodyDestination {
 public:
  virtual ~BodyDestination() = default;
  virtual SysResult<void> write(std::string_view chunk) = 0;
  virtual SysResult<void> finish(const BufferedResponse& response) = 0;
};

class FetchOwner {
 public:
  virtual ~FetchOwner() = default;
  virtual void deliver(SysResult<BufferedResponse> outcome) = 0;
  virtual void exchange_finished() {}
  virtual void metrics(const std::string& url, const std::string& record) { (void)url, (void)record; }
  // Runs the continuation to start the next hop, or drops it.
  virtual void follow_redirect(const std::string& url, std::function<void()> continuation) {
    (void)url;
    continuation();
  }
};

inline constexpr std::uint64_t kHeaderBytesLimit = 65536;
inline constexpr std::size_t kHeaderEntriesLimit = 1024;

class FetchHandle;

std::shared_ptr<FetchHandle> start_fetch(std::shared_ptr<AsyncTransport> transport,
                                         std::shared_ptr<const grants::GrantTable> grants,
                                         std::shared_ptr<const UrlGate> gate, FetchRequest request,
                                         std::shared_ptr<const std::string> shared_body, const AbortSignal& signal,
                                         std::shared_ptr<FetchOwner> owner);

}  // namespace vorn::net
