#include "plan/fns.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fault.h"
#include "plan/code_slices.h"

namespace plan {

CodeLimits code_limits(const Plan& plan) {
  CodeLimits l;
  auto count = [](std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, 0xFFFFFFFFu));
  };
  l.strings = count(plan.strings.size());
  l.rows_of(CodeTable::Slots) = count(plan.slots.size());
  l.rows_of(CodeTable::Derives) = count(plan.derives.size());
  l.rows_of(CodeTable::Resources) = count(plan.resources.size());
  l.rows_of(CodeTable::Types) = count(plan.types.size());
  l.rows_of(CodeTable::Mutations) = count(plan.mutations.size());
  l.rows_of(CodeTable::Fns) = count(plan.fns.size());
  return l;
}

namespace {

Bytes slice_of(const Plan& plan, std::uint64_t offset, std::uint64_t length) {
  Bytes code = plan.code.bytes();
  base::check(offset + length <= code.size(), "code slice outside the code blob");
  return code.subspan(offset, length);
}

Bytes slice_of(const Plan& plan, CodeRange r) {
  return slice_of(plan, r.start, r.length);
}

std::uint64_t key_of(CodeRange r) {
  return (std::uint64_t{r.start} << 32) | r.length;
}

}  // namespace

std::expected<void, CodeError> validate_code_slice(const Plan& plan, std::uint32_t offset,
                                                   std::uint32_t length) {
  return validate_code_slice(slice_of(plan, offset, length), code_limits(plan));
}

LoadResult<void> skip_operands(Opcode op, ByteCursor& cursor) {
  for (const OperandLayout& operand : operand_layout(op)) {
    auto r = cursor.raw(operand.width());
    if (!r) return std::unexpected(std::move(r.error()));
  }
  return {};
}

void for_each_code_field(const Plan& plan, const CodeFieldVisitor& visit) {
  // Each field over all rows of its table before the next field.
  auto all = [&](std::string_view table, const auto& rows, std::string_view field,
                 auto member) -> bool {
    std::uint32_t row = 0;
    for (const auto& r : rows) {
      if (!visit(table, row, field, r.*member)) return false;
      ++row;
    }
    return true;
  };
  all("slots", plan.slots, "init", &SlotRow::init) &&
      all("derives", plan.derives, "body", &DeriveRow::body) &&
      all("args", plan.args, "expr", &ArgRow::expr) &&
      all("actions", plan.actions, "body", &ActionRow::body) &&
      all("timers", plan.timers, "gate", &TimerRow::gate) &&
      all("timers", plan.timers, "key", &TimerRow::key) &&
      all("timers", plan.timers, "delay", &TimerRow::delay) &&
      all("sequences", plan.sequences, "gate", &SequenceRow::gate) &&
      all("sequences", plan.sequences, "key", &SequenceRow::key) &&
      all("sequences", plan.sequences, "tracks", &SequenceRow::tracks) &&
      all("sequences", plan.sequences, "bpm", &SequenceRow::bpm) &&
      all("sequences", plan.sequences, "from", &SequenceRow::from) &&
      all("sequences", plan.sequences, "count_in", &SequenceRow::count_in) &&
      all("sequences", plan.sequences, "clock", &SequenceRow::clock) &&
      all("sequences", plan.sequences, "clock_out", &SequenceRow::clock_out) &&
      all("regions", plan.regions, "subject", &RegionRow::subject) &&
      all("regions", plan.regions, "key", &RegionRow::key) &&
      all("surface_args", plan.surface_args, "expr", &SurfaceArgRow::expr) &&
      all("bindings", plan.bindings, "expr", &BindingRow::expr);
}

namespace {

constexpr std::uint64_t kMaxEntries = 65536;
constexpr std::uint64_t kMaxLocal = 65535;
constexpr std::uint64_t kMaxCalleeDepth = 32;
constexpr std::uint64_t kMaxRootExpanded = std::uint64_t{1} << 32;

struct FnMetrics {
  std::uint64_t expanded = 0;
  std::uint64_t entries = 1;
  std::uint64_t depth = 1;
  std::uint64_t high_water = 0;
  // The callee set: [first, last) of the flat callee list.
  std::size_t callees_first = 0;
  std::size_t callees_last = 0;
};

bool add_checked(std::uint64_t& sum, std::uint64_t more) {
  if (sum > std::numeric_limits<std::uint64_t>::max() - more) return false;
  sum += more;
  return true;
}

class FunctionAnalysis {
 public:
  explicit FunctionAnalysis(const Plan& plan) : plan_(plan), n_(plan.fns.size()) {}

  LoadResult<void> run() {
    if (auto r = metrics(); !r) return r;
    if (auto r = reachability(); !r) return r;
    return derive_order();
  }

