#pragma once
// The option checks of a request. Each check is pure: it returns nothing when
// the request passes, or the one fixed message of the first rule it breaks.
// Callers turn the first message they get into the request's refusal.

#include <optional>
#include <string>
#include <string_view>

#include "runner/requests/request.h"

namespace runner {

// The limits the checks hold requests to.
inline constexpr std::uint32_t kTimeoutMaxMs = 3'600'000;
inline constexpr std::size_t kKeepaliveBodyMax = 65'536;
inline constexpr std::size_t kBodyPathMax = 4096;
inline constexpr std::size_t kUnixListenPathMax = 103;
inline constexpr std::uint32_t kIndependentCapMax = 67'108'864;
inline constexpr std::uint32_t kPlaceholderIndependentCap = 1'048'576;

using CheckResult = std::optional<std::string>;

// The scheme of a URL (RFC 3986 syntax), or none.
std::optional<std::string_view> url_scheme(std::string_view url);

bool is_native_request(const Request& r);
bool is_auth_request(const Request& r);
bool is_share_ack_request(const Request& r);
// Storage, continuation or surface work, or a native, auth or share-ack call.
bool is_not_http(const Request& r);

CheckResult check_request_timeouts(const Request& r);
CheckResult check_keepalive(const Request& r);
CheckResult check_long_poll(const Request& r);
CheckResult check_body_to(const Request& r);
CheckResult check_body_from(const Request& r);
// The rules for `independent_continuation` and an independent HTTP lane.
CheckResult check_independent(const Request& r);

bool is_plain_http_request(const Request& r);
bool is_local_host_work(const Request& r);
bool is_independent_continuation(const Request& r);
bool is_unsafe_http_request(const Request& r);

inline constexpr std::string_view kPrefetchNeedsPlainHttp = "loramPrefetch requires a plain HTTP read";

// A `unix:` listen address: the absolute path it names, or the message.
struct ListenPath {
  std::optional<std::string> path;
  std::string message;
};
ListenPath parse_listen_unix_address(std::string_view address);

// Whether `path` is `root` or lies below it (by text; the folders of an app's
// grants are given as plain absolute paths).
bool path_within(std::string_view path, std::string_view root);

CheckResult check_preload_name(const std::optional<std::string>& name);

// A request that exists only to fail one check, so that a keepalive refusal
// reported by its code gives the same message the checks give. Codes 9 and
// above give none.
std::optional<Request> refusal_placeholder(std::uint32_t code, bool ordered);

}  // namespace runner
