#include <gtest/gtest.h>

#include "kernel/arena/tab_bar.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"

namespace kernel::arena {
namespace {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

struct Nav {
  Arena a;
  std::uint32_t next = 1;
  NodeHandle container, tablist, tab1, tab2, panel1, panel2, after;
  NodeHandle add(NodeKind k, std::initializer_list<std::pair<AttributeKey, const char*>> attrs = {}) {
    NodeHandle h = *a.create_node(k, next++);
    for (auto [kk, v] : attrs) (void)a.set_attribute(h, kk, AttributeValue::text(v));
    return h;
  }
  Nav(const char* accessory_on = nullptr) {
    container = add(NodeKind::View, {{key::navigationKey, "root"}});
    panel1 = add(NodeKind::View, {{key::accessibilityRole, "tabpanel"}, {key::id, "p1"}});
    panel2 = add(NodeKind::View, {{key::accessibilityRole, "tabpanel"}, {key::id, "p2"}});
    tablist = add(NodeKind::View, {{key::accessibilityRole, "tablist"}});
    tab1 = add(NodeKind::Pressable, {{key::accessibilityRole, "tab"}, {key::accessibilityControls, "p1"}});
    tab2 = add(NodeKind::Pressable, {{key::accessibilityRole, "tab"}, {key::accessibilityControls, "p2"},
                                     {key::rel, "tab SEARCH"}});
    after = add(NodeKind::View);
    (void)a.set_children(container, {panel1, panel2, tablist, after});
    (void)a.set_children(tablist, {tab1, tab2});
    if (accessory_on) (void)a.set_attribute(tablist, key::navigationTabAccessory, AttributeValue::text(accessory_on));
  }
  void id(NodeHandle h, const char* v) { (void)a.set_attribute(h, key::id, AttributeValue::text(v)); }
};

TEST(TabBars, TabsPanelsAndSearch) {
  Nav n;
  auto bar = describe_tab_bar(n.a, n.container.slot);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->tabs, (std::vector<std::uint32_t>{n.a.external_id_of(n.tab1.slot), n.a.external_id_of(n.tab2.slot)}));
  EXPECT_EQ(bar->panels, (std::vector<std::uint32_t>{n.a.external_id_of(n.panel1.slot), n.a.external_id_of(n.panel2.slot)}));
  EXPECT_EQ(bar->search_tab, 1u);
  EXPECT_EQ(bar->tablist, n.a.external_id_of(n.tablist.slot));
  EXPECT_TRUE(is_outermost_tablist(n.a, n.tablist.slot));

  Arena empty;
  NodeHandle lone = *empty.create_node(NodeKind::View, 1);
  EXPECT_FALSE(describe_tab_bar(empty, lone.slot));
}

TEST(TabBars, AccessoryVerdicts) {
  struct Case {
    const char* where;
    AccessoryVerdict want;
    bool accepted;
  } cases[] = {
      {"tablist", AccessoryVerdict::HoldsTabs, false},
      {"tab", AccessoryVerdict::InTablist, false},
      {"in-panel", AccessoryVerdict::InPanel, false},
      {"after", AccessoryVerdict::Accepted, true},
      {"nowhere", AccessoryVerdict::Accepted, false},
  };
  for (const Case& c : cases) {
    Nav n("acc");
    std::string w = c.where;
    if (w == "tablist") n.id(n.tablist, "acc");
    if (w == "tab") n.id(n.tab1, "acc");
    if (w == "in-panel") {
      NodeHandle inner = n.add(NodeKind::View, {{key::id, "acc"}});
      (void)n.a.set_children(n.panel1, {inner});
    }
    if (w == "after") n.id(n.after, "acc");
    auto bar = describe_tab_bar(n.a, n.container.slot);
    ASSERT_TRUE(bar) << w;
    EXPECT_EQ(bar->verdict, c.want) << w;
    EXPECT_EQ(bar->accessory.has_value(), c.accepted) << w;
    EXPECT_EQ(bar->accessory_unmatched, w == "nowhere") << w;
  }
  Nav twice("acc");
  NodeHandle second = twice.add(NodeKind::View, {{key::id, "acc"}});
  twice.id(twice.after, "acc");
  (void)twice.a.set_children(twice.container, {twice.panel1, twice.panel2, twice.tablist, twice.after, second});
  EXPECT_EQ(describe_tab_bar(twice.a, twice.container.slot)->verdict, AccessoryVerdict::Several);

  Nav hidden("acc");
  hidden.id(hidden.after, "acc");
  auto none = std::make_shared<style::StyleRecord>();
  ASSERT_TRUE(style::parse_style_value(*none, prop::display, style::StyleInput::text("none")));
  (void)hidden.a.set_style(hidden.after, none);
  auto hb = describe_tab_bar(hidden.a, hidden.container.slot);
  EXPECT_FALSE(hb->accessory);
  EXPECT_EQ(hb->verdict, AccessoryVerdict::Accepted);
  EXPECT_FALSE(hb->accessory_unmatched);

  Nav before("acc");
  NodeHandle early = before.add(NodeKind::View, {{key::id, "acc"}});
  (void)before.a.set_children(before.container, {early, before.panel1, before.panel2, before.tablist});
  EXPECT_EQ(describe_tab_bar(before.a, before.container.slot)->verdict, AccessoryVerdict::BeforePanel);
}

}  // namespace
}  // namespace kernel::arena
