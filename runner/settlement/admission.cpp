#include "runner/settlement/admission.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/fault.h"
#include "plan/plan.h"
#include "runner/resources/resource_table.h"
#include "runner/settlement/settle.h"

namespace runner {

namespace {

bool is_instance_row(const ResourceRow& r) { return r.list_entry.has_value() || r.family_member.has_value(); }

bool has_store_marks(const ResourceRow& r) {
  return r.store_read_mark || r.first_placeholder_mark || r.second_placeholder_mark || r.store_keys_known ||
         r.store_reads.state() != StoreReadSet::State::Nothing;
}

void finish(SettleCall& call, std::uint32_t position) {
  call.work.finished[position] = 1;
  call.sweep.progress = true;
}

Admission postpone(SettleCall& call) {
  call.sweep.nothing_postponed = false;
  return Admission::Postponed;
}

// Takes the row out of the waiting rows and finishes it, its fields as
// they are.
Admission skip(AdmissionContext& ctx, SettleCall& call, std::uint32_t position, std::uint32_t row) {
  std::erase(ctx.waiting_rows, row);
  finish(call, position);
  return Admission::Finished;
}

// A row dropped from its family: every store mark cleared, each after a
// checkpoint.
Admission drop(AdmissionContext& ctx, SettleCall& call, std::uint32_t position, std::uint32_t row) {
  std::erase(ctx.waiting_rows, row);
  call.work.records[position].reset();
  ctx.rows.checkpoint_resource(row);
  ctx.rows.row_for_change(row).store_read_mark = false;
  ctx.rows.checkpoint_resource(row);
  ctx.rows.row_for_change(row).first_placeholder_mark = false;
  ctx.rows.checkpoint_resource(row);
  ctx.rows.row_for_change(row).second_placeholder_mark = false;
  ctx.rows.checkpoint_resource(row);
  ctx.rows.row_for_change(row).store_reads = StoreReadSet{};
  ctx.rows.checkpoint_resource(row);
  ctx.rows.row_for_change(row).store_keys_known = false;
  finish(call, position);
  return Admission::Finished;
}

// A plan row that no longer takes part.
Admission leave(AdmissionContext& ctx, SettleCall& call, std::uint32_t position, std::uint32_t row) {
  std::erase(ctx.waiting_rows, row);
  if (row >= ctx.plan.resources.size())
    base::internal_fault(fmt::format("leaving row {} has no plan row of {}", row, ctx.plan.resources.size()));
  if (ctx.plan.resources[row].owner) {
    call.work.records[position].reset();
    if (row < ctx.rows.size() && has_store_marks(ctx.rows.row(row))) {
      ctx.rows.checkpoint_resource(row);
      ResourceRow& r = ctx.rows.row_for_change(row);
      r.store_read_mark = false;
      r.first_placeholder_mark = false;
      r.second_placeholder_mark = false;
      r.store_keys_known = false;
      r.store_reads = StoreReadSet{};
    }
  }
  finish(call, position);
  call.work.not_current[position] = 0;
  return Admission::Finished;
}

Admission family_lookup(AdmissionContext& ctx, SettleCall& call, std::uint32_t position, std::uint32_t row) {
  const ResourceRow& r = ctx.rows.row(row);
  auto entry = call.pass_state.families.find(r.family_key);
  if (r.dropped) return drop(ctx, call, position, row);
  if (entry == call.pass_state.families.end()) return postpone(call);
  if (const auto* listed = std::get_if<ListedFamily>(&entry->second))
    return listed->rows.contains(row) ? Admission::Admitted : skip(ctx, call, position, row);
  const auto& incremental = std::get<IncrementalFamily>(entry->second);
  if (!incremental.ready) return postpone(call);
  return std::binary_search(incremental.changed.begin(), incremental.changed.end(), row)
             ? Admission::Admitted
             : skip(ctx, call, position, row);
}

}  // namespace

Admission admit_member(AdmissionContext& ctx, SettleCall& call, std::uint32_t position, std::uint32_t row) {
  if (position >= call.work.rows.size())
    base::internal_fault(fmt::format("member position {} of {}", position, call.work.rows.size()));
  if (call.work.finished[position]) return Admission::Skipped;
  bool present = row < ctx.rows.size();
  if (!present || !is_instance_row(ctx.rows.row(row))) {
    if (row < ctx.plan.resources.size()) {
      const plan::ResourceRow& declared = ctx.plan.resources[row];
      if (declared.owner || (declared.late && !ctx.late_resources)) return leave(ctx, call, position, row);
    }
    if (!present || !ctx.rows.row(row).inline_plan_row) return Admission::Admitted;
    return family_lookup(ctx, call, position, row);
  }
  if (ctx.rows.row(row).release) std::erase(ctx.waiting_rows, row);
  if (!ctx.rows.row(row).inline_plan_row) return Admission::Admitted;
  return family_lookup(ctx, call, position, row);
}

}  // namespace runner
