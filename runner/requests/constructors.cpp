#include "runner/requests/constructors.h"

#include <array>
#include <utility>

namespace runner {

Request get_request(std::string_view url) {
  Request r;
  r.method = "GET";
  r.url = std::string(url);
  return r;
}

Request storage_request(std::string_view work) {
  Request r;
  r.method = "GET";
  r.storage = std::string(work);
  r.local = true;
  return r;
}

Request native_call_request(std::string_view body) {
  Request r;
  r.method = "POST";
  r.url = std::string(kNativeUrl);
  r.body = std::string(body);
  r.http = HttpLane::independent_with(kNativeCallReplyCap);
  return r;
}

Request activity_request(std::string_view json) {
  Request r;
  r.method = "POST";
  r.url = std::string(kActivityUrl);
  r.headers.emplace_back("content-type", "application/json");
  r.body = std::string(json);
  return r;
}

std::expected<RequestCache, std::string> read_cache_mode(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, RequestCache>, 6> kModes{{
      {"default", RequestCache::Default},
      {"no-store", RequestCache::NoStore},
      {"reload", RequestCache::Reload},
      {"no-cache", RequestCache::NoCache},
      {"force-cache", RequestCache::ForceCache},
      {"only-if-cached", RequestCache::OnlyIfCached},
  }};
  for (const auto& [name, mode] : kModes) {
    if (name == text) return mode;
  }
  return std::unexpected("invalid cache mode: " + std::string(text));
}

}  // namespace runner
