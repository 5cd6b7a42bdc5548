#pragma once
// Fixture answers for fetches and the driver's fetch faults. When the
// automation driver stands in for the network, a fetch that a fixture
// matches is answered here: the request is captured into the fetch log that
// the driver reads (secret-bearing header values withheld), the request's
// size limit and timed-out mark are applied, and the fixture's answer is
// handed back. `fault_get_fetch` checks the driver's fault rules for a GET.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/driver/answers.h"
#include "runner/driver/fault_rules.h"

namespace runner {

// What the fetch path knows of one request.
struct FixtureFetchRequest {
  std::string url;
  std::optional<std::string> method;
  HeaderList headers;               // in request order
  std::optional<std::string> body;  // the body bytes, when given inline
  bool body_from_file = false;      // the body is read from a file
  std::optional<std::string> body_to;  // the response body destination file
  std::optional<std::uint32_t> max_response_bytes;
  std::optional<std::uint64_t> timeout_ms;
  bool timed_out = false;
  bool replay = false;  // a replayed request does not count as a fixture use
  std::uint64_t turn_stamp = 0;
};

enum class CapturedBodyKind : std::uint8_t { Text, NotText, TooLarge, FromFile };

struct CapturedBody {
  CapturedBodyKind kind = CapturedBodyKind::Text;
  std::string text;  // the body text, or the fixed text of the other kinds
  bool operator==(const CapturedBody&) const = default;
};

// The request as the driver sees it. A header whose value is withheld maps
// to nothing: the driver learns the header was sent, never its value.
struct CapturedRequest {
  std::optional<std::string> method;
  CapturedBody body;
  std::map<std::string, std::optional<std::string>> headers;
  bool operator==(const CapturedRequest&) const = default;
};

struct FetchLogEntry {
  std::string url;
  std::optional<std::string> method;
  std::shared_ptr<const CapturedRequest> capture;
  std::uint64_t turn_stamp = 0;
  std::uint32_t hits = 0;
};

// The fetch log shared with the driver.
class FetchLog {
 public:
  void record(std::string_view url, const std::optional<std::string>& method,
              std::shared_ptr<const CapturedRequest> capture, std::uint64_t turn_stamp);
  std::vector<FetchLogEntry> entries() const;

 private:
  mutable std::mutex lock_;
  std::vector<FetchLogEntry> entries_;
};

struct FixtureFetchAnswer {
  std::uint16_t status = 0;
  HeaderList headers;
  std::string body;
  std::uint64_t body_size = 0;
};

inline constexpr std::size_t kCapturedBodyLimit = 65536;
inline constexpr std::uint64_t kFixtureBodyLimit = 67108864;         // no destination file
inline constexpr std::uint64_t kFixtureFileBodyLimit = 1073741824;   // to a file, status 2xx
inline constexpr std::uint64_t kFixtureFileErrorBodyLimit = 1048576;  // to a file, other status

// Whether a header's value is kept out of the fetch log (the name is
// lower-case): credentials, cookies and tokens.
bool is_secret_header(std::string_view lower_name);
CapturedRequest capture_fetch_request(const FixtureFetchRequest& request);

// Answers one fetch from the fixture that matched it. `note_use` records the
// fixture's use with the driver (not called for a replay or a failure).
std::expected<FixtureFetchAnswer, std::string> answer_fetch_from_fixture(
    const FixtureFetchRequest& request, const FetchResponse& fixture, FetchLog& log,
    const std::function<void()>& note_use);

// The driver's fault rules for a GET of `url`: nothing, or the failure text
// (also appended to `failures`).
std::optional<std::string> fault_get_fetch(FaultTable& rules, std::string_view url, FaultLog& failures);

}  // namespace runner
