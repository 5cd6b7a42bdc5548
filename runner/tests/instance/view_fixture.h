#pragma once
// Views built row by row with the plan builder and assembled code, for the
// tests of instances, regions and rows.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/instance/instance.h"

namespace runner::testing {

inline constexpr std::uint16_t kText = 0;
inline constexpr std::uint16_t kLabel = 3;

class ViewFixture {
 public:
  plan::testing::PlanBuilder b{"view"};

  plan::CodeRange code(std::string_view text) {
    return b.code(plan::testing::assemble(text, [this](std::string_view s) { return b.str(s); }));
  }
  plan::BindingRow prop(std::uint16_t key, std::string_view text) {
    return plan::BindingRow{.kind = 0, .property = key, .expr = code(text)};
  }
  std::uint32_t node(plan::NodeKind kind, plan::OptIndex parent, plan::OptIndex arm,
                     std::uint32_t position, std::vector<plan::BindingRow> bindings = {}) {
    auto& p = b.plan();
    const auto first = static_cast<std::uint32_t>(p.bindings.size());
    for (const auto& row : bindings)
      b.add(row);
    return b.add(plan::NodeRow{.kind = static_cast<std::uint8_t>(kind),
                               .parent = parent,
                               .arm = arm,
                               .position = position,
                               .bindings = {first, static_cast<std::uint32_t>(bindings.size())}});
  }
  // A region under `parent`; its arms follow it.
  std::uint32_t region(plan::RegionKind kind, plan::OptIndex parent, std::uint32_t position,
                       std::uint32_t arms, std::string_view subject, std::string_view key = "") {
    auto& p = b.plan();
    const auto row = static_cast<std::uint32_t>(p.regions.size());
    const auto first = static_cast<std::uint32_t>(p.arms.size());
    for (std::uint32_t i = 0; i < arms; ++i)
      b.add(plan::ArmRow{.region = row});
    b.add(plan::RegionRow{.kind = kind,
                          .parent = parent,
                          .position = position,
                          .subject = code(subject),
                          .key = key.empty() ? plan::CodeRange{} : code(key),
                          .arms = {first, arms}});
    return first;  // the first arm
  }
};

inline plan::Value numbers(std::initializer_list<double> ns) {
  std::vector<plan::Value> v;
  for (double n : ns)
    v.push_back(plan::Value::number(n));
  return plan::list_value(std::move(v));
}

// Sets a slot and marks it as the one change of the next refresh.
inline void change_slot(InstanceRunner& r, std::uint32_t slot, plan::Value v) {
  r.slots[slot] = std::move(v);
  plan_index::DepBits bits;
  bits.set(slot);
  r.change.changed = bits;
}

}  // namespace runner::testing
