#include "runner/turn/failed_requests.h"

#include <fmt/format.h>

#include "base/scope.h"

namespace runner {
namespace {

constexpr std::string_view kStoreChangedText = "a watched topic changed or module work wrote the store";

void touch(AdmissionState& admission, FailedRequestHost& host, std::uint32_t r) {
  if (!host.is_member_row(r)) return;
  for (std::uint32_t t : admission.touched)
    if (t == r) return;
  host.checkpoint_resource(r);
  admission.touched.push_back(r);
}

}  // namespace

TurnOutput combine_outputs(const TurnOutput& earlier, const TurnOutput& later) {
  if (earlier.what.empty()) return later;
  if (later.what.empty()) return TurnOutput{later.epoch, earlier.what};
  return TurnOutput{later.epoch, earlier.what + "," + later.what};
}

TurnResult settle_failed_request(Runtime& rt, AdmissionWork& work, AdmissionState& admission,
                                 FailedRequestState& state, FailedRequestHost& host, Ticket handle,
                                 const RequestKey& key, const FailureReport& failure, bool may_reask) {
  std::optional<FailedRecord> record = host.take_in_flight(handle);
  if (key.is_resource()) touch(admission, host, key.index);
  host.forget_request(key);
  host.note_change();
  if (record && record->leading.empty() && record->kind_code == 253 && !record->placeholder_backed &&
      host.driver_holds(*record)) {
    host.keep_failure(*record, failure);
    return admit_requests(rt, work, admission, "a kept failure", {});
  }
  FailedRecord facts = record.value_or(FailedRecord{});
  if (key.is_resource() && record) {
    host.checkpoint_resource(key.index);
    host.or_sticky(key.index, record->sticky);
  }
  std::vector<std::string> arguments;
  if (record)
    arguments = record->second_arguments && !record->fills_placeholders ? *record->second_arguments : record->arguments;
  bool reask = record && may_reask && facts.placeholder_backed && !facts.fills_placeholders &&
               !facts.not_to_be_asked_again && !facts.answer_slot_filled;
  host.retire_answered_slot(key);
  std::string label = host.label(key);
  std::string subject, consequence;
  std::vector<std::uint32_t> asked;
  if (!key.is_resource()) {
    bool stale = false;
    if (key.kind == 2) {
      auto [it, fresh] = state.newest_generation.try_emplace(key.index, key.generation);
      if (!fresh) {
        stale = key.generation < it->second;
        if (!stale) it->second = key.generation;
      }
    }
    if (!stale) state.mutation_failures[key.index] = failure;
    host.update_mutation_waits(key.index, record ? &*record : nullptr);
    consequence = "it is not retried";
    subject = failure.request_name ? fmt::format("request {} ({})", label, *failure.request_name)
                                   : fmt::format("mutation {}", label);
  } else {
    std::uint32_t r = key.index;
    touch(admission, host, r);
    if (facts.placeholder_backed) {
      if (reask)
        host.queue_reask(handle);
      else
        host.settle_placeholders(handle, facts.fills_placeholders ? &failure : nullptr);
    }
    host.checkpoint_resource(r);
    host.set_outcome(r, std::move(arguments), failure);
    host.inspection_changed(r);
    if (facts.mark_on_end) admission.marked.insert(r);
    if (facts.input_changed) {
      host.checkpoint_resource(r);
      state.asked_again_in_flight[r] = true;
    } else if (facts.store_changed) {
      asked.push_back(r);
    }
    consequence = "it keeps its last value";
    subject = failure.request_name ? fmt::format("request {} ({})", label, *failure.request_name)
                                   : fmt::format("resource {}", label);
  }
  log_owned_line(*rt.runner,
                 fmt::format("{} failed and is no longer pending: {}: {}", subject, consequence, failure.message));
  if (facts.store_changed && !facts.input_changed)
    log_owned_line(*rt.runner, fmt::format("{}: asked again, {} while request {} was in flight", label,
                                           kStoreChangedText, handle));
  TurnResult pass = admit_requests(rt, work, admission, "a failed request", std::move(asked));
  std::uint32_t flags = (facts.input_changed ? kInputChangedFlag : 0) | (facts.store_changed ? kStoreChangedFlags : 0) |
                        (facts.mark_on_end ? kMarkOnEndFlag : 0);
  return ask_again_in_flight(rt, work, admission, state, host, key, handle, flags, std::move(pass));
}

TurnResult ask_again_in_flight(Runtime& rt, AdmissionWork& work, AdmissionState& admission,
                               FailedRequestState& state, FailedRequestHost& host, const RequestKey& key,
                               Ticket handle, std::uint32_t flags, TurnResult previous) {
  if (!key.is_resource() || !(flags & kInputChangedFlag)) return previous;
  host.checkpoint_resource(key.index);
  auto mark = state.asked_again_in_flight.find(key.index);
  if (mark == state.asked_again_in_flight.end() || !mark->second) return previous;
  mark->second = false;
  if (!previous) return previous;
  log_owned_line(*rt.runner, fmt::format("{}: asked again, {} while request {} was in flight", host.label(key),
                                         "a with value changed", handle));
  if (flags & kMarkOnEndFlag) admission.marked.insert(key.index);
  TurnResult pass = admit_requests(rt, work, admission, "a kept read", {key.index}, key.index,
                                   (flags & kStoreChangedFlags) != 0);
  if (pass) {
    if (!*pass) return previous;
    if (!*previous) return pass;
    return std::optional<TurnOutput>{combine_outputs(**previous, **pass)};
  }
  if (rt.runner->turn.poisoned) return pass;
  return previous;
}

TurnResult settle_failed_request_under_provenance(Runtime& rt, AdmissionWork& work, AdmissionState& admission,
                                                  FailedRequestState& state, FailedRequestHost& host,
                                                  Ticket handle, const RequestKey& key,
                                                  const FailureReport& failure, const std::function<void()>& sweep) {
  auto found = state.provenance.find(handle);
  Provenance saved = std::exchange(state.current, found == state.provenance.end() ? Provenance{} : found->second);
  base::ScopeExit restore([&] { state.current = std::move(saved); });
  TurnResult r = settle_failed_request(rt, work, admission, state, host, handle, key, failure, false);
  if (!rt.runner->turn.poisoned && sweep) sweep();
  return r;
}

}  // namespace runner
