#pragma once
// The blocking HTTP transport over libcurl. Each exchange runs on a thread of
// its own; the caller blocks until the response head has arrived and then
// pulls the body, which the exchange buffers up to 64 KiB ahead of the reader
// (the transfer pauses beyond that). Redirects are never followed, cookies
// never kept, nothing is cached, and only http and https are spoken.
#include "vorn/net/fetch.h"

namespace vorn::net {

class CurlTransport final : public BlockingTransport {
 public:
  CurlTransport();
  SysResult<FetchResponse> fetch(const FetchRequest& request, const AbortSignal& signal) const override;
};

}  // namespace vorn::net
