#pragma once
// Builds small view templates for the plan index tests: nodes inside
// arms, regions with their arms, bindings whose code is assembled from text.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/testing/assembler.h"
#include "plan/testing/builder.h"
#include "runner/plan_index/plan_index.h"

namespace runner::testing {

class TemplateBuilder {
 public:
  explicit TemplateBuilder(std::string app_id = "index") : b(std::move(app_id)) {}

  plan::testing::PlanBuilder b;

  plan::CodeRange code(std::string_view text) { return plan::testing::assemble_into(b, text); }
  plan::BindingRow prop(std::uint16_t key, std::string_view text) {
    return plan::BindingRow{.kind = 0, .property = key, .expr = code(text)};
  }
  plan::BindingRow style(std::uint16_t key, std::string_view text) {
    return plan::BindingRow{.kind = 1, .property = key, .expr = code(text)};
  }
  // A node under `parent` and/or inside `arm`, placed at `position`.
  std::uint32_t node(plan::OptIndex parent, plan::OptIndex arm, std::uint32_t position,
                     std::vector<plan::BindingRow> bindings = {},
                     std::vector<plan::HandlerRow> handlers = {},
                     plan::NodeKind kind = plan::NodeKind{}) {
    auto& p = b.plan();
    const auto first = static_cast<std::uint32_t>(p.bindings.size());
    for (const auto& row : bindings)
      b.add(row);
    const auto first_handler = static_cast<std::uint32_t>(p.handlers.size());
    for (const auto& h : handlers)
      b.add(h);
    return b.add(
        plan::NodeRow{.kind = static_cast<std::uint8_t>(kind),
                      .parent = parent,
                      .arm = arm,
                      .position = position,
                      .bindings = {first, static_cast<std::uint32_t>(bindings.size())},
                      .handlers = {first_handler, static_cast<std::uint32_t>(handlers.size())}});
  }
  // A region with `arms` arms, returning its row; its arms are
  // first_arm(region) + i.
  std::uint32_t region(plan::OptIndex parent, plan::OptIndex arm, std::uint32_t position,
                       std::uint32_t arms, plan::RegionKind kind = plan::RegionKind::When,
                       plan::CodeRange subject = {}, plan::CodeRange key = {}) {
    auto& p = b.plan();
    const auto row = static_cast<std::uint32_t>(p.regions.size());
    const auto first = static_cast<std::uint32_t>(p.arms.size());
    for (std::uint32_t i = 0; i < arms; ++i)
      b.add(plan::ArmRow{.region = row});
    b.add(plan::RegionRow{.kind = kind,
                          .parent = parent,
                          .arm = arm,
                          .position = position,
                          .subject = subject,
                          .key = key,
                          .arms = {first, arms}});
    return row;
  }
  std::uint32_t first_arm(std::uint32_t region) { return b.plan().regions[region].arms.first; }
  std::shared_ptr<const plan_index::PlanIndex> index() {
    return plan_index::build_plan_index(b.plan());
  }
};

}  // namespace runner::testing
