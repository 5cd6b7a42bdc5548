#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/arena/custom_props.h"
#include "kernel/style/parser.h"

namespace kernel::arena {
namespace {

namespace prop = kernel::style::prop;

std::shared_ptr<const style::StyleRecord> declaring(const std::string& text) {
  auto r = std::make_shared<style::StyleRecord>();
  auto ok = style::parse_style_value(*r, prop::safe_area_properties, style::StyleInput::text(text));
  EXPECT_TRUE(ok.has_value()) << text;
  return r;
}

struct Tree {
  Arena a;
  NodeHandle parent, child, other;
  Tree(const std::string& parent_decls, const std::string& child_decls) {
    parent = *a.create_node(NodeKind::View, 1);
    child = *a.create_node(NodeKind::View, 2);
    other = *a.create_node(NodeKind::View, 3);
    if (!parent_decls.empty()) (void)a.set_style(parent, declaring(parent_decls));
    if (!child_decls.empty()) (void)a.set_style(child, declaring(child_decls));
    (void)a.set_children(parent, {child, other});
  }
};

std::optional<float> px(const CustomPropertyValue& v) {
  if (!v.value || v.value->tag != style::LengthTag::Px) return std::nullopt;
  return v.value->value;
}

TEST(CustomProperties, AChildReadsItsParentsDeclarationOnceThroughTheMemo) {
  Tree t("--gap: 8px", "");
  CustomPropertyWalk walk(t.a);
  auto key = walk.resolve_style_variable(t.child.slot, "--gap");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->slot, t.parent.slot);
  CustomPropertyValue v = read_custom_property(walk, *key);
  EXPECT_EQ(px(v), 8.0f);
  EXPECT_FALSE(v.outside);
  EXPECT_EQ(t.a.custom_property_memo().size(), 1u);
  CustomPropertyWalk second(t.a);
  auto again = second.resolve_style_variable(t.other.slot, "--gap");
  EXPECT_EQ(px(read_custom_property(second, *again)), 8.0f);
  EXPECT_EQ(t.a.custom_property_memo().size(), 1u);
  EXPECT_FALSE(walk.resolve_style_variable(t.child.slot, "--missing"));
}

TEST(CustomProperties, CyclesReadAsNoValue) {
  struct Case {
    const char* decls;
    const char* name;
    bool cyclic;
  } cases[] = {
      {"--a: var(--a)", "--a", true},
      {"--a: var(--b); --b: var(--a)", "--a", true},
      {"--a: var(--b); --b: var(--a)", "--b", true},
      {"--a: var(--b); --b: 4px", "--a", false},
      {"--a: calc(var(--b) + var(--b)); --b: 4px", "--a", false},
  };
  for (const Case& c : cases) {
    Tree t(c.decls, "");
    CustomPropertyWalk walk(t.a);
    auto key = walk.resolve_style_variable(t.child.slot, c.name);
    ASSERT_TRUE(key) << c.decls;
    EXPECT_EQ(walk.find(*key)->cyclic, c.cyclic) << c.decls;
    CustomPropertyValue v = read_custom_property(walk, *key);
    EXPECT_EQ(v.value.has_value(), !c.cyclic) << c.decls;
  }
  // The same name twice is one visit.
  Tree twice("--a: calc(var(--b) + var(--b)); --b: 4px", "");
  CustomPropertyWalk walk(twice.a);
  auto key = walk.resolve_style_variable(twice.child.slot, "--a");
  EXPECT_EQ(walk.count(), 2u);
  EXPECT_EQ(px(read_custom_property(walk, *key)), 8.0f);
}

TEST(CustomProperties, ReferencesResolveFromTheOwnersPlace) {
  // The child's --a reads the parent's --b, whose var(--a) is looked for from
  // the parent, which does not declare it: no cycle.
  Tree t("--b: var(--a, 3px)", "--a: var(--b)");
  CustomPropertyWalk walk(t.a);
  auto key = walk.resolve_style_variable(t.child.slot, "--a");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->slot, t.child.slot);
  EXPECT_FALSE(walk.find(*key)->cyclic);
  EXPECT_EQ(px(read_custom_property(walk, *key)), 3.0f);
}

TEST(CustomProperties, ObservationsAndTheOutsideFlag) {
  Tree t("--top: var(--loram-safe-area-inset-top); --bar: var(--loram-bar-inset-start)", "");
  CustomPropertyWalk walk(t.a);
  auto top = walk.resolve_style_variable(t.child.slot, "--top");
  CustomPropertyValue v = read_custom_property(walk, *top);
  EXPECT_EQ(px(v), 0.0f);  // no observation table: every entry 0
  EXPECT_FALSE(v.outside);
  auto bar = walk.resolve_style_variable(t.child.slot, "--bar");
  EXPECT_TRUE(read_custom_property(walk, *bar).outside);
}

TEST(CustomProperties, LongChainsStopTheWalk) {
  std::string decls;
  for (int i = 0; i < 2000; ++i)
    decls += "--p" + std::to_string(i) + ": var(--p" + std::to_string(i + 1) + "); ";
  decls += "--p2000: 1px";
  Tree t(decls, "");
  CustomPropertyWalk walk(t.a);
  auto key = walk.resolve_style_variable(t.child.slot, "--p0");
  ASSERT_TRUE(key);
  EXPECT_TRUE(walk.overflow());
  EXPECT_LE(walk.count(), kCustomPropertyWalkLimit + 1);
  EXPECT_FALSE(read_custom_property(walk, *key).value);
}

TEST(CustomProperties, TooManyValuesAfterSubstitutionReadAsNone) {
  // Each reference brings in two leaves that cannot be folded together:
  // 16 references make 32 leaves, 17 make 34.
  for (int terms : {16, 17}) {
    std::string sum = "calc(";
    for (int i = 0; i < terms; ++i)
      sum += (i ? " + var(--x" : "var(--x") + std::to_string(i) + ")";
    sum += ")";
    std::string decls;
    for (int i = 0; i < terms; ++i)
      decls += "--x" + std::to_string(i) + ": min(" + std::to_string(i + 1) + "vw, 1vh); ";
    Tree t(decls + "--big: " + sum, "");
    CustomPropertyWalk walk(t.a);
    auto key = walk.resolve_style_variable(t.child.slot, "--big");
    ASSERT_TRUE(key);
    EXPECT_EQ(read_custom_property(walk, *key).value.has_value(), terms == 16) << terms;
  }
}

}  // namespace
}  // namespace kernel::arena
