#include "runner/requests/checks.h"


#include "base/ascii.h"
#include "grants/targets.h"

namespace runner {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && base::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

bool in_timeout_range(std::uint32_t v) { return v >= 1 && v <= kTimeoutMaxMs; }

bool is_method(const Request& r, std::string_view m) { return base::ascii_iequals(r.method, m); }

bool has_storage_continuation_or_surface(const Request& r) {
  return r.storage || r.continuation || r.surface;
}

bool is_host_work_marker(std::string_view url) {
  return url == kNativeUrl || url == kAuthUrl || url == kShareAckUrl || url == kProcessUrl;
}

// Whether the text after "app:/", split at every "/", has a "." or ".."
// segment. Empty segments are allowed.
bool has_dot_segment(std::string_view rest) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = rest.find('/', start);
    std::string_view segment = rest.substr(start, end == std::string_view::npos ? rest.npos : end - start);
    if (segment == "." || segment == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

constexpr std::string_view kIdleRange = "an idle timeout must be 1 to 3600000 ms";
constexpr std::string_view kIdleKind = "only a WebSocket, event or byte stream takes an idle timeout";
constexpr std::string_view kKeepaliveHttp = "keepalive: only HTTP takes keepalive";

}  // namespace

std::optional<std::string_view> url_scheme(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!is_ascii_letter(scheme[0])) return std::nullopt;
  for (char c : scheme) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return scheme;
}

bool is_native_request(const Request& r) {
  return r.url == kNativeUrl && !has_storage_continuation_or_surface(r);
}
bool is_auth_request(const Request& r) { return r.url == kAuthUrl && !has_storage_continuation_or_surface(r); }
bool is_share_ack_request(const Request& r) {
  return r.url == kShareAckUrl && !has_storage_continuation_or_surface(r);
}
bool is_not_http(const Request& r) {
  return has_storage_continuation_or_surface(r) || is_native_request(r) || is_auth_request(r) ||
         is_share_ack_request(r);
}

CheckResult check_request_timeouts(const Request& r) {
  if (r.idle_timeout_ms) {
    std::uint32_t v = *r.idle_timeout_ms;
    bool in_range = in_timeout_range(v);
    if (!r.stream || r.listen || r.long_poll || r.upload_progress)
      return std::string(in_range ? kIdleKind : kIdleRange);
    if (auto scheme = url_scheme(r.url)) {
      bool stream_scheme = base::ascii_iequals(*scheme, "ws") || base::ascii_iequals(*scheme, "wss") ||
                           base::ascii_iequals(*scheme, "http") || base::ascii_iequals(*scheme, "https");
      if (!stream_scheme) return std::string(in_range ? kIdleKind : kIdleRange);
    }
    if (!in_range) return std::string(kIdleRange);
  }
  if (!r.timeout_ms) return std::nullopt;
  if (!in_timeout_range(*r.timeout_ms)) return std::string("a request timeout must be 1 to 3600000 ms");
  if (r.stream && !r.upload_progress) return std::string("a stream has no timeout");
  if (has_storage_continuation_or_surface(r) || r.url == kNativeUrl || is_auth_request(r) ||
      is_share_ack_request(r))
    return std::string("only HTTP takes a timeout");
  return std::nullopt;
}

CheckResult check_keepalive(const Request& r) {
  if (!r.keepalive) return std::nullopt;
  if (has_storage_continuation_or_surface(r) || r.listen) return std::string(kKeepaliveHttp);
  if (is_host_work_marker(r.url)) return std::string(kKeepaliveHttp);
  if (r.stream || r.socket || r.stream_open || r.bytes || r.upload_progress || r.long_poll)
    return std::string("keepalive: a stream cannot use keepalive");
  if (auto scheme = url_scheme(r.url);
      scheme && !base::ascii_iequals(*scheme, "http") && !base::ascii_iequals(*scheme, "https"))
    return std::string(kKeepaliveHttp);
  if (r.body_from) return std::string("keepalive: cannot be combined with loramBodyFrom");
  if (r.body_to) return std::string("keepalive: cannot be combined with loramBodyTo");
  if (r.body.size() > kKeepaliveBodyMax) return std::string("keepalive: request body exceeds 64 KiB");
  return std::nullopt;
}

