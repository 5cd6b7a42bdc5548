#include "runner/text_checks/request_options.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/debug_text.h"

namespace runner {

namespace {

bool token(std::string_view s) {
  if (s.empty()) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

std::size_t chars(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool starts_ignoring_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string quoted(std::string_view s) {
  std::string out;
  base::append_debug_quoted(out, s);
  return out;
}

}  // namespace

bool is_websocket_url(std::string_view url) {
  return starts_ignoring_case(url, "ws:") || starts_ignoring_case(url, "wss:");
}

std::optional<std::string> check_socket_protocols(std::string_view url,
                                                  const std::vector<std::string>& protocols) {
  if (protocols.empty()) return std::nullopt;
  if (!is_websocket_url(url)) return std::string("loramProtocols: only a WebSocket stream takes protocols");
  for (std::size_t i = 0; i < protocols.size(); ++i) {
    const std::string& p = protocols[i];
    if (!token(p))
      return fmt::format("invalid WebSocket protocol {}: expected a non-empty RFC 7230 token", quoted(p));
    if (std::find(protocols.begin(), protocols.begin() + static_cast<std::ptrdiff_t>(i), p) !=
        protocols.begin() + static_cast<std::ptrdiff_t>(i))
      return fmt::format("duplicate WebSocket protocol {}", quoted(p));
  }
  return std::nullopt;
}

std::optional<std::string> check_long_poll_terms(const LongPollTerms& terms) {
  std::size_t cursor = chars(terms.cursor);
  if (cursor < 1 || cursor > 256)
    return std::string(
        "loramLongPoll.cursor is the query parameter the cursor goes in, a name of 1 to 256 characters");
  std::size_t from = chars(terms.from);
  auto dot = terms.from.find('.');
  bool ok = from >= 1 && from <= 256;
  if (ok && dot != std::string::npos)
    ok = terms.from.find('.', dot + 1) == std::string::npos && dot > 0 && dot + 1 < terms.from.size();
  if (!ok)
    return std::string(
        "loramLongPoll.from is the reply's field the cursor comes from: a name, or two joined by one "
        "`.`, of 1 to 256 characters");
  return std::nullopt;
}

bool is_ordered_host_request(std::string_view url) {
  constexpr std::string_view kPrefixes[] = {
      "loram-wake:",   "loram-wake-expired:", "loram-event:",    "loram-state:",
      "loram-choice:", "loram-hydrate:",      "loram-sequence:", "loram-foreground-service:"};
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](std::string_view p) { return url.starts_with(p); });
}

}  // namespace runner
