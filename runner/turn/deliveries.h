#pragma once
// Shared runner operations that hand answers in: answers preloaded at
// launch, and a finished piece of host work.

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "runner/turn/runtime.h"

namespace runner {

// Where preloaded answers come from (the launch store).
class PreloadSource {
 public:
  virtual ~PreloadSource() = default;
  virtual bool ready() = 0;
  virtual std::optional<std::string> preloaded_answer(std::string_view key, std::uint64_t request) = 0;
  virtual void answer_taken(std::uint64_t request) = 0;
};

// The requests side as the preload delivery uses it.
class PreloadRequests {
 public:
  virtual ~PreloadRequests() = default;
  virtual std::vector<std::uint64_t> pending_requests() = 0;
  virtual bool live(std::uint64_t request) = 0;
  // Delivering may create new pending requests; an error ends the delivery.
  virtual std::optional<std::string> deliver_reply(std::uint64_t request, const std::string& answer) = 0;
};

// Answers the pending requests from the preload source under `key`.
std::optional<std::string> deliver_preloaded_answers(PreloadSource& source, PreloadRequests& requests,
                                                     std::string_view key);

// A finished piece of host work.
struct ReplyCompletion {
  std::vector<std::string> results;
  std::optional<std::string> error;
};
struct CanvasCompletion {
  std::uint64_t canvas = 0;
  std::string draw_data;
};
struct OtherCompletion {
  std::string payload;
};
using HostCompletion = std::variant<ReplyCompletion, CanvasCompletion, OtherCompletion>;

// The cell a completion is shared through; its value is the reply path's
// context.
struct CompletionCell {
  std::mutex mutex;
  std::string context;
};

class CanvasHost {
 public:
  virtual ~CanvasHost() = default;
  // Draws and gives the log lines to write.
  virtual std::vector<std::string> draw(std::uint64_t canvas, const std::string& data, double clock) = 0;
};

class CompletionPaths {
 public:
  virtual ~CompletionPaths() = default;
  virtual CanvasHost* canvas_host() = 0;
  virtual void refresh_capture_state() = 0;
  virtual std::optional<std::string> reply_path(const std::string& context, const OtherCompletion& c) = 0;
};

struct CompletionError {
  enum class Kind : std::uint8_t { CanvasDraw, Reply };
  Kind kind = Kind::Reply;
  std::string message;
};

// The last result of a reply batch (none when empty), or nothing.
std::expected<std::optional<std::string>, CompletionError> deliver_host_completion(
    Runtime& rt, CompletionPaths& paths, std::shared_ptr<CompletionCell> cell, HostCompletion completion);

}  // namespace runner
