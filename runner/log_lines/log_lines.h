#pragma once
// The runtime's recurring log lines, each from one fixed template, and the
// rule for numbers in them. Request lines never show what a URL may carry
// beside its place: credentials, the query and the fragment are left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/requests/outcome.h"
#include "runner/requests/request.h"

namespace runner {

// A double in a log line: "null" when not finite, integer digits for a whole
// value below 1e15 in magnitude (negative zero is "0"), else the shortest
// text that reads back, in plain positional notation.
void write_number_piece(double value, std::string& out);

std::string boot_line(bool carried, std::uint64_t nodes, std::uint64_t epoch);
std::string forgot_send_line(std::uint64_t count, std::string_view send);
std::string send_failed_line(std::string_view send, std::string_view failure);
std::string kept_answer_differs_line(std::string_view resource);
std::string keep_request_line(std::uint64_t request, std::string_view resource);
std::string query_line(std::string_view resource, std::string_view asked);
std::string forget_request_line(std::uint64_t request, std::string_view resource);
std::string reply_dropped_line(std::uint64_t request, std::string_view outcome_text);
std::string one_more_request_line(std::string_view resource);
std::string changed_request_line(std::string_view input, std::uint64_t request, std::string_view resource);

// A request's target as a log line may show it: the scheme, host, port and
// path of a URL, without user name, password, query or fragment; a text that
// is not an absolute URL loses everything from its first "?" or "#".
std::string url_for_log(std::string_view url);

// The origin codes a process request may carry; 4 means none.
inline constexpr std::uint8_t kNoProcessOrigin = 4;

std::string request_description(std::uint64_t number, std::string_view name, const Request& request,
                                std::uint8_t origin = kNoProcessOrigin);

struct ReplyTiming {
  std::uint64_t wall_ms = 0;
  std::uint64_t delivery_wait_ms = 0;
  bool from_http_cache = false;
};

std::string reply_outcome_line(const RequestOutcome& outcome, const std::optional<ReplyTiming>& timing);

}  // namespace runner
