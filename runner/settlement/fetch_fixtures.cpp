#include "runner/settlement/fetch_fixtures.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/utf.h"
#include "grants/targets.h"

namespace runner {
namespace {

// Hop-by-hop and framing headers the driver never sees.
constexpr std::array<std::string_view, 9> kDroppedHeaders = {
    "te",     "host",           "upgrade",          "trailer",          "connection",
    "keep-alive", "content-length", "proxy-connection", "transfer-encoding"};

// Headers that carry credentials by name.
constexpr std::array<std::string_view, 6> kSecretHeaders = {
    "cookie", "set-cookie", "authorization", "proxy-authorization", "x-api-key", "api-key"};

// Name parts that mark a header as credential-bearing.
constexpr std::array<std::string_view, 5> kSecretNameParts = {"token", "secret", "password",
                                                              "api-key", "apikey"};

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

std::string upper(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), ascii_upper);
  return out;
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = "\t\n\r ";
  auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  auto last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

CapturedBody capture_body(const FixtureFetchRequest& request) {
  if (request.body_from_file) return {CapturedBodyKind::FromFile, "loramBodyFrom file body is not captured"};
  std::string_view body = request.body ? std::string_view(*request.body) : std::string_view();
  if (body.size() > kCapturedBodyLimit) return {CapturedBodyKind::TooLarge, "too large"};
  if (!base::is_valid_utf8(body)) return {CapturedBodyKind::NotText, "not text"};
  return {CapturedBodyKind::Text, std::string(body)};
}

// Same scheme, host and port; texts that are no URL match only themselves.
bool same_fetch_origin(std::string_view a, std::string_view b) {
  if (a == b) return true;
  auto sa = grants::split_origin(a);
  auto sb = grants::split_origin(b);
  return sa && sb && sa->origin == sb->origin;
}

}  // namespace

bool is_secret_header(std::string_view lower_name) {
  if (std::ranges::find(kSecretHeaders, lower_name) != kSecretHeaders.end()) return true;
  return std::ranges::any_of(kSecretNameParts,
                             [&](std::string_view part) { return lower_name.find(part) != std::string_view::npos; });
}

CapturedRequest capture_fetch_request(const FixtureFetchRequest& request) {
  CapturedRequest out;
  for (const auto& [raw_name, raw_value] : request.headers) {
    std::string name = lower(raw_name);
    if (std::ranges::find(kDroppedHeaders, name) != kDroppedHeaders.end()) continue;
    if (is_secret_header(name)) {
      out.headers[name] = std::nullopt;  // seen, value withheld
      continue;
    }
    auto value = trim(raw_value);
    auto [it, fresh] = out.headers.try_emplace(name, std::string(value));
    if (fresh) continue;
    if (!it->second) continue;
    *it->second += ", ";
    *it->second += value;
  }
  out.body = capture_body(request);
  if (request.method) out.method = upper(*request.method);
  return out;
}

void FetchLog::record(std::string_view url, const std::optional<std::string>& method,
                      std::shared_ptr<const CapturedRequest> capture, std::uint64_t turn_stamp) {
  std::lock_guard guard(lock_);
  for (auto& entry : entries_) {
    if (entry.method != method || !same_fetch_origin(entry.url, url)) continue;
    if (entry.hits < std::numeric_limits<std::uint32_t>::max()) ++entry.hits;
    if (turn_stamp >= entry.turn_stamp) {
      entry.capture = std::move(capture);
      entry.turn_stamp = turn_stamp;
    }
    return;
  }
  entries_.push_back({std::string(url), method, std::move(capture), turn_stamp, 1});
}

std::vector<FetchLogEntry> FetchLog::entries() const {
  std::lock_guard guard(lock_);
  return entries_;
}

std::expected<FixtureFetchAnswer, std::string> answer_fetch_from_fixture(
    const FixtureFetchRequest& request, const FetchResponse& fixture, FetchLog& log,
    const std::function<void()>& note_use) {
  auto capture = std::make_shared<const CapturedRequest>(capture_fetch_request(request));
  auto method = capture->method;
  log.record(request.url, method, std::move(capture), request.turn_stamp);

  const bool head = method && *method == "HEAD";
  const std::uint64_t body_size = head ? 0 : fixture.body.size();
  std::uint64_t limit = kFixtureBodyLimit;
  if (request.max_response_bytes) {
    limit = *request.max_response_bytes;
  } else if (request.body_to) {
    limit = fixture.status >= 200 && fixture.status <= 299 ? kFixtureFileBodyLimit : kFixtureFileErrorBodyLimit;
  }
  if (body_size > limit) return std::unexpected(std::string("answer fetch exceeds the request's maxResponseBytes"));
  if (request.body_to && request.timed_out)
    return std::unexpected(fmt::format("the request timed out after {} ms", request.timeout_ms.value_or(0)));
  if (!request.replay && note_use) note_use();
  return FixtureFetchAnswer{fixture.status, fixture.headers, fixture.body, body_size};
}

std::optional<std::string> fault_get_fetch(FaultTable& rules, std::string_view url, FaultLog& failures) {
  auto outcome = consult_fetch_faults(rules, url, "GET", /*answers_allowed=*/false);
  if (outcome.kind != FetchFaultOutcome::Kind::Fail) return std::nullopt;
  auto text = fmt::format("fetch failed (driver fault): {}", url);
  failures.append(text);
  return text;
}

}  // namespace runner
