#include "runner/requests/outcome.h"

#include <array>

#include "base/ascii.h"
#include "runner/vm/json_text.h"


namespace runner {
namespace {

constexpr std::array<std::string_view, 6> kFailureKindNames{"Network", "Refused", "Unsupported",
                                                            "Aborted", "Timeout", "NotFound"};
constexpr std::size_t kFailureMessageChars = 200;

// The first `limit` characters of a UTF-8 text, never cutting a character,
// and whether anything was left out.
std::pair<std::string_view, bool> first_chars(std::string_view text, std::size_t limit) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      if (chars == limit) return {text.substr(0, i), true};
      ++chars;
    }
  }
  return {text, false};
}

struct Summary {
  std::string operator()(const StorageOutcome& o) const { return "storage, " + std::to_string(o.bytes.size()) + " bytes"; }
  std::string operator()(const SurfaceOutcome& o) const {
    if (!o.bytes) return "surface restored";
    return "surface captured, " + std::to_string(o.bytes->size()) + " bytes";
  }
  std::string operator()(const ResponseOutcome& o) const {
    return "HTTP " + std::to_string(o.status) + ", " + std::to_string(o.body.size()) + " bytes";
  }
  std::string operator()(const FetchBodyOutcome& o) const {
    if (o.read_bytes) return "body read, " + std::to_string(*o.read_bytes) + " bytes";
    return "HTTP " + std::to_string(o.status) + ", streaming";
  }
  std::string operator()(const MessageOutcome& o) const {
    if (o.open) return "stream open, HTTP " + std::to_string(o.open->status);
    if (o.coalesced == 0) {
      std::uint64_t size = o.is_text ? o.payload.size() : o.byte_size;
      return "message, " + std::to_string(size) + " bytes";
    }
    return "message, " + std::to_string(o.byte_size) + " bytes, " + std::to_string(o.coalesced) + " coalesced";
  }
  std::string operator()(const MessagesOutcome& o) const {
    std::uint64_t total = 0;
    for (const auto& m : o.messages)
      total += m.byte_size;
    return std::to_string(o.messages.size()) + " messages, " + std::to_string(total) + " bytes";
  }
  std::string operator()(const ClosedOutcome& o) const {
    if (o.reason.empty()) return "socket closed (" + std::to_string(o.code) + ")";
    return "socket closed (" + std::to_string(o.code) + ": " + o.reason + ")";
  }
  std::string operator()(const FailedOutcome& o) const {
    std::string line = base::ascii_lower(failure_kind_name(o.kind));
    line += ": ";
    auto [head, cut] = first_chars(o.message, kFailureMessageChars);
    line += head;
    if (cut) line += "\u2026";
    return line;
  }
};

}  // namespace

std::string_view failure_kind_name(RequestFailureKind kind) { return kFailureKindNames.at(static_cast<std::size_t>(kind)); }

std::string outcome_summary(const RequestOutcome& outcome) { return std::visit(Summary{}, outcome); }

RequestOutcome json_error_response(std::string_view message) {
  ResponseOutcome r;
  r.status = 500;
  r.headers.emplace_back("content-type", "application/json");
  r.body = "{\"error\":";
  push_json_string(message, r.body);
  r.body += "}";
  return r;
}

CompletionSlot::CompletionSlot(CompletionSlot&& other) noexcept
    : mode_(std::exchange(other.mode_, Mode::Spent)), callback_(std::move(other.callback_)) {
  other.callback_ = nullptr;
}

CompletionSlot& CompletionSlot::operator=(CompletionSlot&& other) noexcept {
  if (this != &other) {
    end_unanswered(*this);
    mode_ = std::exchange(other.mode_, Mode::Spent);
    callback_ = std::move(other.callback_);
    other.callback_ = nullptr;
  }
  return *this;
}

CompletionSlot::~CompletionSlot() { end_unanswered(*this); }

void fire_once_callback(CompletionSlot& slot, RequestOutcome outcome) {
  CompletionSlot::Mode was = std::exchange(slot.mode_, CompletionSlot::Mode::Spent);
  CompletionSlot::Callback cb = std::move(slot.callback_);
  slot.callback_ = nullptr;
  if (was == CompletionSlot::Mode::Spent || !cb) return;
  cb(std::move(outcome));
}

void end_unanswered(CompletionSlot& slot) {
  if (slot.mode_ == CompletionSlot::Mode::Spent) return;
  fire_once_callback(slot, FailedOutcome{RequestFailureKind::Aborted, std::string(kEndedWithoutReply)});
}

}  // namespace runner
