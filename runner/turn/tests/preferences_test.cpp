#include "runner/turn/preferences.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using Bindings = std::vector<ViewBinding>;
using Lines = std::vector<std::string>;

TEST(HostPreferences, FirstLineBindings) {
  struct Case {
    std::string_view text;
    std::optional<Bindings> want;
  };
  for (const Case& c : {
           Case{"view-bindings card.title list.items.count", Bindings{{"card", "title"}, {"list", "items.count"}}},
           Case{"view-bindings plain", Bindings{}},
           Case{"view-bindings a.b\u3000c.d\r\nagent x", Bindings{{"a", "b"}, {"c", "d"}}},
           Case{"view-bindings ", Bindings{}},
           Case{"view-bindings", std::nullopt},
           Case{"x\nview-bindings a.b", std::nullopt},
       })
    EXPECT_EQ(first_line_bindings(c.text), c.want) << c.text;
}

TEST(HostPreferences, LinesByKind) {
  auto lines = preference_lines("view-bindings a.b\nagent\n\nagent x\nview-bindings c.d\nplain one");
  EXPECT_EQ(lines.agent, Lines{"x"});
  EXPECT_EQ(lines.plain, (Lines{"agent", "plain one"}));
}

struct Hooks : PreferenceHooks {
  Lines calls;
  void apply_preferences(const PreferenceLines& l) override {
    calls.push_back("prefs " + std::to_string(l.plain.size()) + " " + std::to_string(l.agent.size()));
  }
  void apply_bindings(const Bindings& b, bool listener) override {
    calls.push_back("bindings " + std::to_string(b.size()) + (listener ? " listener" : ""));
  }
  void clear_bindings() override { calls.push_back("clear"); }
};

TEST(HostPreferences, BindingsThatGoAwayAreWithdrawnFirst) {
  HostPreferences host;
  host.listener = std::make_shared<Lines>();
  Hooks hooks;
  set_host_preferences(host, &hooks, "view-bindings a.b\nagent x");
  EXPECT_EQ(hooks.calls, (Lines{"prefs 0 1", "bindings 1 listener"}));
  hooks.calls.clear();
  set_host_preferences(host, &hooks, "plain");
  EXPECT_EQ(hooks.calls, (Lines{"clear", "prefs 1 0", "bindings 0 listener"}));
  EXPECT_EQ(*host.listener, Lines{"{}"});
  set_host_preferences(host, &hooks, "\xff");  // not UTF-8: the empty text
  EXPECT_EQ(host.text, "");
  set_host_preferences(host, nullptr, "view-bindings a.b");  // no runtime: kept for the next one
  hooks.calls.clear();
  apply_host_preferences(host, &hooks);
  EXPECT_EQ(hooks.calls, (Lines{"prefs 0 0", "bindings 1 listener"}));
}

}  // namespace
}  // namespace runner
