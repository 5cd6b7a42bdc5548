#pragma once
// Answer streams of the automation driver: a fixture answers an HTTP request
// with a complete body, or with a head and a schedule of steps (events or
// bytes, then an end or a failure) that fall due as the clock moves. The
// runner keeps the running streams and serves the due step in every turn.
// A schedule that runs out of steps without an end or failure step ends the
// request's stream with its last step, so no request is left open.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runner/driver/answers.h"
#include "runner/driver/fault_rules.h"
#include "runner/turn/held_work.h"

namespace runner {

inline constexpr std::uint32_t kDefaultResponseLimit = 67108864;

// The request as the stream reads it.
struct StreamRequest {
  Ticket ticket = 0;
  std::string url = {};
  std::optional<std::string> method = {};
  bool other_kind = false;  // not an HTTP read
  bool body_from = false;
  bool body_to = false;
  std::optional<double> max_response_bytes = {};
  std::optional<std::uint32_t> idle_timeout = {};
  bool bytes_as_messages = false;
  bool stream_open = false;
};

struct StreamHead {
  std::uint16_t status = 0;
  HeaderList headers;
};

// What a running stream hands the request.
struct StreamMessages {
  std::vector<std::string> messages;
};
struct StreamEnded {
  std::string text;  // "the event stream ended" / "the byte stream ended"
};
struct StreamComplete {
  StreamHead head;
  std::string body;
  HeaderList trailers;
};
struct StreamFailure {
  std::string text;
  bool time_out = false;
};
using StreamDelivery = std::variant<StreamMessages, StreamEnded, StreamComplete, StreamFailure>;

struct StreamingResponse {
  StreamHead head;
  std::vector<std::string> messages;
  std::optional<std::variant<StreamEnded, StreamComplete, StreamFailure>> finish;
  std::shared_ptr<std::atomic<bool>> started;
};
struct StreamNotHandled {};
struct StreamImmediate {
  StreamHead head;
  std::string body;
};
struct StreamPending {};
using StreamStart = std::variant<StreamNotHandled, StreamFailure, StreamImmediate, StreamPending, StreamingResponse>;

struct AnswerStream {
  StreamRequest request;
  std::shared_ptr<const StreamAnswer> answer;  // its schedule
  std::string prefix;                          // the fixture's URL pattern, for counting its use
  std::optional<std::string> fixture_method;
  std::shared_ptr<std::atomic<bool>> started;
  double base = 0;
  std::size_t next = 0;
  std::optional<std::uint32_t> quiet;
  double last_arrival = 0;
  std::uint32_t limit = kDefaultResponseLimit;
  bool message_way = true;
  std::string bytes;
};

class StreamHost {
 public:
  virtual ~StreamHost() = default;
  virtual bool is_request_live(Ticket ticket) = 0;
  // None: no driver hook installed; else whether it accepts the request.
  virtual std::optional<bool> driver_accepts(const StreamRequest& request) = 0;
  // The time-out, keepalive and stream-open checks: a refusal text or none.
  virtual std::optional<std::string> check_options(const StreamRequest&) { return std::nullopt; }
  virtual void mark_in_flight(Ticket) {}
  virtual TurnResult deliver(Runtime& rt, Ticket ticket, StreamDelivery delivery) = 0;
};

struct AnswerStreams {
  std::vector<AnswerStream> running;
};

StreamStart start_answer_stream(Runtime& rt, AnswerStreams& streams, FaultTable& table, HeldWork& held,
                                HeldWorkHost& held_host, StreamHost& host, const StreamRequest& request);
void push_answer_stream(AnswerStreams& streams, AnswerStream stream);
void prune_answer_streams(AnswerStreams& streams, StreamHost& host);

// The earliest due time of a started stream; none when none is due.
std::optional<double> earliest_stream_due(const AnswerStreams& streams);

enum class StreamPump : std::uint8_t { NothingDue, StepDone };
std::expected<StreamPump, TurnError> pump_answer_streams(Runtime& rt, AnswerStreams& streams, FaultTable& table,
                                                         StreamHost& host, double now, FiredList& fired);

}  // namespace runner
