#pragma once
// Checks of a request's options before it goes out: WebSocket sub-protocols
// and long-poll terms; and the host-request URLs whose repeats each reach the
// host in order.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

bool is_websocket_url(std::string_view url);
// None when the list may go out; else the message the request fails with.
std::optional<std::string> check_socket_protocols(std::string_view url,
                                                  const std::vector<std::string>& protocols);

struct LongPollTerms {
  std::string cursor;
  std::string from;
  bool flag = false;
};
std::optional<std::string> check_long_poll_terms(const LongPollTerms& terms);

bool is_ordered_host_request(std::string_view url);

}  // namespace runner
