#include "runner/log_lines/log_lines.h"

#include <array>
#include <cmath>

#include "runner/builtins/json_readers.h"
#include "runner/requests/checks.h"
#include "runner/vm/json_text.h"

namespace runner {
namespace {

std::string dec(std::uint64_t v) { return std::to_string(v); }

// A plain process request: "loram-process:" with none of the parts that make
// a request other work.
bool is_plain_process_request(const Request& r) {
  return r.url == kProcessUrl && !r.storage && !r.continuation && !r.surface && !r.listen && !r.long_poll &&
         !r.stream && !r.socket;
}

constexpr std::array<std::string_view, 4> kOriginNames{"device", "wake", "tool", "action"};

}  // namespace

void write_number_piece(double value, std::string& out) {
  // The JSON number rule is this one: null, whole digits below 1e15 (with
  // negative zero as "0"), else the shortest positional text.
  push_json_number(out, value);
}

std::string boot_line(bool carried, std::uint64_t nodes, std::uint64_t epoch) {
  return "boot" + std::string(carried ? " (carried)" : "") + ": " + dec(nodes) + " nodes, epoch " + dec(epoch);
}

std::string forgot_send_line(std::uint64_t count, std::string_view send) {
  return "forgot " + dec(count) + " waiting send" + (count == 1 ? "" : "s") + " (" + std::string(send) + ")";
}

std::string send_failed_line(std::string_view send, std::string_view failure) {
  return "send " + std::string(send) + " failed: " + std::string(failure) + "; it ends unsent";
}

std::string kept_answer_differs_line(std::string_view resource) {
  return std::string(resource) +
         " answered differently from its kept answer: the first frame showed the last session's value until its "
         "source answered";
}

std::string keep_request_line(std::uint64_t request, std::string_view resource) {
  return "keep request " + dec(request) + " (" + std::string(resource) + "): the same request for newer arguments";
}

std::string query_line(std::string_view resource, std::string_view asked) {
  return "query " + std::string(resource) + ": " + std::string(asked);
}

std::string forget_request_line(std::uint64_t request, std::string_view resource) {
  return "forget request " + dec(request) + " (" + std::string(resource) + ")";
}

std::string reply_dropped_line(std::uint64_t request, std::string_view outcome_text) {
  return "reply " + dec(request) + " dropped: no such request in flight [" + std::string(outcome_text) + "]";
}

std::string one_more_request_line(std::string_view resource) {
  return std::string(resource) + ": the reply asks for one more request";
}

std::string changed_request_line(std::string_view input, std::uint64_t request, std::string_view resource) {
  return "changed " + std::string(input) + ": request " + dec(request) + " (" + std::string(resource) +
         ") lands first, then it is asked again";
}

std::string url_for_log(std::string_view url) {
  std::string_view kept = url.substr(0, url.find_first_of("?#"));
  auto scheme = url_scheme(kept);
  if (!scheme) return std::string(kept);
  std::string_view rest = kept.substr(scheme->size() + 1);
  if (!rest.starts_with("//")) return std::string(kept);
  rest.remove_prefix(2);
  std::size_t authority_end = rest.find('/');
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string out(*scheme);
  out += "://";
  out += authority;
  out += path;
  return out;
}

std::string request_description(std::uint64_t number, std::string_view name, const Request& request,
                                std::uint8_t origin) {
  const std::string head = dec(number) + " (" + std::string(name) + ")";
  if (request.continuation) return "continuation " + head + ": executor token " + dec(*request.continuation);
  if (request.storage) return "storage " + head;
  if (is_plain_process_request(request)) {
    std::string kind = json_string_member(request.body, "kind").value_or("process");
    std::string line = "process " + head + ": " + kind;
    if (auto program = json_string_member(request.body, "program")) line += " " + *program;
    if (origin < kOriginNames.size()) line += " (origin " + std::string(kOriginNames[origin]) + ")";
    return line;
  }
  return "request " + head + ": " + request.method + " " + url_for_log(request.url);
}

std::string reply_outcome_line(const RequestOutcome& outcome, const std::optional<ReplyTiming>& timing) {
  std::string line = outcome_summary(outcome);
  if (!timing) return line;
  if (timing->from_http_cache) line += "; HTTP cache";
  line += "; wall " + dec(timing->wall_ms) + " ms";
  if (timing->delivery_wait_ms != 0) line += "; delivery wait " + dec(timing->delivery_wait_ms) + " ms";
  return line;
}

}  // namespace runner
