#pragma once
// An HTTP lane: an asynchronous transport whose exchanges are prepared by
// `start_exchange` (checked, but not sent) and sent when their start job
// runs. Each running exchange streams into its sink from a thread of its
// own; cancelling ends it; retiring the lane ends every exchange not yet
// activated and cancels the running ones.
#include <memory>
#include <mutex>
#include <set>

#include "vorn/net/fetch_async.h"

namespace vorn::net {

struct LaneExchange;

class HttpLane final : public AsyncTransport {
 public:
  // Kind 1 allows at most 32 connections per host; every other kind the default.
  HttpLane(std::shared_ptr<const BlockingTransport> transport, int kind);
  ~HttpLane() override { retire(); }

  void retire() override;
  SysResult<StartedExchange> start_exchange(HopRequest request, std::shared_ptr<ExchangeSink> sink) override;

  std::uint64_t max_per_host() const { return max_per_host_; }
  bool has_native_lane() const;

  struct Native;

 private:
  std::shared_ptr<const BlockingTransport> transport_;
  std::uint64_t max_per_host_;
  mutable std::mutex lock_;
  bool retired_ = false;
  std::shared_ptr<Native> native_;
};

// RFC 9110 tokens: one or more of the letters, digits and !#$%&'*+-.^_`|~.
bool is_http_token(std::string_view text);

// "name: value" lines joined by one line feed.
std::string header_text(const HeaderList& headers);

}  // namespace vorn::net
