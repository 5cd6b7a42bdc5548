#pragma once
// Views built row by row with the plan builder and assembled code, for the
// tests of instances, regions and rows.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "runner/instance/instance.h"
#include "runner/testing/index_fixture.h"

namespace runner::testing {

inline constexpr std::uint16_t kText = 0;
inline constexpr std::uint16_t kLabel = 3;

// Nodes of a given kind and regions whose code is assembled from text.
class ViewFixture : public TemplateBuilder {
 public:
  ViewFixture() : TemplateBuilder("view") {}

  std::uint32_t node(plan::NodeKind kind, plan::OptIndex parent, plan::OptIndex arm,
                     std::uint32_t position, std::vector<plan::BindingRow> bindings = {}) {
    return TemplateBuilder::node(parent, arm, position, std::move(bindings), {}, kind);
  }
  // A region under `parent`; its arms follow it.
  std::uint32_t region(plan::RegionKind kind, plan::OptIndex parent, std::uint32_t position,
                       std::uint32_t arms, std::string_view subject, std::string_view key = "") {
    const std::uint32_t row =
        TemplateBuilder::region(parent, std::nullopt, position, arms, kind, code(subject),
                                key.empty() ? plan::CodeRange{} : code(key));
    return first_arm(row);  // the first arm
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
  r.values.slots[slot] = std::move(v);
  plan_index::DepBits bits;
  bits.set(slot);
  r.walk.change.changed = bits;
}

}  // namespace runner::testing
