#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/chrome/node/relative_values.h"
#include "kernel/chrome/node/session_nodes.h"
#include "kernel/chrome/node/tests/restyle_hosts.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

namespace prop = kernel::style::prop;
using arena::Arena;
using arena::NodeHandle;
using arena::NodeKind;
using arena::StyleSession;
using Slots = std::vector<std::uint32_t>;

style::StyleRecord parsed(style::PropertyId p, const std::string& text) {
  style::StyleRecord r;
  EXPECT_TRUE(style::parse_style_value(r, p, style::StyleInput::text(text)).has_value()) << text;
  return r;
}

StyleSession sized(float w, float h) {
  StyleSession s;
  s.layout_rect = {0, 0, w, h};
  s.size_pair = {w, h};
  return s;
}

// Three plain nodes; the cases give one of them what makes it selected.
struct Nodes {
  Arena a;
  NodeHandle plain, other, subject;
  Nodes() {
    plain = *a.create_node(NodeKind::View, 1);
    other = *a.create_node(NodeKind::View, 2);
    subject = *a.create_node(NodeKind::View, 3);
  }
  std::uint32_t end() const { return static_cast<std::uint32_t>(a.slot_count()); }
};

TEST(SessionNodes, ScopedRuleListsCountLikeTheNodesOwnDeclarations) {
  Nodes n;
  n.a.relative_value_nodes.insert(n.subject.slot);
  n.a.relative_value_nodes.insert(n.other.slot);
  // The subject's own style reads nothing of the session; its scoped rule
  // list holds a viewport length.
  n.a.scoped_rules[n.subject.slot].push_back(parsed(prop::font_size, "2vw"));
  n.a.scoped_rules[n.other.slot].push_back(parsed(prop::font_size, "2em"));
  EXPECT_EQ(nodes_resolving_differently(n.a, n.a.relative_value_nodes, sized(800, 600), sized(1000, 600)),
            Slots{n.subject.slot});
  // The same viewport: nothing resolves differently.
  EXPECT_EQ(nodes_resolving_differently(n.a, n.a.relative_value_nodes, sized(800, 600), sized(800, 600)), Slots{});
}

TEST(SessionNodes, AnchoredNodesDependOnTheSession) {
  Nodes n;
  EXPECT_EQ(session_dependent_nodes(n.a, 0, n.end(), false, false), Slots{});
  n.a.anchored_nodes.insert(n.subject.slot);
  EXPECT_EQ(session_dependent_nodes(n.a, 0, n.end(), false, false), Slots{n.subject.slot});
  // Outside the asked range it is not named.
  EXPECT_EQ(session_dependent_nodes(n.a, 0, n.subject.slot, false, false), Slots{});
  // Destroying the node takes it out of the set.
  ASSERT_TRUE(n.a.destroy_node(n.subject).has_value());
  EXPECT_FALSE(n.a.anchored_nodes.contains(n.subject.slot));
}

TEST(SessionNodes, KeptCustomPropertiesThatReadTheSession) {
  Nodes n;
  style::StyleRecord env = parsed(prop::padding_left, "calc(env(safe-area-inset-top) + 1px)");
  style::StyleRecord fixed = parsed(prop::padding_left, "calc(1rem + 1px)");
  auto name = std::make_shared<const std::string>("--gap");
  n.a.resolved_custom_properties[n.subject.slot] = {{name, style::read_field(env.style, prop::padding_left)}};
  n.a.resolved_custom_properties[n.other.slot] = {{name, style::read_field(fixed.style, prop::padding_left)},
                                                  {name, std::nullopt}};
  // Only nodes in the set are looked at.
  EXPECT_EQ(session_reference_nodes(n.a, 0, n.end()), Slots{});
  n.a.resolved_custom_nodes.insert(n.subject.slot);
  n.a.resolved_custom_nodes.insert(n.other.slot);
  EXPECT_EQ(session_reference_nodes(n.a, 0, n.end()), Slots{n.subject.slot});
  ASSERT_TRUE(n.a.destroy_node(n.subject).has_value());
  EXPECT_FALSE(n.a.resolved_custom_properties.contains(n.subject.slot));
  EXPECT_EQ(session_reference_nodes(n.a, 0, n.end()), Slots{});
}

TEST(SessionNodes, RelativeValuesOfScopedRulesAreResolvedAndStoredBack) {
  Arena a;
  a.session = sized(1000, 600);
  NodeHandle node = *a.create_node(NodeKind::View, 7);
  a.scoped_rules[node.slot].push_back(parsed(prop::font_size, "10vw"));
  SessionResolving run(true);
  list(a, node.slot);
  EXPECT_TRUE(resolve_relative_values(a, run.resolver));
  const style::StyleRecord& rule = a.scoped_rules.at(node.slot).at(0);
  EXPECT_EQ(std::get<float>(style::read_field(rule.style, prop::font_size)), 100.0f);
  // Marked for layout, listed and reported; its own style was not restyled.
  EXPECT_NE(a.node_flags_of(node.slot) & arena::kFlagRestyled, 0u);
  EXPECT_EQ(run.changed, ChangedNodes{node});
  EXPECT_TRUE(a.changed_node_id_noted(node));
  EXPECT_TRUE(run.host.restyled.empty());
  // Nothing new under the same session.
  list(a, node.slot);
  EXPECT_FALSE(resolve_relative_values(a, run.resolver));
  EXPECT_EQ(run.changed.size(), 1u);
}

TEST(SessionNodes, CommittingANewStyleEndsItsWait) {
  Arena a;
  a.session = sized(1000, 600);
  NodeHandle waiting = *a.create_node(NodeKind::View, 1);
  NodeHandle unchanged = *a.create_node(NodeKind::View, 2);
  (void)a.set_style(waiting, std::make_shared<style::StyleRecord>(parsed(prop::font_size, "10vw")));
  (void)a.set_style(unchanged, std::make_shared<style::StyleRecord>(parsed(prop::font_size, "10px")));
  a.pending_style.insert(waiting.slot);
  a.pending_style.insert(unchanged.slot);
  SessionResolving run(false);
  list(a, waiting.slot);
  list(a, unchanged.slot);
  EXPECT_TRUE(resolve_relative_values(a, run.resolver));
  EXPECT_FALSE(a.pending_style.contains(waiting.slot));
  // A node whose values did not change keeps waiting for its own commit.
  EXPECT_TRUE(a.pending_style.contains(unchanged.slot));
}

}  // namespace
}  // namespace kernel::chrome
