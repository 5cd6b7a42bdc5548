#pragma once
// Small runtime rules other parts consult at fixed points: the platform an
// automation agent may make the runtime report, the failure words of native
// logic replies, the rule for opening a stream with its response head, and
// the order of a portal's members.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runner/vm/platform.h"

namespace runner {

// The platform that LORAM_AGENT_PLATFORM names while LORAM_AGENT is "live"
// or "1": none when no override applies, or the error text for an unknown
// platform word.
std::expected<std::optional<Platform>, std::string> agent_platform_override();

enum class FailureCode : std::uint8_t {
  Offline = 0,
  Timeout = 1,
  Refused = 2,
  Shape = 3,
  Storage = 4,
  Error = 5,
};

// The six words, case-sensitive and in full.
std::optional<FailureCode> failure_code_from_word(std::string_view word);

// What the stream-open rule reads of a request.
struct StreamOpenRequest {
  std::string url;
  bool continuation = false;     // host work: a continuation
  bool surface_request = false;  // host work: a surface request
  bool other_host_work = false;  // host work of another kind
  bool stream_open = false;      // loramStreamOpen
  bool stream = false;           // loramStream
  bool byte_stream = false;      // the second stream flag
  bool response_part = false;    // the further response part
  bool long_poll = false;        // loramLongPoll
  bool upload_progress = false;  // loramUploadProgress
};

// None when the request may use loramStreamOpen (or does not ask for it),
// else the refusal text.
std::optional<std::string> check_stream_open(const StreamOpenRequest& request);
// The scheme before the first ":" when it is a well-formed one.
std::optional<std::string_view> url_scheme_prefix(std::string_view url);
// False only for http and https in any ASCII case.
bool is_non_http_scheme(std::string_view scheme);

// Puts members in ascending order of their ranks; a member without a rank is
// a broken invariant.
void sort_portal_members(std::vector<std::uint32_t>& members,
                         const std::unordered_map<std::uint32_t, std::int64_t>& ranks);

}  // namespace runner
