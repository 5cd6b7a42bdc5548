#include <algorithm>
#include <set>

#include "base/fault.h"
#include "plan/fns.h"
#include "runner/plan_index/plan_index.h"

namespace runner::plan_index {

using plan::Opcode;

namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr std::uint64_t kBit63 = std::uint64_t{1} << 63;

std::uint64_t shift_up(std::uint64_t bits, std::uint32_t j) {
  if (bits == 0 || j == 0) return bits;
  if (j >= 64) return kBit63;
  std::uint64_t out = bits << j;
  if ((bits >> (64 - j)) != 0) out |= kBit63;  // pushed past 63
  return out;
}

std::uint64_t shift_down(std::uint64_t bits) {
  std::uint64_t out = bits >> 1;
  if (bits & kBit63) out |= kBit63 | (kBit63 >> 1);
  return out;
}

std::uint64_t level_bit(std::uint64_t k) {
  return std::uint64_t{1} << std::min<std::uint64_t>(k, 63);
}

plan::Bytes slice_bytes(const plan::Plan& plan, plan::CodeRange slice) {
  plan::Bytes blob = plan.code.bytes();
  base::check(std::uint64_t{slice.start} + slice.length <= blob.size(),
              "code slice inside the plan's code");
  return blob.subspan(slice.start, slice.length);
}

// Merges derive `d`'s record as seen from `context`.
void inline_derive(const plan::Plan& plan, const DepRecord& derived, OptIndex scope,
                   OptIndex context, DepRecord& into) {
  auto opaque_all = [&] {
    DepRecord r = derived;
    r.opaque = true;
    r.item_levels = kAll;
    into.merge(r);
  };
  if (!context) {
    if (scope) return opaque_all();
    into.merge(derived);
    return;
  }
  std::uint32_t j = 0;
  std::uint32_t arm = *context;
  bool reached = false;
  for (std::size_t guard = 0; guard <= plan.arms.size(); ++guard) {
    if (scope && arm == *scope) {
      reached = true;
      break;
    }
    const std::uint32_t region = plan.arms.at(arm).region;
    const OptIndex outer = plan.regions.at(region).arm;
    if (!outer) break;
    arm = *outer;
    ++j;
  }
  if (scope && !reached) return opaque_all();
  DepRecord r = derived;
  r.item_levels = shift_up(r.item_levels, j);
  r.index_levels = shift_up(r.index_levels, j);
  if (j > 0) r.item_fields = 0;
  into.merge(r);
}

}  // namespace

