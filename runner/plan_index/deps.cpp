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
      // What changes state (a write, command, send or refresh) is no read:
      // code with effects is opaque.
      if (plan::op_class(ins->op) == plan::OpClass::Effect) {
        rec.opaque = true;
        continue;
      }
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

namespace {

// Builds the dependency tables of a plan, one named step after another:
// derives first (each inlining only earlier ones), then everything that may
// read them, then the clock flag and the sub-tree records.
class DependencyBuilder {
 public:
  DependencyBuilder(const plan::Plan& plan, const PlanIndex& index)
      : plan_(plan), index_(index) {
    t_.present = true;
    t_.slots = static_cast<std::uint32_t>(plan.slots.size());
    t_.derives = static_cast<std::uint32_t>(plan.derives.size());
    t_.resources = static_cast<std::uint32_t>(plan.resources.size());
    t_.mutations = static_cast<std::uint32_t>(plan.mutations.size());
    counts_ = DepCounts{t_.slots, t_.derives, t_.resources, t_.mutations};
  }

  DependencyTables build() && {
    derives();
    resources();
    bindings();
    surface_args();
    regions();
    clock();
    sub_trees();
    return std::move(t_);
  }

 private:
  DepRecord analyse(plan::CodeRange code, OptIndex context, std::uint32_t usable, bool p0) const {
    return code_dependencies(plan_, counts_, code, context, t_.derives_records, usable, p0);
  }

  // Derives, each inlining only earlier ones.
  void derives() {
    for (std::uint32_t d = 0; d < t_.derives; ++d) {
      const plan::DeriveRow& row = plan_.derives[d];
      t_.derives_records.push_back(analyse(row.body, row.owner, d, false));
    }
  }

  DepRecord union_of(plan::RowRange args, bool p0) const {
    DepRecord r;
    for (std::uint32_t i = args.first; i < args.first + args.count; ++i) {
      r.merge(analyse(plan_.args.at(i).expr, std::nullopt, t_.derives, p0));
    }
    return r;
  }

  // Resources: their three argument ranges (arguments, each-key pair, gate).
  void resources() {
    t_.resource_arg_records.resize(t_.resources);
    for (std::uint32_t r = 0; r < t_.resources; ++r) {
      const plan::ResourceRow& row = plan_.resources[r];
      std::array<DepRecord, 3> recs;
      const bool keyed = row.each.count != 0;
      for (std::uint32_t i = row.args.first; i < row.args.first + row.args.count; ++i) {
        DepRecord arg = analyse(plan_.args.at(i).expr, std::nullopt, t_.derives, keyed);
        recs[0].merge(arg);
        if (keyed) t_.resource_arg_records[r].push_back(std::move(arg));
      }
      if (row.each.count >= 2) {
        recs[1] = union_of(plan::RowRange{row.each.first, 1}, false);
        recs[1].merge(union_of(plan::RowRange{row.each.first + 1, 1}, true));
      }
      recs[2] = union_of(row.gate, false);
      t_.resource_records.push_back(std::move(recs));
    }
  }

  // The arm of the node that owns each binding (nodes, looks, media).
  std::vector<OptIndex> binding_arms() const {
    std::vector<OptIndex> arms(plan_.bindings.size());
    auto own = [&](plan::RowRange range, OptIndex arm) {
      for (std::uint32_t b = range.first; b < range.first + range.count; ++b) {
        base::check(b < arms.size(), "validated row id");
        arms[b] = arm;
      }
    };
    for (std::uint32_t n = 0; n < plan_.nodes.size(); ++n) {
      plan::NodeRow row = plan_.nodes[n];
      own(row.bindings, row.arm);
    }
    for (const plan::LookRow& l : plan_.looks)
      own(l.bindings, plan_.nodes[l.node].arm);
    for (const plan::MediaRow& m : plan_.media)
      own(m.bindings, plan_.nodes[m.node].arm);
    return arms;
  }

  // Bindings, in the context of the arm of the node that owns them.
  void bindings() {
    const std::vector<OptIndex> arms = binding_arms();
    std::vector<DepRecord> records;
    records.reserve(plan_.bindings.size());
    for (std::uint32_t b = 0; b < plan_.bindings.size(); ++b) {
      records.push_back(analyse(plan_.bindings[b].expr, arms[b], t_.derives, false));
    }
    t_.bindings = intern_dep_records(records);
  }

  // Surface arguments, in the context of their node's arm.
  void surface_args() {
    std::vector<OptIndex> arms(plan_.surface_args.size());
    for (std::uint32_t n = 0; n < plan_.nodes.size(); ++n) {
      plan::NodeRow row = plan_.nodes[n];
      if (!row.surface) continue;
      const plan::SurfaceRow& s = plan_.surfaces.at(*row.surface);
      for (std::uint32_t a = s.args.first; a < s.args.first + s.args.count; ++a) {
        arms.at(a) = row.arm;
      }
    }
    std::vector<DepRecord> records;
    for (std::uint32_t a = 0; a < plan_.surface_args.size(); ++a) {
      records.push_back(analyse(plan_.surface_args[a].expr, arms[a], t_.derives, false));
    }
    t_.surface_args = intern_dep_records(records);
  }

