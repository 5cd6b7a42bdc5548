#include <gtest/gtest.h>
#include <fmt/format.h>
#include "runner/instance/registry.h"
#include "runner/instance/search.h"
#include "runner/instance/sites.h"
#include "runner/tests/instance/view_fixture.h"

namespace runner::testing {
namespace {
using plan::Value;
using K = plan::NodeKind;

std::vector<std::string> texts(InstanceRunner& r) {
  std::vector<std::string> out;
  for (auto& op : r.ops) out.push_back(view_op_text(op));
  for (auto& w : r.warnings) out.push_back("warning: " + w);
  r.ops.clear();
  r.warnings.clear();
  return out;
}

TEST(Probe, NestedRegions) {
  ViewFixture f;
  f.b.slot("a", f.b.bool_type(), f.code("Bool 1\nReturn"));
  f.b.slot("b", f.b.bool_type(), f.code("Bool 1\nReturn"));
  const auto root = f.node(K::View, std::nullopt, std::nullopt, 0);
  f.node(K::Text, root, std::nullopt, 0);
  const auto outer = f.region(plan::RegionKind::When, root, 1, 2, "LoadSlot 0\nReturn");
  f.node(K::Text, root, std::nullopt, 2);
  f.node(K::Text, std::nullopt, outer, 0);
  const auto inner = f.region(plan::RegionKind::When, std::nullopt, 1, 2, "LoadSlot 1\nReturn");
  f.b.plan().regions.back().arm = outer;
  f.node(K::Text, std::nullopt, inner, 0);
  f.node(K::Text, std::nullopt, inner + 1, 0);
  f.node(K::Text, std::nullopt, outer, 2);
  InstanceRunner r(std::make_shared<plan_index::PlanHolder>(f.b.build()));
  r.slots = {Value::boolean(true), Value::boolean(true)};
  ASSERT_TRUE(build_view(r));
  for (auto& l : texts(r)) fmt::print("{}\n", l);
  change_slot(r, 1, Value::boolean(false));
  ASSERT_TRUE(refresh_view(r));
  for (auto& l : texts(r)) fmt::print("{}\n", l);
  fmt::print("skipped {} refreshed {}\n", r.regions_skipped, r.elements_refreshed);
}

}  // namespace
}  // namespace runner::testing
