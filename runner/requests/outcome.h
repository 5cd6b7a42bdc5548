#pragma once
// A finished request as the runtime gets it back, its one-line summary for
// the request log, and the one-shot slot that hands it to its waiter.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace runner {

enum class RequestFailureKind : std::uint8_t { Network, Refused, Unsupported, Aborted, Timeout, NotFound };

std::string_view failure_kind_name(RequestFailureKind kind);

struct StorageOutcome {
  std::string bytes;
};
struct SurfaceOutcome {
  std::optional<std::string> bytes;  // present: captured; absent: restored
};
struct ResponseOutcome {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::uint16_t status = 0;
};
struct FetchBodyOutcome {
  // A finished body read (its byte count) or a streaming response head.
  std::optional<std::uint64_t> read_bytes;
  std::uint16_t status = 0;  // the streaming head's status
};
struct StreamOpenHead {
  std::uint16_t status = 0;
};
struct MessageOutcome {
  // A text payload, or bytes (is_text false).
  std::string payload;
  bool is_text = true;
  std::uint64_t byte_size = 0;
  std::optional<StreamOpenHead> open;
  std::uint32_t coalesced = 0;
};
struct MessagesOutcome {
  std::vector<MessageOutcome> messages;
};
struct ClosedOutcome {
  std::uint16_t code = 0;
  std::string reason;
  bool was_clean = false;
};
struct FailedOutcome {
  RequestFailureKind kind = RequestFailureKind::Network;
  std::string message;
};

// In tag order.
using RequestOutcome = std::variant<StorageOutcome, SurfaceOutcome, ResponseOutcome, FetchBodyOutcome,
                                    MessageOutcome, MessagesOutcome, ClosedOutcome, FailedOutcome>;

// The request-log line of an outcome.
std::string outcome_summary(const RequestOutcome& outcome);

// The answer of a runtime-served request that failed: status 500 with
// {"error": message} as JSON.
RequestOutcome json_error_response(std::string_view message);

inline constexpr std::string_view kEndedWithoutReply = "the owner ended without a reply";

// The waiter of one outcome. Firing it hands the outcome over once; dropping
// it unfired answers the waiter with an aborted failure, so no waiter is ever
// left without an answer.
class CompletionSlot {
 public:
  using Callback = std::function<void(RequestOutcome)>;
  enum class Mode : std::uint8_t { Once, Repeatable, Spent };

  CompletionSlot() = default;
  static CompletionSlot once(Callback cb) { return CompletionSlot(Mode::Once, std::move(cb)); }
  static CompletionSlot repeatable(Callback cb) { return CompletionSlot(Mode::Repeatable, std::move(cb)); }

  CompletionSlot(CompletionSlot&& other) noexcept;
  CompletionSlot& operator=(CompletionSlot&& other) noexcept;
  CompletionSlot(const CompletionSlot&) = delete;
  CompletionSlot& operator=(const CompletionSlot&) = delete;
  ~CompletionSlot();

  Mode mode() const { return mode_; }

  friend void fire_once_callback(CompletionSlot& slot, RequestOutcome outcome);
  friend void end_unanswered(CompletionSlot& slot);

 private:
  CompletionSlot(Mode mode, Callback cb) : mode_(mode), callback_(std::move(cb)) {}
  Mode mode_ = Mode::Spent;
  Callback callback_;
};

void fire_once_callback(CompletionSlot& slot, RequestOutcome outcome);
void end_unanswered(CompletionSlot& slot);

}  // namespace runner