DepRecord code_dependencies(const plan::Plan& plan, const DepCounts& n, plan::CodeRange slice,
                            OptIndex context_arm, const std::vector<DepRecord>& derive_records,
                            std::uint32_t usable_derives, bool param0_readable) {
  DepRecord rec;
  const std::uint64_t S = n.slots, D = n.derives, R = n.resources, M = n.mutations;
  std::vector<plan::CodeRange> work{slice};
  std::set<std::uint64_t> taken;
  while (!work.empty()) {
    plan::CodeRange range = work.back();
    work.pop_back();
    plan::Bytes code = slice_bytes(plan, range);
    CodeCursor cursor{code, 0};
    while (cursor.pos < code.size()) {
      auto ins = decode_instruction(cursor);
      if (!ins) {
        rec.opaque = true;
        rec.reads.trim();
        return rec;
      }
      const std::uint64_t a = ins->a;
      switch (ins->op) {
        case Opcode::LoadSlot:
          rec.reads.set(a);
          if (a >= plan.slots.size() || plan.slots[a].owner) rec.scoped_slot = true;
          break;
        case Opcode::LoadDerive:
          if (a >= D || a >= plan.derives.size() || !plan.derives[a].unsettled) {
            rec.reads.set(S + a);
          } else if (a < usable_derives && a < derive_records.size()) {
            inline_derive(plan, derive_records[a], plan.derives[a].owner, context_arm, rec);
          } else {
            rec.opaque = true;
          }
          break;
        case Opcode::LoadResource:
        case Opcode::PendingResource:
        case Opcode::CurrentResource:
        case Opcode::FailedResource:
        case Opcode::FailureResource: {
          std::uint64_t bit = S + D;
          if (ins->op == Opcode::PendingResource) bit += R;
          if (ins->op == Opcode::CurrentResource) bit += 2 * R;
          if (ins->op == Opcode::FailedResource || ins->op == Opcode::FailureResource) {
            bit += 3 * R + M;
          }
          rec.reads.set(bit + a);
          if (a < plan.resources.size() && plan.resources[a].reader) rec.marked_read = true;
          break;
        }
        case Opcode::PendingMutation:
        case Opcode::FailedMutation:
        case Opcode::FailureMutation:
          // Mutation rows carry no read mark in this plan format.
          rec.reads.set(S + D + 3 * R + a);
          break;
        case Opcode::LoadItem:
        case Opcode::LoadBound:
        case Opcode::LoadIndex: {
          rec.item_levels |= level_bit(a);
          if (ins->op == Opcode::LoadIndex) rec.index_levels |= level_bit(a);
          if (a == 0) {
            CodeCursor peek = cursor;
            auto next = decode_instruction(peek);
            if (next && next->op == Opcode::Field && ins->op != Opcode::LoadIndex) {
              rec.item_fields |= level_bit(next->a);
            } else {
              rec.item_fields = kAll;
            }
          }
          break;
        }
        case Opcode::Call:
          if (a > 70) break;
          if (a == 0) {
            rec.reads.set(S + D + 4 * R + M);
          } else if ((a >= 8 && a <= 13) || a == 59 || a == 63) {
            rec.opaque = true;
          }
          break;
        case Opcode::LoadParam:
          if (!(param0_readable && a == 0)) rec.opaque = true;
          break;
        case Opcode::StoreSlot:
        case Opcode::Command:
        case Opcode::Send:
        case Opcode::Refresh:
          rec.opaque = true;
          break;
        case Opcode::CallFn:
          if (a >= plan.fns.size()) {
            rec.opaque = true;
          } else if (taken.insert(a).second) {
            work.push_back(plan.fns[a].body);
          }
          break;
        default:
          break;
      }
    }
  }
  rec.reads.trim();
  return rec;
}

void lift_dep_record(DepRecord& target, const DepRecord& record, bool outward) {
  if (!outward) {
    target.merge(record);
    return;
  }
  target.reads.merge(record.reads);
  target.scoped_slot |= record.scoped_slot;
  target.marked_read |= record.marked_read;
  target.opaque |= record.opaque;
  target.item_levels |= shift_down(record.item_levels);
  target.index_levels |= shift_down(record.index_levels);
  if (record.item_levels & 2) target.item_fields = kAll;
}

DepList intern_dep_records(const std::vector<DepRecord>& records) {
  DepList out;
  out.table.emplace_back();
  out.index.reserve(records.size());
  for (const DepRecord& r : records) {
    if (r.empty()) {
      out.index.push_back(0);
      continue;
    }
    auto it = std::find(out.table.begin() + 1, out.table.end(), r);
    if (it == out.table.end()) {
      out.table.push_back(r);
      it = out.table.end() - 1;
    }
    out.index.push_back(static_cast<std::uint32_t>(it - out.table.begin()));
  }
  return out;
}