 private:
  using E = PlanLoadError;
  using C = CodeError;

  LoadResult<void> metrics() {
    metrics_.resize(n_);
    std::map<std::uint64_t, std::uint32_t> first_with_body;
    for (std::uint32_t r = 0; r < n_; ++r) {
      const FnRow& row = plan_.fns[r];
      if (!row.value) return std::unexpected(E::FnValue{r});
      auto [it, fresh] = first_with_body.emplace(key_of(row.body), r);
      if (!fresh) {
        metrics_[r] = metrics_[it->second];
        continue;
      }
      auto m = measure(r, slice_of(plan_, row.body));
      if (!m) return std::unexpected(E::BadCode{"fns", r, "body", std::move(m.error())});
      metrics_[r] = *m;
    }
    return {};
  }

  std::expected<FnMetrics, CodeError> measure(std::uint32_t r, Bytes body) {
    FnMetrics m;
    std::uint64_t callee_depth = 0;
    std::vector<std::uint32_t> callees;
    std::optional<C> failure;
    const std::uint64_t length = body.size();
    for_each_instruction(body, [&](const CodeInstruction& ins) {
      if (failure) return;
      const std::uint64_t pc = ins.pc;
      const OpcodeInfo& info = opcode_info(ins.op);
      if (info.is_jump()) {
        if (ins.operands[0] > length - 1) {
          failure = C::BadJump{pc, static_cast<std::uint32_t>(ins.operands[0])};
          return;
        }
        if (!add_checked(m.expanded, ins.length)) failure = C::ExpandedOverflow{pc};
        return;
      }
      switch (info.op_class) {
        case OpClass::LocalRead:
          m.high_water = std::max(m.high_water, ins.operands[0]);
          if (!add_checked(m.expanded, ins.length)) failure = C::ExpandedOverflow{pc};
          return;
        case OpClass::Return:
          if (pc + ins.length != length) failure = C::EarlyReturn{pc};
          return;
        case OpClass::FnCall: {
          const auto c = static_cast<std::uint32_t>(ins.operands[0]);
          const std::uint64_t base = ins.operands[1];
          if (c >= r) {
            failure = C::FnOrder{pc, c};
            return;
          }
          const FnMetrics& callee = metrics_[c];
          if (callee.depth > kMaxCalleeDepth) {
            failure = C::FnDepth{pc};
            return;
          }
          if (!add_checked(m.entries, callee.entries) || m.entries > kMaxEntries) {
            failure = C::FnEntries{pc};
            return;
          }
          callee_depth = std::max(callee_depth, callee.depth);
          if (base + callee.high_water > kMaxLocal) {
            failure = C::LocalOverflow{pc};
            return;
          }
          m.high_water = std::max(m.high_water, base + callee.high_water);
          if (!add_checked(m.expanded, callee.expanded)) {
            failure = C::ExpandedOverflow{pc};
            return;
          }
          callees.push_back(c);
          return;
        }
        default:
          if (!add_checked(m.expanded, ins.length)) failure = C::ExpandedOverflow{pc};
          return;
      }
    });
    if (failure) return std::unexpected(std::move(*failure));
    m.depth = 1 + callee_depth;
    std::sort(callees.begin(), callees.end());
    callees.erase(std::unique(callees.begin(), callees.end()), callees.end());
    m.callees_first = callee_list_.size();
    callee_list_.insert(callee_list_.end(), callees.begin(), callees.end());
    m.callees_last = callee_list_.size();
    return m;
  }

  LoadResult<void> reachability() {
    reachable_.assign(n_, false);
    CodeSliceSet seen(code_field_count(plan_));
    std::optional<PlanLoadError> failure;
    for_each_code_field(plan_, [&](std::string_view table, std::uint32_t row,
                                   std::string_view field, CodeRange range) {
      if (!seen.insert(range)) return true;
      auto r = scan_root_code(slice_of(plan_, range));
      if (r) return true;
      failure = E::BadCode{std::string(table), row, std::string(field), std::move(r.error())};
      return false;
    });
    if (failure) return std::unexpected(std::move(*failure));
    // Callees have smaller indices: one downward pass spreads reachability
    // through every chain of calls.
    for (std::size_t f = n_; f-- > 0;) {
      if (!reachable_[f]) continue;
      const FnMetrics& m = metrics_[f];
      for (std::size_t i = m.callees_first; i < m.callees_last; ++i)
        reachable_[callee_list_[i]] = true;
    }
    for (std::uint32_t f = 0; f < n_; ++f)
      if (!reachable_[f]) return std::unexpected(E::FnUnreached{f});
    return {};
  }

