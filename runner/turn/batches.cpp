#include "runner/turn/batches.h"

#include <fmt/format.h>

namespace runner {

std::string_view batch_kind_word(SendBatch::Kind kind) {
  switch (kind) {
    case SendBatch::Kind::Send: return "send";
    case SendBatch::Kind::Mapper: return "mapper";
    case SendBatch::Kind::Answer: return "answer";
  }
  return "send";
}

namespace {

bool child_operation(std::string_view kind) {
  return kind == "child.write" || kind == "child.end" || kind == "child.kill";
}

}  // namespace

void drop_refused_batch_ops(Runtime& rt, BatchSink& sink, SendBatch batch) {
  std::vector<std::string> refusals;
  std::vector<BatchOperation> kept;
  for (auto& op : batch.operations) {
    if (child_operation(op.kind)) {
      if (auto refusal = sink.check_child_operation(op.kind)) {
        refusals.push_back(std::move(*refusal));
        continue;
      }
    }
    kept.push_back(std::move(op));
  }
  bool person_required = false;
  for (const auto& r : refusals) {
    log_owned_line(*rt.runner, fmt::format("{} {}: {}; dropped, the batch's other operations go",
                                           batch_kind_word(batch.kind), batch.name, r));
    person_required |= r.size() > 14 && r.starts_with("person-required");
  }
  if (person_required) sink.person_required();
  if (kept.empty()) return;
  batch.operations = std::move(kept);
  sink.queue_batch(std::move(batch));
}

std::optional<std::string> flush_mapper_sends(Runtime& rt, BatchSink& sink, std::vector<MapperSend>& pending,
                                              const MapperRequest& request) {
  if (pending.empty()) return std::nullopt;
  if (request.answered)
    return std::string(kForeignSocketText);
  for (const auto& s : pending)
    if (s.socket != request.socket) return std::string(kForeignSocketText);
  if (request.kind_code == 253 || request.kind_code == 254 || !request.socket_open)
    return std::string(kSocketNotOpenText);
  SendBatch batch;
  batch.kind = SendBatch::Kind::Mapper;
  batch.name = request.label;
  for (auto& s : pending) batch.operations.push_back({"send", request.label, request.handle, std::move(s.payload)});
  pending.clear();
  drop_refused_batch_ops(rt, sink, std::move(batch));
  return std::nullopt;
}

TurnResult run_timer_at(Runtime& rt, const OwnedTimer& timer, const TimerFacts& facts, double time) {
  if (rt.clock.source) rt.clock.turn_mark = time;
  TurnResult result = rt.work->run_timer(rt, timer);
  Runner& r = *rt.runner;
  if (r.inspection.measured_nodes > 0)
    r.logs.timed.push_timed_log_line(
        r.turn.clock, fmt::format("timer row={} kind={} nominal_ms={} cutoff_ms={} commit_ms={}", facts.instance,
                                  facts.kind, facts.nominal, facts.cutoff, r.turn.clock));
  rt.clock.turn_mark.reset();
  return result;
}

void ShareAcks::acknowledge(std::uint64_t id, std::string bytes) {
  if (sink)
    (*sink)(id, bytes);
  else
    queued.emplace_back(id, std::move(bytes));
}

void install_share_sink(ShareAcks& acks, ShareAcks::Sink sink) {
  auto next = std::make_shared<ShareAcks::Sink>(std::move(sink));
  while (!acks.queued.empty()) {
    auto [id, bytes] = std::move(acks.queued.front());
    acks.queued.pop_front();
    (*next)(id, bytes);
  }
  acks.sink = std::move(next);
}

}  // namespace runner