CheckResult check_long_poll(const Request& r) {
  if (!r.long_poll) return std::nullopt;
  if (is_not_http(r)) return std::string("loramLongPoll: a long poll is an HTTP request's, not other host work's");
  if (!r.stream) return std::string("loramLongPoll asks again for an answer that keeps coming: it is a stream's");
  if (!starts_with_nocase(r.url, "http://") && !starts_with_nocase(r.url, "https://"))
    return std::string("loramLongPoll: a long poll is HTTP, not a WebSocket");
  if (!is_method(r, "GET") || r.body_to || r.body_from || !r.body.empty())
    return std::string("loramLongPoll: a long poll is a GET with no body");
  return check_long_poll_terms(*r.long_poll);
}

CheckResult check_body_to(const Request& r) {
  if (!r.body_to) return std::nullopt;
  const std::string& path = *r.body_to;
  if (path.size() < 5 || !path.starts_with("app:/")) return std::string("loramBodyTo must be an app:/ path");
  if (path.size() > kBodyPathMax) return std::string("loramBodyTo: a path is at most 4096 bytes");
  if (path.find('\0') != std::string::npos || has_dot_segment(std::string_view(path).substr(5)))
    return std::string("loramBodyTo: an app:/ path has no . or .. segment");
  if (r.stream) return std::string("loramBodyTo: a stream's body is its messages, not a file");
  if (is_method(r, "HEAD")) return std::string("loramBodyTo: a HEAD reply has no body to write");
  if (is_not_http(r)) return std::string("only HTTP takes loramBodyTo");
  return std::nullopt;
}

CheckResult check_body_from(const Request& r) {
  if (!r.body_from) return std::nullopt;
  const std::string& path = *r.body_from;
  if (path.size() <= 4 || !path.starts_with("app:/")) return std::string("loramBodyFrom must be an app:/ path");
  if (path.size() > kBodyPathMax) return std::string("loramBodyFrom: a path is at most 4096 bytes");
  // The source path is held to the same segment rule as the destination, so
  // that no request names a file outside the app's folders by "..".
  if (path.find('\0') != std::string::npos || has_dot_segment(std::string_view(path).substr(5)))
    return std::string("loramBodyFrom: an app:/ path has no . or .. segment");
  if (!r.body.empty()) return std::string("fetch: a request has one body: body or loramBodyFrom");
  if (r.stream && (starts_with_nocase(r.url, "ws:") || starts_with_nocase(r.url, "wss:")))
    return std::string("loramBodyFrom: a WebSocket sends no body");
  if (is_method(r, "GET") || is_method(r, "HEAD"))
    return std::string("fetch: a GET or HEAD request cannot have a body");
  if (is_not_http(r)) return std::string("only HTTP takes loramBodyFrom");
  return std::nullopt;
}

CheckResult check_independent(const Request& r) {
  if (r.independent_continuation) {
    if (!r.continuation)
      return std::string(
          "Request::independent applies only to Request::continuation; use independent_http for HTTP");
    if (r.local) return std::string("local continuations (HostWork::LOCAL) must remain ordered on lane 0");
    if (r.storage || r.surface || r.listen || r.stream || r.socket || r.http.independent)
      return std::string(
          "Request::independent cannot be combined with storage, surface, stream, or independent HTTP");
    std::uint32_t v = *r.independent_continuation;
    if (v < 1 || v > kIndependentCapMax)
      return std::string("Request::independent max_response_bytes must be between 1 byte and 64 MiB");
  }
  if (r.http.independent && (r.storage || r.continuation)) return std::string("independent scheduling is HTTP-only");
  return std::nullopt;
}

