#include <gtest/gtest.h>

#include <cmath>

#include "base/fault.h"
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

#include "front/core/event_values.h"

namespace front::core {
namespace {

TEST(EventValues, PointerKindsAndPressInputs) {
  EXPECT_FALSE(pointer_kind(32));
  EXPECT_EQ(pointer_kind(65), PointerKind::cancel);
  EXPECT_EQ(PressInput::no_pointer(), PressInput(0, ""));
  EXPECT_THROW(PressInput(-1, "mouse"), base::InternalFault);
  EXPECT_THROW(PressInput(1, "stylus"), base::InternalFault);
}

TEST(EventValues, PointerText) {
  PointerSample s;
  s.x = 3.5;
  s.y = 4;
  s.buttons = 1;
  s.pressure = 0.5;
  s.type = "mouse";
  s.id = 1;
  s.clientX = 10;
  s.clientY = 20;
  s.isPrimary = true;
  EXPECT_EQ(s.event_text(), "3.5,4.0,0,1,0.5,mouse,1,10.0,20.0,,true");
  struct Case {
    double pressure;
    const char* written;
  } cases[] = {{1.7, "1.0"}, {-0.2, "0.0"}, {std::nan(""), "0.0"}};
  for (const auto& c : cases) {
    s.pressure = c.pressure;
    EXPECT_EQ(s.event_text(), std::string("3.5,4.0,0,1,") + c.written + ",mouse,1,10.0,20.0,,true");
  }
}

TEST(EventValues, FieldTexts) {
  EXPECT_EQ(field_event_text::selection(2, 2, "none", "hello"), "2,2,none,hello");
  EXPECT_EQ(field_event_text::input("insertText", std::string("a,b"), true, false, "xa,by", 4, 4, "none"),
            "insertText,1,0,3,a,b4,4,none,xa,by");
  EXPECT_EQ(field_event_text::input("deleteContentBackward", std::nullopt, true, false, "abc", 3, 3, "none"),
            "deleteContentBackward,1,0,-1,3,3,none,abc");
  EXPECT_EQ(field_event_text::input("insertText", std::string(""), false, true, "v", 0, 0, "none"),
            "insertText,0,1,0,0,0,none,v");
  EXPECT_EQ(field_event_text::input("insertText", std::string("\xC3\xA9"), false, false, "", 1, 1, "none"),
            "insertText,0,0,2,\xC3\xA9" "1,1,none,");
}

}  // namespace
}  // namespace front::core
