#include "runner/turn/pump.h"

#include <algorithm>

namespace runner {

bool has_pending_completion(const AbortState& aborts, PumpQueues& queues, PumpSources& sources,
                            bool include_deadlines) {
  if (!aborts.aborted.empty()) return true;
  auto live = [&](const ArrivedReply& r) { return sources.is_request_live(r.handle); };
  if (std::any_of(queues.arrived.begin(), queues.arrived.end(), live)) return true;
  if (std::any_of(queues.late.begin(), queues.late.end(), live)) return true;
  if (include_deadlines ? !queues.deadlines.empty()
                        : std::any_of(queues.deadlines.begin(), queues.deadlines.end(),
                                      [](const DeadlineEntry& d) { return !d.done; }))
    return true;
  if (sources.host_has_completion()) return true;
  return sources.has_answer(include_deadlines);
}

std::optional<Completion> next_completion(AbortState& aborts, PumpQueues& queues, PumpSources& sources,
                                          bool include_deadlines) {
  // 1. Arrived replies, the dead ones dropped.
  std::erase_if(queues.arrived, [&](const ArrivedReply& r) { return !sources.is_request_live(r.handle); });
  if (!queues.arrived.empty()) {
    ArrivedReply r = std::move(queues.arrived.front());
    queues.arrived.pop_front();
    return Completion{r.handle, std::move(r.record)};
  }
  // 2. Late replies.
  while (!queues.late.empty()) {
    ArrivedReply r = std::move(queues.late.front());
    queues.late.pop_front();
    if (sources.is_request_live(r.handle)) return Completion{r.handle, std::move(r.record)};
  }
  // 3. Aborts, handed back as failures.
  while (!aborts.aborted.empty()) {
    std::uint64_t h = aborts.aborted.front();
    aborts.aborted.erase(aborts.aborted.begin());
    sources.release_waiting_records(h);
    auto reason = aborts.reasons.find(h);
    if (!sources.is_request_live(h)) {
      if (reason != aborts.reasons.end()) aborts.reasons.erase(reason);
      continue;
    }
    CompletionFailure f{std::string(kAbortedFetchText), 3};
    if (reason != aborts.reasons.end()) {
      f = {std::move(reason->second), 1};
      aborts.reasons.erase(reason);
    }
    return Completion{h, std::move(f)};
  }
  // 4. Deadlines.
  auto d = include_deadlines ? queues.deadlines.begin()
                             : std::find_if(queues.deadlines.begin(), queues.deadlines.end(),
                                            [](const DeadlineEntry& e) { return !e.done; });
  if (d != queues.deadlines.end()) {
    Completion c{d->handle, CompletionFailure{std::move(d->text), 1}};
    queues.deadlines.erase(d);
    return c;
  }
  // 5. The host's completions.
  if (auto h = sources.take_host_completion()) return Completion{h->first, CompletionFailure{std::move(h->second), 1}};
  // 6. Answers held by the current wait or a pending slot.
  if (auto a = sources.take_answer(include_deadlines)) return Completion{a->first, std::move(a->second)};
  return std::nullopt;
}

}  // namespace runner
