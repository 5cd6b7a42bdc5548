#include <gtest/gtest.h>

#include "front/core/preferences.h"

namespace front::core {
namespace {

TEST(Preferences, Bits) {
  auto build = [](std::string_view contrast, std::string_view gamut, std::uint32_t display,
                  std::string_view reader) {
    return Preferences::build(false, false, contrast, false, 0, gamut, display, reader, false).rawValue;
  };
  EXPECT_EQ(build("custom", "srgb", 0, "unknown"), 0x4u | 0x8u);
  EXPECT_EQ(build("Custom", "srgb", 0, "unknown"), 0u);
  EXPECT_EQ(build("more", "p3", 0, "unknown"), 0x4u | 0x100u);
  EXPECT_EQ(build("no-preference", "rec2020", 0, "on"), 0x200u | 0x40000u);
  EXPECT_EQ(build("", "", 6u << 8, "unknown"), 0x3000u);
  EXPECT_EQ(build("", "", 1u | (1u << 16), "off"), 0x400u | 0x4000u | 0x20000u);
  EXPECT_EQ(Preferences::build(true, true, "", true, 0x100000, "", 0, "", true).rawValue,
            0x1u | 0x2u | 0x10u | 0x100000u | 0x10000000u);
  EXPECT_FALSE(Preferences::display_mode(7));
  EXPECT_EQ(Preferences::display_mode(6), Preferences::DisplayMode::tabbed);
}

TEST(NavigationBack, WayAndTarget) {
  using navigation_back::Way;
  auto none = [] { return std::optional<std::string>(""); };
  auto home = [] { return std::optional<std::string>("home"); };
  EXPECT_FALSE(navigation_back::way(std::nullopt, false, true, none));
  EXPECT_EQ(navigation_back::way(std::nullopt, false, false, home), (Way{Way::Kind::pop, 0, ""}));
  EXPECT_EQ(navigation_back::way(std::nullopt, false, true, home), (Way{Way::Kind::navigate, 0, "home"}));
  EXPECT_FALSE(navigation_back::way(std::nullopt, true, true, home));
  EXPECT_EQ(navigation_back::way(9, true, true, home), (Way{Way::Kind::press, 9, ""}));

  struct C {
    std::uint32_t id;
    std::string key;
    bool preferred;
  };
  std::vector<C> cs{{12, "back", false}, {7, "back", false}, {3, "other", true}};
  auto t = navigation_back::target<C>(
      std::string("back"), cs, [](const C& c) { return c.id; }, [](const C& c) { return c.key; },
      [](const C&) { return true; }, [](const C& c) { return c.preferred; }, [](const C&) { return false; },
      [](const C&) { return false; });
  ASSERT_TRUE(t);
  EXPECT_EQ(t->id, 7u);
  EXPECT_FALSE(navigation_back::target<C>(
      std::string(""), cs, [](const C& c) { return c.id; }, [](const C& c) { return c.key; },
      [](const C&) { return true; }, [](const C&) { return true; }, [](const C&) { return false; },
      [](const C&) { return false; }));
  EXPECT_FALSE(non_empty(std::string("")));
  EXPECT_EQ(non_empty(std::string("a")), "a");
}

}  // namespace
}  // namespace front::core
