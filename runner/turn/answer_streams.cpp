#include "runner/turn/answer_streams.h"

#include <algorithm>
#include <compare>

#include <fmt/format.h>

#include "runner/vm/json_text.h"

namespace runner {
namespace {

using Mode = StreamAnswer::Mode;

constexpr std::string_view kExceedsLimit = "answer stream exceeds the request's maxResponseBytes";
constexpr std::string_view kMessageTooLong = "stream message exceeds limit";

bool http_scheme(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scheme == "http" || scheme == "https";
}

bool is_head(const std::optional<std::string>& method) {
  if (!method || method->size() != 4) return false;
  std::string m = *method;
  for (char& c : m) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return m == "HEAD";
}

std::string_view ended_text(Mode mode) { return mode == Mode::Events ? "the event stream ended" : "the byte stream ended"; }

// One stream message: an event's fields, or a chunk of bytes.
std::string message_of(const StreamStep& step) {
  std::string out;
  if (const auto* e = std::get_if<StreamStep::Event>(&step.kind)) {
    out = R"({"data":)";
    push_json_string(e->data, out);
    if (e->name) {
      out += R"(,"event":)";
      push_json_string(*e->name, out);
    }
    if (e->id) {
      out += R"(,"id":)";
      push_json_string(*e->id, out);
    }
    out += '}';
  } else if (const auto* b = std::get_if<StreamStep::Bytes>(&step.kind)) {
    out = R"({"bytes":)";
    push_json_string(b->base64, out);
    out += '}';
  }
  return out;
}

std::size_t data_size(const StreamStep& step) {
  if (const auto* e = std::get_if<StreamStep::Event>(&step.kind)) return e->data.size();
  if (const auto* b = std::get_if<StreamStep::Bytes>(&step.kind)) return b->payload.size();
  return 0;
}

const StreamAnswer::Streaming& schedule_of(const AnswerStream& s) {
  return std::get<StreamAnswer::Streaming>(s.answer->answer);
}

std::optional<double> due_of(const AnswerStream& s) {
  if (!s.started || !s.started->load(std::memory_order_acquire)) return std::nullopt;
  const auto& steps = schedule_of(s).steps;
  std::optional<double> quiet_due;
  if (s.quiet) quiet_due = s.last_arrival + *s.quiet;
  if (s.next < steps.size()) {
    double step_due = s.base + steps[s.next].after_ms;
    return quiet_due ? std::min(step_due, *quiet_due) : step_due;
  }
  return quiet_due;
}

void count_use(FaultTable& table, const AnswerStream& s, bool failed) {
  count_stream_hit(table, s.prefix, s.fixture_method ? std::optional<std::string_view>(*s.fixture_method) : std::nullopt,
                   failed);
}

}  // namespace

std::optional<double> earliest_stream_due(const AnswerStreams& streams) {
  std::optional<double> best;
  for (const AnswerStream& s : streams.running)
    if (auto due = due_of(s); due && (!best || std::strong_order(*due, *best) < 0)) best = due;
  return best;
}

void push_answer_stream(AnswerStreams& streams, AnswerStream stream) {
  std::erase_if(streams.running, [&](const AnswerStream& s) { return s.request.ticket == stream.request.ticket; });
  if (stream.next < schedule_of(stream).steps.size() || stream.quiet) streams.running.push_back(std::move(stream));
}

void prune_answer_streams(AnswerStreams& streams, StreamHost& host) {
  std::erase_if(streams.running, [&](const AnswerStream& s) { return !host.is_request_live(s.request.ticket); });
}

StreamStart start_answer_stream(Runtime& rt, AnswerStreams& streams, FaultTable& table, HeldWork& held,
                                HeldWorkHost& held_host, StreamHost& host, const StreamRequest& request) {
  if (!http_scheme(request.url) || request.other_kind) return StreamNotHandled{};
  auto accepted = host.driver_accepts(request);
  if (!accepted || !*accepted) return StreamNotHandled{};
  std::optional<FaultRule> fixture;
  {
    std::lock_guard lock(table.rules->lock);
    FaultRule* best =
        best_fault_rule(table.rules->rules, RuleFamily::Stream, request.url, request.method.value_or("GET"), true);
    if (best && best->stream) fixture = *best;
  }
  if (!fixture) return StreamNotHandled{};
  if (request.body_from) return StreamFailure{"answer stream does not support loramBodyFrom"};
  if (request.body_to) return StreamFailure{"answer stream does not support loramBodyTo"};
  if (request.max_response_bytes &&
      !(*request.max_response_bytes >= 1 && *request.max_response_bytes <= kDefaultResponseLimit))
    return StreamFailure{"independent HTTP response limit must be 1..=64 MiB"};
  if (auto refusal = host.check_options(request)) return StreamFailure{*refusal};
  auto limit = request.max_response_bytes ? static_cast<std::uint32_t>(*request.max_response_bytes) : kDefaultResponseLimit;
  const StreamAnswer& answer = *fixture->stream;
  double clock = rt.runner->turn.clock;
  if (const auto* buffered = std::get_if<StreamAnswer::Buffered>(&answer.answer)) {
    std::string body = is_head(request.method) ? std::string() : buffered->body;
    if (body.size() > limit) return StreamFailure{std::string(kExceedsLimit)};
    if (buffered->after_ms > 0) {
      queue_stream_fixture_reply(held, held_host, request.ticket, buffered->after_ms,
                                 StreamUse{fixture->prefix, fixture->method, request.url}, clock);
      return StreamPending{};
    }
    return StreamImmediate{{buffered->status, buffered->headers}, std::move(body)};
  }
  const auto& schedule = std::get<StreamAnswer::Streaming>(answer.answer);
  StreamHead head{schedule.status, schedule.headers};
  if (is_head(request.method)) return StreamImmediate{head, {}};
  StreamingResponse response;
  response.head = head;
  response.started = std::make_shared<std::atomic<bool>>(false);
  bool message_way = schedule.mode == Mode::Events || request.bytes_as_messages;
  if (message_way && request.stream_open) {
    std::string open = R"({"event":"open","status":)" + std::to_string(head.status) + R"(,"headers":[)";
    for (std::size_t i = 0; i < head.headers.size(); ++i) {
      if (i) open += ',';
      open += '[';
      push_json_string(head.headers[i].first, open);
      open += ',';
      push_json_string(head.headers[i].second, open);
      open += ']';
    }
    response.messages.push_back(open + "]}");
  }
  std::string bytes;
  std::size_t next = 0;
  for (; next < schedule.steps.size() && schedule.steps[next].after_ms == 0 && !response.finish; ++next) {
    const StreamStep& step = schedule.steps[next];
    if (std::holds_alternative<StreamStep::End>(step.kind)) {
      if (message_way)
        response.finish = StreamEnded{std::string(ended_text(schedule.mode))};
      else
        response.finish = StreamComplete{head, std::move(bytes), {}};
    } else if (const auto* fail = std::get_if<StreamStep::Fail>(&step.kind)) {
      response.finish = StreamFailure{fail->message};
    } else if (message_way) {
      if (data_size(step) > limit)
        response.finish = StreamFailure{std::string(kMessageTooLong)};
      else
        response.messages.push_back(message_of(step));
    } else {
      bytes += std::get<StreamStep::Bytes>(step.kind).payload;
      if (bytes.size() > limit) response.finish = StreamFailure{std::string(kExceedsLimit)};
    }
  }
  // A schedule whose steps all came at once without an end still ends.
  if (!response.finish && next == schedule.steps.size() && !request.idle_timeout) {
    if (message_way)
      response.finish = StreamEnded{std::string(ended_text(schedule.mode))};
    else
      response.finish = StreamComplete{head, std::move(bytes), {}};
  }
  host.mark_in_flight(request.ticket);
  if (!response.finish) {
    AnswerStream s;
    s.request = request;
    s.answer = fixture->stream;
    s.prefix = fixture->prefix;
    s.fixture_method = fixture->method;
    s.started = response.started;
    s.base = s.last_arrival = clock;
    s.next = next;
    s.quiet = request.idle_timeout;
    s.limit = limit;
    s.message_way = message_way;
    s.bytes = std::move(bytes);
    push_answer_stream(streams, std::move(s));
  }
  return response;
}

std::expected<StreamPump, TurnError> pump_answer_streams(Runtime& rt, AnswerStreams& streams, FaultTable& table,
                                                         StreamHost& host, double now, FiredList& fired) {
  prune_answer_streams(streams, host);
  auto chosen = streams.running.end();
  double chosen_due = 0;
  for (auto it = streams.running.begin(); it != streams.running.end(); ++it) {
    auto due = due_of(*it);
    if (!due || std::strong_order(*due, now) > 0) continue;
    if (chosen == streams.running.end() || std::strong_order(*due, chosen_due) < 0) {
      chosen = it;
      chosen_due = *due;
    }
  }
  if (chosen == streams.running.end()) return StreamPump::NothingDue;
  AnswerStream& s = *chosen;
  const auto& schedule = schedule_of(s);
  const Ticket ticket = s.request.ticket;
  std::optional<StreamDelivery> delivery;
  bool remove = false;
  bool left = s.next < schedule.steps.size();
  if (s.quiet && (!left || s.last_arrival + *s.quiet <= s.base + schedule.steps[s.next].after_ms) &&
      s.last_arrival + *s.quiet <= now) {
    count_use(table, s, true);
    delivery = StreamFailure{fmt::format("nothing arrived for {} ms", *s.quiet), true};
    remove = true;
  } else {
    const StreamStep& step = schedule.steps[s.next];
    if (std::holds_alternative<StreamStep::End>(step.kind)) {
      if (s.message_way)
        delivery = StreamEnded{std::string(ended_text(schedule.mode))};
      else
        delivery = StreamComplete{{schedule.status, schedule.headers}, std::move(s.bytes), {}};
      remove = true;
    } else if (const auto* fail = std::get_if<StreamStep::Fail>(&step.kind)) {
      count_use(table, s, true);
      delivery = StreamFailure{fail->message};
      remove = true;
    } else {
      const std::uint32_t at = step.after_ms;
      std::size_t i = s.next;
      StreamMessages messages;
      for (; i < schedule.steps.size() && schedule.steps[i].after_ms == at; ++i) {
        const StreamStep& st = schedule.steps[i];
        bool data_step = std::holds_alternative<StreamStep::Event>(st.kind) || std::holds_alternative<StreamStep::Bytes>(st.kind);
        if (!data_step) break;
        if (s.message_way) {
          if (data_size(st) > s.limit) {
            delivery = StreamFailure{std::string(kMessageTooLong)};
            remove = true;
            break;
          }
          messages.messages.push_back(message_of(st));
        } else {
          s.bytes += std::get<StreamStep::Bytes>(st.kind).payload;
          if (s.bytes.size() > s.limit) {
            delivery = StreamFailure{std::string(kExceedsLimit)};
            remove = true;
            break;
          }
        }
      }
      if (!remove) {
        if (s.message_way) delivery = std::move(messages);
        s.next = i;
        s.last_arrival = rt.runner->turn.clock;
        if (s.next == schedule.steps.size() && !s.quiet) {
          // The schedule ran out without an end: the stream ends here.
          remove = true;
          if (s.message_way) {
            TurnResult r = host.deliver(rt, ticket, std::move(*delivery));
            if (!r) {
              streams.running.erase(chosen);
              return std::unexpected(r.error());
            }
            if (*r) fired.emplace_back(**r, rt.runner->turn.clock);
            delivery = StreamEnded{std::string(ended_text(schedule.mode))};
          } else {
            delivery = StreamComplete{{schedule.status, schedule.headers}, std::move(s.bytes), {}};
          }
        }
      }
    }
  }
  if (remove) streams.running.erase(chosen);
  if (delivery) {
    TurnResult r = host.deliver(rt, ticket, std::move(*delivery));
    if (!r) return std::unexpected(r.error());
    if (*r) fired.emplace_back(**r, rt.runner->turn.clock);
  }
  return StreamPump::StepDone;
}

}  // namespace runner