  // A region's key is its row position when it comes down to `LoadIndex 0`
  // at the level of the region's first arm.
  bool keyed_by_position(const plan::RegionRow& row, OptIndex first_arm) const {
    if (row.key.length == 0) return false;
    const plan::ForwardedBody fwd =
        plan::resolve_forwarding_body(plan_, slice_bytes(plan_, row.key));
    const plan::Bytes code = fwd.code;
    const bool index0 = code.size() == 4 &&
                        code[0] == static_cast<std::uint8_t>(Opcode::LoadIndex) && code[1] == 0 &&
                        code[2] == 0 && code[3] == static_cast<std::uint8_t>(Opcode::Return);
    const bool level =
        fwd.owner == plan::ForwardedBody::Owner::NoneReached ||
        (fwd.owner == plan::ForwardedBody::Owner::Some && first_arm && fwd.owner_row == *first_arm);
    return index0 && level;
  }

  // Region expressions; regions keyed by position.
  void regions() {
    const std::size_t count = plan_.regions.size();
    std::vector<DepRecord> value_records, key_records;
    t_.keyed_by_position.assign(count, 0);
    for (std::uint32_t r = 0; r < count; ++r) {
      const plan::RegionRow& row = plan_.regions[r];
      OptIndex first_arm;
      if (row.arms.count != 0) first_arm = row.arms.first;
      value_records.push_back(analyse(row.subject, row.arm, t_.derives, false));
      key_records.push_back(analyse(row.key, first_arm, t_.derives, false));
      if (keyed_by_position(row, first_arm)) t_.keyed_by_position[r] = 1;
    }
    t_.region_values = intern_dep_records(value_records);
    t_.region_keys = intern_dep_records(key_records);
  }

  // Whether anything the view reads depends on the clock.
  void clock() {
    const std::uint64_t clock = t_.clock_bit();
    auto clocked = [&](const DepRecord& r) { return r.reads.test(clock); };
    auto any = [&](const std::vector<DepRecord>& records) {
      return std::any_of(records.begin(), records.end(), clocked);
    };
    t_.reads_clock = any(t_.bindings.table) || any(t_.surface_args.table) ||
                     any(t_.region_values.table) || any(t_.region_keys.table) ||
                     any(t_.derives_records);
    for (const auto& recs : t_.resource_records) {
      for (const DepRecord& r : recs)
        t_.reads_clock |= clocked(r);
    }
  }

  // A node's sub-tree: its bindings, its surface arguments and its children.
  DepRecord node_record(std::uint32_t node, const std::vector<ChildSite>& children) const {
    DepRecord r;
    plan::NodeRow row = plan_.nodes[node];
    for (std::uint32_t b = row.bindings.first; b < row.bindings.first + row.bindings.count; ++b) {
      r.merge(t_.bindings.of(b));
    }
    if (row.surface) {
      const plan::SurfaceRow& s = plan_.surfaces.at(*row.surface);
      for (std::uint32_t a = s.args.first; a < s.args.first + s.args.count; ++a) {
        r.merge(t_.surface_args.of(a));
      }
    }
    for (const ChildSite& c : children)
      r.merge(child_record(c));
    return r;
  }

  const DepRecord& child_record(const ChildSite& c) const {
    return c.kind == SiteKind::Node ? node_records_[c.row] : totals_[c.row];
  }

  // A region's content (its children) and total (value, key and content,
  // lifted out of the region's scope).
  void region_record(std::uint32_t region, const std::vector<ChildSite>& children) {
    DepRecord content;
    for (const ChildSite& c : children)
      content.merge(child_record(c));
    DepRecord total = t_.region_values.of(region);
    lift_dep_record(total, t_.region_keys.of(region), true);
    lift_dep_record(total, content, true);
    contents_[region] = std::move(content);
    totals_[region] = std::move(total);
  }

  // Sub-tree records, children before parents.
  void sub_trees() {
    node_records_.assign(plan_.nodes.size(), {});
    contents_.assign(plan_.regions.size(), {});
    totals_.assign(plan_.regions.size(), {});
    struct Frame {
      SiteKind kind;
      std::uint32_t row;
      std::vector<ChildSite> children;
      std::size_t next = 0;
    };
    auto children_of = [&](SiteKind kind, std::uint32_t row) {
      return kind == SiteKind::Node ? index_.node_children(plan_, row)
                                    : index_.region_children(plan_, row);
    };
    std::vector<Frame> stack;
    for (const ChildSite& root : index_.roots()) {
      stack.push_back(Frame{root.kind, root.row, children_of(root.kind, root.row)});
      while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.children.size()) {
          const ChildSite c = f.children[f.next++];
          stack.push_back(Frame{c.kind, c.row, children_of(c.kind, c.row)});
          continue;
        }
        if (f.kind == SiteKind::Node) {
          node_records_[f.row] = node_record(f.row, f.children);
        } else {
          region_record(f.row, f.children);
        }
        stack.pop_back();
      }
    }
    t_.nodes = intern_dep_records(node_records_);
    t_.region_contents = intern_dep_records(contents_);
    t_.region_totals = intern_dep_records(totals_);
  }

  const plan::Plan& plan_;
  const PlanIndex& index_;
  DependencyTables t_;
  DepCounts counts_{};
  std::vector<DepRecord> node_records_, contents_, totals_;
};

}  // namespace

DependencyTables build_dependencies(const plan::Plan& plan, const PlanIndex& index) {
  return DependencyBuilder(plan, index).build();
}

}  // namespace runner::plan_index
