#include "runner/plan_index/runtime_switches.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/ascii.h"
#include "base/debug_text.h"
#include "base/fault.h"
#include "base/utf.h"

namespace runner {

namespace {

constexpr std::array<std::string_view, 6> kFailureWords = {"offline", "timeout", "refused",
                                                           "shape",   "storage", "error"};

std::optional<std::string_view> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string_view s(v);
  if (!base::is_valid_utf8(s)) return std::nullopt;
  return s;
}

bool ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::expected<std::optional<Platform>, std::string> agent_platform_override() {
  auto agent = env_text("LORAM_AGENT");
  if (!agent || (*agent != "live" && *agent != "1")) return std::nullopt;
  auto word = env_text("LORAM_AGENT_PLATFORM");
  if (!word || word->empty()) return std::nullopt;
  if (auto p = platform_named(*word)) return *p;
  std::string msg = "LORAM_AGENT_PLATFORM: unknown platform ";
  base::append_debug_quoted(msg, *word);
  msg +=
      "; choose from android, ios, linux, macos, terminal, tvos, web, windows, watchos, headless";
  return std::unexpected(std::move(msg));
}

std::optional<FailureCode> failure_code_from_word(std::string_view word) {
  for (std::size_t i = 0; i < kFailureWords.size(); ++i) {
    if (word == kFailureWords[i]) return static_cast<FailureCode>(i);
  }
  return std::nullopt;
}

std::optional<std::string_view> url_scheme_prefix(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!ascii_letter(scheme[0])) return std::nullopt;
  for (char c : scheme.substr(1)) {
    if (!ascii_letter(c) && !ascii_digit(c) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  return scheme;
}

bool is_non_http_scheme(std::string_view scheme) {
  return !base::ascii_iequals(scheme, "http") && !base::ascii_iequals(scheme, "https");
}

std::optional<std::string> check_stream_open(const StreamOpenRequest& r) {
  if (!r.stream_open) return std::nullopt;
  static constexpr std::string_view kOnlyStreams =
      "loramStreamOpen: only an HTTP event or byte stream takes loramStreamOpen";
  static constexpr std::string_view kNeedsStream =
      "loramStreamOpen reports an HTTP stream's response head on open: give loramStream too";
  for (std::string_view target :
       {"loram-native:", "loram-auth:", "loram-share-ack:", "loram-process:"}) {
    if (r.url == target) return std::string(kOnlyStreams);
  }
  if (r.continuation || r.surface_request || r.other_host_work) return std::string(kOnlyStreams);
  if (!r.stream) return std::string(kNeedsStream);
  if (r.byte_stream || r.response_part || r.long_poll || r.upload_progress) {
    return std::string(kOnlyStreams);
  }
  auto scheme = url_scheme_prefix(r.url);
  if (!scheme) return std::nullopt;
  if (is_non_http_scheme(*scheme)) return std::string(kOnlyStreams);
  return std::nullopt;
}

void sort_portal_members(std::vector<std::uint32_t>& members,
                         const std::unordered_map<std::uint32_t, std::int64_t>& ranks) {
  auto rank = [&](std::uint32_t id) {
    auto it = ranks.find(id);
    base::check(it != ranks.end(), "no entry found for key");
    return it->second;
  };
  for (std::uint32_t id : members)
    (void)rank(id);
  std::sort(members.begin(), members.end(),
            [&](std::uint32_t a, std::uint32_t b) { return rank(a) < rank(b); });
}

}  // namespace runner
