#include "runner/turn/prepared.h"

#include "base/utf.h"
#include "runner/json_text/value_json.h"
#include "runner/vm/json_text.h"

namespace runner {

std::string refuse_preparation(HostSlot& slot, std::string_view text) {
  slot.prepared.reset();
  return json_error_reply(text);
}

std::optional<std::string> adoption_gate(HostSlot& slot, AdoptionHost& host) {
  if (!slot.prepared) return std::nullopt;
  if (slot.prepared->module_generation && !slot.prepared->force && slot.current &&
      host.has_pending_work(*slot.current)) {
    slot.prepared.reset();
    std::string out = R"({"requests":true,"error":)";
    push_json_string(kModuleWaitText, out);
    return out + "}";
  }
  if (slot.prepared->snapshot != host.present_snapshot()) {
    slot.prepared.reset();
    return std::string(kPendingReply);
  }
  return std::nullopt;
}

std::string prepared_status(HostSlot& slot, AdoptionHost& host) {
  if (!slot.prepared) return json_error_reply(kNoPreparedPlan);
  if (auto early = adoption_gate(slot, host)) return *early;
  return std::string(kEmptyOpsReply);
}

void carry_fault_counts(Runner& current, Runner& prepared) {
  if (prepared.requests.faults.rules == current.requests.faults.rules) return;
  {
    FaultRules& shared = *current.requests.faults.rules;
    FaultRules& own = *prepared.requests.faults.rules;
    std::scoped_lock lock(shared.lock, own.lock);
    auto raise = [](std::uint32_t& count, std::uint32_t by) {
      count = by > UINT32_MAX - count ? UINT32_MAX : count + by;
    };
    for (const FaultRule& counted : own.rules)
      for (FaultRule& rule : shared.rules)
        if (rule.rule_id == counted.rule_id) {
          raise(rule.hits, counted.hits);
          raise(rule.failure_hits, counted.failure_hits);
        }
  }
  prepared.requests.faults = current.requests.faults;
}

std::string adopt_prepared(HostSlot& slot, AdoptionHost& host) {
  if (auto early = adoption_gate(slot, host)) return *early;
  if (!slot.prepared) return json_error_reply(kNoPreparedPlan);
  PreparedRuntime prepared = std::move(*slot.prepared);
  slot.prepared.reset();
  Runtime& adopted = *prepared.runtime;
  host.hand_over(slot.current.get(), adopted);
  if (slot.current) carry_fault_counts(*slot.current->runner, *adopted.runner);
  // The replaced runtime's launch store hands its bytes over.
  if (slot.current && slot.launch_store)
    if (auto bytes = slot.launch_store->hand_over_bytes()) {
      adopted.launch.store_bytes = *bytes;
      host.take_store_bytes(adopted, *bytes);
    }
  // The reply mode follows the prepared first reply.
  ReplyThreadState& reply = reply_thread_state();
  reply.binary = prepared.cached_frame.has_value();
  if (prepared.cached_frame) reply.cached_frame = std::move(prepared.cached_frame);
  // The replaced runtime's pending records: its listener may take them
  // over; otherwise it hears of each before they go.
  if (slot.current) {
    Runtime& current = *slot.current;
    if (prepared.snapshot && current.pending_listener && !current.pending_listener->take_over(current.pending_records))
      for (const std::string& item : current.pending_records) current.pending_listener->dropped(item);
    current.pending_records.clear();
  }
  std::vector<std::string> closing;
  if (slot.current) closing = host.closing_ops(*slot.current);
  install_runtime(slot, std::move(prepared.runtime));
  return join_reply_ops(prepared.first_reply, closing);
}

std::expected<ModuleParts, std::string_view> split_module_generation(std::span<const std::uint8_t> input,
                                                                     std::uint64_t a, std::uint64_t b,
                                                                     std::uint64_t c) {
  if (a > kModulePartLimit || b > kModuleReceiptLimit || c > kModulePartLimit || a + b + c != input.size())
    return std::unexpected(kInvalidModuleLengths);  // each bounded, so the sums cannot overflow
  ModuleParts parts;
  parts.plan = input.subspan(0, a);
  parts.receipt = std::string_view(reinterpret_cast<const char*>(input.data()) + a, b);
  parts.module = input.subspan(a + b, c);
  if (!base::is_valid_utf8(parts.receipt)) return std::unexpected(kReceiptNotUtf8);
  return parts;
}

std::string prepare_module(HostSlot& slot, AdoptionHost& host, ModuleHost& modules, std::span<const std::uint8_t> input,
                           const ModuleRequest& request, AutomationStart start) {
  if (request.token != 0) return refuse_preparation(slot, kUnknownComposition);
  slot.prepared.reset();
  if (!request.force && slot.current && host.has_pending_work(*slot.current)) {
    std::string out = R"({"requests":true,"error":)";
    push_json_string(kModuleWaitText, out);
    return out + "}";
  }
  auto parts = split_module_generation(input, request.plan_length, request.receipt_length, request.module_length);
  if (!parts) return json_error_reply(parts.error());
  if (!start.automation && !modules.vouches_for(*parts)) return refuse_preparation(slot, kCandidateNotVouched);
  auto inputs = modules.load(*parts);
  if (!inputs) return refuse_preparation(slot, "module generation: " + inputs.error());
  auto preloaded = modules.preload(*parts);
  if (!preloaded) return refuse_preparation(slot, "candidate preload: " + preloaded.error());
  if (!*preloaded) return std::string(kPendingReply);
  auto built = build_prepared(slot, std::move(*inputs), 1, std::nullopt);
  if (!built) return json_error_reply(built.error());
  slot.prepared->module_generation = true;
  slot.prepared->force = request.force;
  return slot.prepared->first_reply;
}

}  // namespace runner
