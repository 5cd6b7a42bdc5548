#pragma once
// Short routines of the turn: dropping the child-process operations a send
// batch may not carry before it goes out, flushing a socket handler's sends,
// running a timer's task at a time, and installing the share
// acknowledgement sink.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/turn/runtime.h"

namespace runner {

struct BatchOperation {
  std::string kind;  // "child.write", "child.end", "child.kill", or another kind
  std::string label;
  std::uint64_t handle = 0;
  std::string bytes;
};

struct SendBatch {
  enum class Kind : std::uint8_t { Send, Mapper, Answer };
  Kind kind = Kind::Send;
  std::string name;
  std::vector<BatchOperation> operations;
};
std::string_view batch_kind_word(SendBatch::Kind kind);

// Where a batch goes and who judges its child-process operations.
class BatchSink {
 public:
  virtual ~BatchSink() = default;
  // A refusal text when the operation may not go under the current provenance.
  virtual std::optional<std::string> check_child_operation(std::string_view kind) = 0;
  virtual void queue_batch(SendBatch batch) = 0;
  virtual void person_required() = 0;
};

void drop_refused_batch_ops(Runtime& rt, BatchSink& sink, SendBatch batch);

// A send a socket handler made during its turn.
struct MapperSend {
  std::uint64_t socket = 0;
  std::string payload;
};

// The request record as the flush reads it.
struct MapperRequest {
  bool answered = false;
  std::uint8_t kind_code = 0;
  bool socket_open = false;
  std::uint64_t socket = 0;
  std::uint64_t handle = 0;
  std::string label;
};

inline constexpr std::string_view kForeignSocketText = "a mapper sends only on its own socket";
inline constexpr std::string_view kSocketNotOpenText = "InvalidStateError: the socket is not open";

// Nothing, or a refusal text (the sends then stay pending).
std::optional<std::string> flush_mapper_sends(Runtime& rt, BatchSink& sink, std::vector<MapperSend>& pending,
                                              const MapperRequest& request);

// The timer facts `run_timer_at` logs.
struct TimerFacts {
  std::uint32_t instance = 0;
  std::uint8_t kind = 0;
  double nominal = 0;
  double cutoff = 0;
};
TurnResult run_timer_at(Runtime& rt, const OwnedTimer& timer, const TimerFacts& facts, double time);

// Share acknowledgements: queued until the host installs its sink.
struct ShareAcks {
  using Sink = std::function<void(std::uint64_t id, const std::string& bytes)>;
  std::shared_ptr<Sink> sink;
  std::deque<std::pair<std::uint64_t, std::string>> queued;
  void acknowledge(std::uint64_t id, std::string bytes);
};
void install_share_sink(ShareAcks& acks, ShareAcks::Sink sink);

}  // namespace runner