  std::expected<void, CodeError> scan_root_code(Bytes code) {
    std::uint64_t expanded = 0;
    std::optional<C> failure;
    for_each_instruction(code, [&](const CodeInstruction& ins) {
      if (failure) return;
      if (op_class(ins.op) == OpClass::FnCall) {
        const auto c = static_cast<std::uint32_t>(ins.operands[0]);
        reachable_[c] = true;
        const FnMetrics& callee = metrics_[c];
        if (ins.operands[1] + callee.high_water > kMaxLocal) {
          failure = C::LocalOverflow{ins.pc};
          return;
        }
        if (!add_checked(expanded, callee.expanded)) expanded = kMaxRootExpanded;
      } else {
        expanded += ins.length;
      }
      if (expanded >= kMaxRootExpanded) failure = C::ExpandedOverflow{ins.pc};
    });
    if (failure) return std::unexpected(std::move(*failure));
    return {};
  }

  // The largest unsettled derive that `code` evaluates, directly or through
  // the functions it calls.
  std::optional<std::uint32_t> latest_in(Bytes code) const {
    std::optional<std::uint32_t> latest;
    for_each_instruction(code, [&](const CodeInstruction& ins) {
      std::optional<std::uint32_t> x;
      if (ins.op == Opcode::LoadDerive) {
        const auto d = static_cast<std::uint32_t>(ins.operands[0]);
        if (d < plan_.derives.size() && plan_.derives[d].unsettled) x = d;
      } else if (ins.op == Opcode::CallFn) {
        x = latest_[ins.operands[0]];
      }
      if (x && (!latest || *x > *latest)) latest = x;
    });
    return latest;
  }

  LoadResult<void> derive_order() {
    latest_.resize(n_);
    std::map<std::uint64_t, std::uint32_t> first_with_body;
    for (std::uint32_t f = 0; f < n_; ++f) {
      auto [it, fresh] = first_with_body.emplace(key_of(plan_.fns[f].body), f);
      latest_[f] = fresh ? latest_in(slice_of(plan_, plan_.fns[f].body)) : latest_[it->second];
    }
    for (std::uint32_t d = 0; d < plan_.derives.size(); ++d) {
      const DeriveRow& row = plan_.derives[d];
      if (row.unsettled) {
        std::optional<std::uint32_t> bad;
        for_each_instruction(slice_of(plan_, row.body), [&](const CodeInstruction& ins) {
          if (bad) return;
          if (ins.op == Opcode::LoadDerive) {
            const auto x = static_cast<std::uint32_t>(ins.operands[0]);
            if (x >= d && x < plan_.derives.size() && plan_.derives[x].unsettled) bad = x;
          } else if (ins.op == Opcode::CallFn) {
            const auto& x = latest_[ins.operands[0]];
            if (x && *x >= d) bad = *x;
          }
        });
        if (bad) return std::unexpected(E::DeriveOrder{d, *bad});
      } else if (row.owner) {
        return std::unexpected(E::BadReference{"derives", d, "owner"});
      } else if (row.cached) {
        return std::unexpected(E::BadReference{"derives", d, "cached"});
      }
    }
    return {};
  }

  const Plan& plan_;
  const std::size_t n_;
  std::vector<FnMetrics> metrics_;
  std::vector<std::uint32_t> callee_list_;
  std::vector<bool> reachable_;
  std::vector<std::optional<std::uint32_t>> latest_;
};

}  // namespace

LoadResult<void> analyze_functions(const Plan& plan) {
  return FunctionAnalysis(plan).run();
}

ForwardedBody resolve_forwarding_body(const Plan& plan, Bytes code) {
  ForwardedBody out{code};
  constexpr auto kLoadDerive = static_cast<std::uint8_t>(Opcode::LoadDerive);
  constexpr auto kCallFn = static_cast<std::uint8_t>(Opcode::CallFn);
  constexpr auto kReturn = static_cast<std::uint8_t>(Opcode::Return);
  for (int step = 0; step < 64; ++step) {
    Bytes c = out.code;
    if (c.size() == 6 && c[0] == kLoadDerive && c[5] == kReturn) {
      const auto x = load_le<std::uint32_t>(c.data() + 1);
      if (x < plan.derives.size() && plan.derives[x].unsettled) {
        const DeriveRow& d = plan.derives[x];
        out.code = slice_of(plan, d.body);
        out.owner = d.owner ? ForwardedBody::Owner::Some : ForwardedBody::Owner::None;
        out.owner_row = d.owner.value_or(0);
        continue;
      }
    }
    if (c.size() == 8 && c[0] == kCallFn && c[7] == kReturn) {
      const auto f = load_le<std::uint32_t>(c.data() + 1);
      if (f < plan.fns.size() && plan.fns[f].value && plan.fns[f].arity == 0) {
        out.code = slice_of(plan, plan.fns[f].body);
        continue;
      }
    }
    break;
  }
  return out;
}

}  // namespace plan