DependencyTables build_dependencies(const plan::Plan& plan, const PlanIndex& index) {
  DependencyTables t;
  t.present = true;
  t.slots = static_cast<std::uint32_t>(plan.slots.size());
  t.derives = static_cast<std::uint32_t>(plan.derives.size());
  t.resources = static_cast<std::uint32_t>(plan.resources.size());
  t.mutations = static_cast<std::uint32_t>(plan.mutations.size());
  const DepCounts counts{t.slots, t.derives, t.resources, t.mutations};
  auto analyse = [&](plan::CodeRange code, OptIndex context, std::uint32_t usable, bool p0) {
    return code_dependencies(plan, counts, code, context, t.derives_records, usable, p0);
  };

  // 1. Derives, each inlining only earlier ones.
  for (std::uint32_t d = 0; d < t.derives; ++d) {
    const plan::DeriveRow& row = plan.derives[d];
    t.derives_records.push_back(analyse(row.body, row.owner, d, false));
  }

  // 2 and 7. Resources: their three argument ranges.
  auto union_of = [&](plan::RowRange args, bool p0) {
    DepRecord r;
    for (std::uint32_t i = args.first; i < args.first + args.count; ++i) {
      r.merge(analyse(plan.args.at(i).expr, std::nullopt, t.derives, p0));
    }
    return r;
  };
  t.resource_arg_records.resize(t.resources);
  for (std::uint32_t r = 0; r < t.resources; ++r) {
    const plan::ResourceRow& row = plan.resources[r];
    std::array<DepRecord, 3> recs;
    const bool keyed = row.each.count != 0;
    for (std::uint32_t i = row.args.first; i < row.args.first + row.args.count; ++i) {
      DepRecord arg = analyse(plan.args.at(i).expr, std::nullopt, t.derives, keyed);
      recs[0].merge(arg);
      if (keyed) t.resource_arg_records[r].push_back(std::move(arg));
    }
    if (row.each.count >= 2) {
      recs[1] = union_of(plan::RowRange{row.each.first, 1}, false);
      recs[1].merge(union_of(plan::RowRange{row.each.first + 1, 1}, true));
    }
    recs[2] = union_of(row.gate, false);
    t.resource_records.push_back(std::move(recs));
  }

  // 3. Bindings, in the context of the arm of the node that owns them.
  const std::size_t node_count = plan.nodes.size();
  std::vector<OptIndex> binding_arm(plan.bindings.size());
  auto own = [&](plan::RowRange range, OptIndex arm) {
    for (std::uint32_t b = range.first; b < range.first + range.count; ++b) {
      base::check(b < binding_arm.size(), "validated row id");
      binding_arm[b] = arm;
    }
  };
  for (std::uint32_t n = 0; n < node_count; ++n) {
    plan::NodeRow row = plan.nodes[n];
    own(row.bindings, row.arm);
  }
  for (const plan::LookRow& l : plan.looks)
    own(l.bindings, plan.nodes[l.node].arm);
  for (const plan::MediaRow& m : plan.media)
    own(m.bindings, plan.nodes[m.node].arm);
  std::vector<DepRecord> binding_records;
  binding_records.reserve(plan.bindings.size());
  for (std::uint32_t b = 0; b < plan.bindings.size(); ++b) {
    binding_records.push_back(analyse(plan.bindings[b].expr, binding_arm[b], t.derives, false));
  }
  t.bindings = intern_dep_records(binding_records);

  // 4. Surface arguments.
  std::vector<OptIndex> arg_arm(plan.surface_args.size());
  for (std::uint32_t n = 0; n < node_count; ++n) {
    plan::NodeRow row = plan.nodes[n];
    if (!row.surface) continue;
    const plan::SurfaceRow& s = plan.surfaces.at(*row.surface);
    for (std::uint32_t a = s.args.first; a < s.args.first + s.args.count; ++a) {
      arg_arm.at(a) = row.arm;
    }
  }
  std::vector<DepRecord> arg_records;
  for (std::uint32_t a = 0; a < plan.surface_args.size(); ++a) {
    arg_records.push_back(analyse(plan.surface_args[a].expr, arg_arm[a], t.derives, false));
  }
  t.surface_args = intern_dep_records(arg_records);

  // 5 and 6. Region expressions; regions keyed by position.
  const std::size_t region_count = plan.regions.size();
  std::vector<DepRecord> value_records, key_records;
  t.keyed_by_position.assign(region_count, 0);
  for (std::uint32_t r = 0; r < region_count; ++r) {
    const plan::RegionRow& row = plan.regions[r];
    OptIndex first_arm;
    if (row.arms.count != 0) first_arm = row.arms.first;
    value_records.push_back(analyse(row.subject, row.arm, t.derives, false));
    key_records.push_back(analyse(row.key, first_arm, t.derives, false));
    if (row.key.length == 0) continue;
    const plan::ForwardedBody fwd = plan::resolve_forwarding_body(plan, slice_bytes(plan, row.key));
    const plan::Bytes code = fwd.code;
    const bool index0 = code.size() == 4 &&
                        code[0] == static_cast<std::uint8_t>(Opcode::LoadIndex) && code[1] == 0 &&
                        code[2] == 0 && code[3] == static_cast<std::uint8_t>(Opcode::Return);
    const bool level =
        fwd.owner == plan::ForwardedBody::Owner::NoneReached ||
        (fwd.owner == plan::ForwardedBody::Owner::Some && first_arm && fwd.owner_row == *first_arm);
    if (index0 && level) t.keyed_by_position[r] = 1;
  }
  t.region_values = intern_dep_records(value_records);
  t.region_keys = intern_dep_records(key_records);

  // 8. Whether anything the view reads depends on the clock.
  const std::uint64_t clock = t.clock_bit();
  auto clocked = [&](const DepRecord& r) { return r.reads.test(clock); };
  t.reads_clock =
      std::any_of(t.bindings.table.begin(), t.bindings.table.end(), clocked) ||
      std::any_of(t.surface_args.table.begin(), t.surface_args.table.end(), clocked) ||
      std::any_of(t.region_values.table.begin(), t.region_values.table.end(), clocked) ||
      std::any_of(t.region_keys.table.begin(), t.region_keys.table.end(), clocked) ||
      std::any_of(t.derives_records.begin(), t.derives_records.end(), clocked);
  for (const auto& recs : t.resource_records) {
    for (const DepRecord& r : recs)
      t.reads_clock |= clocked(r);
  }

  // 9. Sub-tree records, children before parents.
  std::vector<DepRecord> node_records(node_count), contents(region_count), totals(region_count);
  struct Frame {
    SiteKind kind;
    std::uint32_t row;
    std::vector<ChildSite> children;
    std::size_t next = 0;
  };
  auto children_of = [&](SiteKind kind, std::uint32_t row) {
    return kind == SiteKind::Node ? index.node_children(plan, row)
                                  : index.region_children(plan, row);
  };
  std::vector<Frame> stack;
  auto roots = index.roots();
  for (const ChildSite& root : roots) {
    stack.push_back(Frame{root.kind, root.row, children_of(root.kind, root.row)});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next < f.children.size()) {
        const ChildSite c = f.children[f.next++];
        stack.push_back(Frame{c.kind, c.row, children_of(c.kind, c.row)});
        continue;
      }
      if (f.kind == SiteKind::Node) {
        DepRecord r;
        plan::NodeRow row = plan.nodes[f.row];
        for (std::uint32_t b = row.bindings.first; b < row.bindings.first + row.bindings.count;
             ++b) {
          r.merge(t.bindings.of(b));
        }
        if (row.surface) {
          const plan::SurfaceRow& s = plan.surfaces.at(*row.surface);
          for (std::uint32_t a = s.args.first; a < s.args.first + s.args.count; ++a) {
            r.merge(t.surface_args.of(a));
          }
        }
        for (const ChildSite& c : f.children) {
          r.merge(c.kind == SiteKind::Node ? node_records[c.row] : totals[c.row]);
        }
        node_records[f.row] = std::move(r);
      } else {
        DepRecord content;
        for (const ChildSite& c : f.children) {
          content.merge(c.kind == SiteKind::Node ? node_records[c.row] : totals[c.row]);
        }
        DepRecord total = t.region_values.of(f.row);
        lift_dep_record(total, t.region_keys.of(f.row), true);
        lift_dep_record(total, content, true);
        contents[f.row] = std::move(content);
        totals[f.row] = std::move(total);
      }
      stack.pop_back();
    }
  }
  t.nodes = intern_dep_records(node_records);
  t.region_contents = intern_dep_records(contents);
  t.region_totals = intern_dep_records(totals);
  return t;
}

}  // namespace runner::plan_index
