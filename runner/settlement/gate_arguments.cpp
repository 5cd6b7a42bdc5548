#include "runner/settlement/gate_arguments.h"

#include <algorithm>
#include <set>
#include <string>

#include <fmt/format.h>

#include "base/fault.h"
#include "plan/plan.h"
#include "runner/resources/resource_table.h"

namespace runner {

namespace {

void append_once(std::vector<std::uint32_t>& list, std::uint32_t row) {
  if (std::find(list.begin(), list.end(), row) == list.end()) list.push_back(row);
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t row) {
  return std::find(list.begin(), list.end(), row) != list.end();
}

const plan::CodeRange& expression(const plan::Plan& plan, std::uint32_t index) {
  if (index >= plan.args.size()) base::internal_fault(fmt::format("expression {} of {}", index, plan.args.size()));
  return plan.args[index].expr;
}

// The plan row a resource row follows.
std::uint32_t followed_row(const ResourceRow* r, std::uint32_t row) {
  if (r && r->list_entry) return r->list_entry->template_row;
  if (r && r->family_member) return r->family_member->family_row;
  return row;
}

bool source_is_fetched(const plan::Plan& plan, std::string_view source) {
  return std::any_of(plan.fetches.begin(), plan.fetches.end(), [&](const plan::FetchRow& f) {
    return f.source < plan.sources.size() && plan::expect_plan_string(plan, plan.sources[f.source].name) == source;
  });
}

// Walks what the member reads; answers false at the first resource that is
// not ready.
bool reads_ready(GateServices& services, std::vector<PlanRead> stack) {
  std::set<std::uint32_t> visited;
  while (!stack.empty()) {
    PlanRead read = stack.back();
    stack.pop_back();
    if (read.kind == PlanRead::Kind::Derive) {
      if (!visited.insert(read.index).second) continue;
      auto more = services.derive_reads(read.index);
      stack.insert(stack.end(), more.begin(), more.end());
    } else if (read.kind == PlanRead::Kind::Resource && services.resource_not_ready(read.index)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::expected<GateOutcome, RunnerError> gate_and_arguments(const plan::Plan& plan, ResourceTable& rows,
                                                           SettleCall& call, GateServices& services,
                                                           std::uint32_t position, std::uint32_t row,
                                                           MemberFacts& facts) {
  SettlementWork& work = call.work;
  const ResourceRow* r = row < rows.size() ? &rows.row(row) : nullptr;
  bool instance = r && (r->list_entry || r->family_member);
  bool has_inline = r && r->inline_plan_row;

  // The plan row.
  facts = MemberFacts{};
  facts.plan_row = followed_row(r, row);
  if (has_inline) {
    facts.declaration = *r->inline_plan_row;
  } else {
    if (facts.plan_row >= plan.resources.size())
      base::internal_fault(fmt::format("resource row {} follows plan row {} of {}", row, facts.plan_row,
                                       plan.resources.size()));
    facts.declaration = plan.resources[facts.plan_row];
  }
  const plan::ResourceRow& declared = facts.declaration;
  if (declared.each.count != 0) return GateOutcome::Family;
  std::string name(plan::expect_plan_string(plan, declared.name));

  // The upstream resource must be settled first.
  if (declared.placeholder) {
    std::uint32_t u = *declared.placeholder;
    if (u >= work.static_count)
      base::internal_fault(fmt::format("upstream {} of {} declared resources", u, work.static_count));
    if (!work.finished[u]) {
      call.sweep.nothing_postponed = false;
      return GateOutcome::Postponed;
    }
    if (work.changed[u] && work.shared[u]) facts.upstream = work.shared[u]->value;
  }

  // The source.
  std::string_view source = plan::expect_plan_string(plan, declared.source);
  bool ready = services.data_source_ready();
  bool held = services.data_source_held();
  facts.source_open = (ready && !held) || source_is_fetched(plan, source);
  facts.check_reads = facts.source_open && (held || !ready);

  // What an instance row carries.
  std::optional<std::vector<plan::Value>> instance_arguments;
  bool active = true;
  bool renewal = call.full;
  if (instance) {
    if (r->family_member) {
      instance_arguments = r->family_member->arguments;
      active = r->family_member->gate_open;
    } else {
      instance_arguments = std::vector<plan::Value>{r->list_entry->item};
    }
    renewal = r->refresh_due;
  }
  bool in_listed_family = false;
  if (has_inline) {
    auto entry = call.pass_state.families.find(r->family_key);
    in_listed_family =
        entry != call.pass_state.families.end() && std::holds_alternative<ListedFamily>(entry->second);
  }

  // The gate: instance rows follow their active flag.
  std::optional<std::vector<PlanRead>> gate_reads;
  if (instance || declared.gate.count == 0) {
    if (!active) return GateOutcome::GateClosed;
  } else {
    bool recording = in_listed_family && services.family_record_nonempty(r->family_key, std::nullopt).value_or(false);
    auto gate = services.evaluate(expression(plan, declared.gate.first), recording, has_inline ? &declared : nullptr);
    if (!gate) {
      if (gate.error().kind == kPendingFault) {
        call.sweep.nothing_postponed = false;
        return GateOutcome::Postponed;
      }
      return std::unexpected(evaluation_failed(fmt::format("resource {} gate", name), gate.error(),
                                               services.route_refusal()));
    }
    if (recording) gate_reads = std::move(gate->reads);
    if (!(gate->value.is_bool() && gate->value.as_bool())) return GateOutcome::GateClosed;
  }

  // Asked again by the member record.
  std::optional<MemberRecord>& record = work.records[position];
  bool requested = record && record->ask_again;
  if (requested) append_once(call.asked_again, row);

  // A kept argument list, when still valid.
  std::optional<std::vector<plan::Value>> kept;
  if (services.settled() && !has_inline && !instance && !requested &&
      services.argument_inputs_changed(facts.plan_row) == DeriveInputs::Unchanged) {
    kept = services.kept_arguments(row);
    if (kept && kept->size() != declared.args.count) kept.reset();
  }

  // Evaluating the arguments.
  std::vector<plan::Value> evaluated;
  std::vector<PlanRead> recorded;
  std::vector<std::optional<std::vector<PlanRead>>> argument_reads;  // per argument, when recorded
  bool store_read = false;
  bool collect = facts.check_reads || in_listed_family;
  if (!kept && !instance_arguments) {
    for (std::uint32_t k = 0; k < declared.args.count; ++k) {
      bool recording = facts.check_reads;
      if (in_listed_family) {
        auto nonempty = services.family_record_nonempty(r->family_key, k);
        if (!nonempty) base::internal_fault("dirty member active in work");
        recording = *nonempty;
      }
      auto value = services.evaluate(expression(plan, declared.args.first + k), recording, has_inline ? &declared : nullptr);
      if (!value) {
        if (value.error().kind == kPendingFault) {
          call.sweep.nothing_postponed = false;
          return GateOutcome::Postponed;
        }
        return std::unexpected(evaluation_failed(fmt::format("resource {} argument {}", name, k + 1), value.error(),
                                                 services.route_refusal()));
      }
      if (collect && recording) recorded.insert(recorded.end(), value->reads.begin(), value->reads.end());
      argument_reads.push_back(recording ? std::optional(value->reads) : std::nullopt);
      store_read = store_read || value->store_read;
      evaluated.push_back(std::move(value->value));
    }
  }

  // What the member read joins its family's records.
  if (in_listed_family) {
    auto& entry = std::get<ListedFamily>(call.pass_state.families.at(r->family_key));
    if (gate_reads) merge_reads(entry.gate_reads, *gate_reads);
    for (std::size_t k = 0; k < argument_reads.size() && k < entry.argument_reads.size(); ++k)
      if (argument_reads[k]) merge_reads(entry.argument_reads[k], *argument_reads[k]);
  }

  // Choosing the list.
  if (instance_arguments) {
    facts.arguments = std::move(*instance_arguments);
    facts.from_instance = true;
  } else if (kept) {
    facts.arguments = std::move(*kept);
    facts.kept_list = true;
  } else {
    facts.arguments = std::move(evaluated);
  }
  work.arguments[position] = facts.arguments;

  // The member record.
  bool renews = renewal && record && record->renew;
  if (!record || renews) {
    std::optional<MemberRecord> built;
    if (!renews) {
      built = services.build_member_record(row, facts.arguments, call.asked_again);
    } else {
      std::vector<std::uint32_t> fresh;
      built = services.build_member_record(row, facts.arguments, fresh);
      std::erase(call.asked_again, row);
      for (std::uint32_t f : fresh) append_once(call.asked_again, f);
    }
    if (built) record = std::move(built);
    if (!record) record = services.default_member_record(row);
  }
  if (r && r->first_placeholder_mark) {
    work.asked_for_placeholder[position] = 1;
    work.answered[position] = 1;
  }

  // The store-read mark.
  if (store_read && row < rows.size() && !rows.row(row).store_read_mark) {
    rows.checkpoint_resource(row);
    rows.row_for_change(row).store_read_mark = true;
  }

  // Whether what the member reads is ready.
  if (facts.check_reads) {
    std::vector<PlanRead> stack = recorded;
    auto own = services.resource_reads(facts.plan_row);
    stack.insert(stack.end(), own.begin(), own.end());
    if (has_inline) {
      auto family = services.resource_reads(r->family_key);
      stack.insert(stack.end(), family.begin(), family.end());
    }
    if (!reads_ready(services, std::move(stack))) facts.source_open = false;
  }

  // Asked flags.
  bool is_trigger = call.trigger && *call.trigger == row;
  if (contains(call.asked_again, row)) {
    facts.asked_again_listed = true;
    facts.asked = !is_trigger;
  } else {
    facts.asked = !is_trigger && contains(call.asked_at_entry, row);
  }
  return GateOutcome::Ready;
}

}  // namespace runner