bool is_plain_http_request(const Request& r) {
  return !r.http.independent && !r.storage && !r.continuation && !r.surface && !r.listen && !r.long_poll &&
         !r.body_from && !r.body_to && !r.stream && !r.socket && !r.upload_progress && !is_host_work_marker(r.url);
}

bool is_local_host_work(const Request& r) {
  return !r.http.independent && (r.storage || (r.continuation && r.local)) && !r.surface && !r.listen &&
         !r.long_poll && !r.body_from && !r.body_to && !r.stream && !r.socket && !r.upload_progress;
}

bool is_independent_continuation(const Request& r) {
  return r.independent_continuation && *r.independent_continuation >= 1 &&
         *r.independent_continuation <= kIndependentCapMax && r.continuation && !r.local && !r.storage &&
         !r.surface && !r.listen && !r.stream && !r.socket && !r.http.independent;
}

bool is_unsafe_http_request(const Request& r) {
  if (r.continuation) return false;
  for (std::string_view safe : {"GET", "HEAD", "TRACE", "OPTIONS"}) {
    if (is_method(r, safe)) return false;
  }
  auto split = grants::split_origin(r.url);
  if (!split) return false;
  auto origin = grants::parse_origin(split->origin, true);
  if (!origin) return false;
  return base::ascii_iequals(origin->scheme, "http") || base::ascii_iequals(origin->scheme, "https");
}

ListenPath parse_listen_unix_address(std::string_view address) {
  if (!address.starts_with("unix:"))
    return {std::nullopt, "loramListen: an address is unix:<absolute path>, not " + std::string(address)};
  std::string_view path = address.substr(5);
  if (path.empty() || path[0] != '/') return {std::nullopt, "loramListen: a unix: path is absolute"};
  if (path.find('\0') != std::string_view::npos) return {std::nullopt, "loramListen: a unix: path has no NUL byte"};
  if (path.size() > kUnixListenPathMax)
    return {std::nullopt, "loramListen: a unix: path is at most " + std::to_string(kUnixListenPathMax) + " bytes here"};
  if (path.ends_with('/') || has_dot_segment(path))
    return {std::nullopt, "loramListen: a unix: path names a file, with no . or .. segment"};
  return {std::string(path), {}};
}

bool path_within(std::string_view path, std::string_view root) {
  while (!root.empty() && root.back() == '/')
    root.remove_suffix(1);
  if (root.empty()) return true;
  if (path == root) return true;
  return path.size() > root.size() && path.starts_with(root) && path[root.size()] == '/';
}

CheckResult check_preload_name(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  const std::string& n = *name;
  bool ok = !n.empty() && n[0] >= 'a' && n[0] <= 'z';
  for (char c : n) {
    if (!((c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-')) ok = false;
  }
  if (!ok) return std::string("loramPreload must match ^[a-z][a-z0-9-]*$");
  return std::nullopt;
}

std::optional<Request> refusal_placeholder(std::uint32_t code, bool ordered) {
  if (code > 8) return std::nullopt;
  Request r;
  r.method = "GET";
  r.url = "https://refused.invalid/";
  r.http = ordered ? HttpLane::ordered() : HttpLane::independent_with(kPlaceholderIndependentCap);
  r.keepalive = true;
  switch (code) {
    case 0: r.idle_timeout_ms = 0; break;
    case 1: r.idle_timeout_ms = 1; break;
    case 2: r.timeout_ms = 0; break;
    case 3: r.stream = true; r.timeout_ms = 1; break;
    case 4: r.url = std::string(kNativeUrl); r.timeout_ms = 1; break;
    case 5: r.url = std::string(kNativeUrl); break;
    case 6: r.stream = true; break;
    case 7: r.method = "POST"; r.body_from = "app:/refused"; break;
    case 8: r.body_to = "app:/refused"; break;
    default: break;
  }
  return r;
}

}  // namespace runner
