#include "front/kit/links.h"

#include <gtest/gtest.h>

namespace front::kit {
namespace {

struct Presenter {};
struct Navigating {
  virtual ~Navigating() = default;
  virtual bool linked() const = 0;
};
struct NoNavigation : Navigating {
  explicit NoNavigation(Presenter&) {}
  bool linked() const override { return false; }
};
struct NavigationHost : Navigating {
  bool linked() const override { return true; }
};
struct Notifying {
  virtual ~Notifying() = default;
};
struct NoNotifications : Notifying {};

TEST(CapabilityLinks, EmptySlotsGiveFallbacks) {
  FactorySlot<Navigating, Presenter> slot;
  Presenter one, two;
  Lazy<Navigating, Presenter, NoNavigation> a, b;
  Navigating& first = a.get(slot, one);
  EXPECT_FALSE(first.linked());
  EXPECT_EQ(&a.get(slot, one), &first);  // one fallback per owner
  EXPECT_NE(&b.get(slot, two), &first);  // another window gets its own
  // Filling the slot later leaves resolved owners as they were.
  slot.factory = [](Presenter&) { return std::make_unique<NavigationHost>(); };
  EXPECT_FALSE(a.get(slot, one).linked());
  Lazy<Navigating, Presenter, NoNavigation> c;
  EXPECT_TRUE(c.get(slot, one).linked());
  EXPECT_TRUE((resolve_at_creation<Navigating, Presenter, NoNavigation>(slot, one)->linked()));

  InstanceSlot<Notifying> notifications;
  auto n1 = resolve_per_use<Notifying, NoNotifications>(notifications);
  auto n2 = resolve_per_use<Notifying, NoNotifications>(notifications);
  EXPECT_NE(n1, n2);  // a new fallback for each use
}

TEST(CapabilityLinks, ImageSources) {
  EXPECT_EQ(image_source_key("assets/a.png?x#y"), "assets/a.png");
  EXPECT_EQ(image_source_key("a#b?c"), "a");
  EXPECT_EQ(image_source_key("plain"), "plain");
  struct Case {
    const char* source;
    bool module;
  } cases[] = {
      {"camera:front", true}, {"media-capture2:x", true}, {"https://x", false}, {"asset:a", false},
      {"Camera:x", false},    {"9cam:x", false},          {"cam_era:x", false}, {"no-colon", false},
      {":x", false},          {"symbol:star", false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_module_image(c.source), c.module) << c.source;
  EXPECT_EQ(route_hatch_event_name(RouteHatchEvent::configuring), "configuring");
  EXPECT_EQ(route_hatch_event(0), RouteHatchEvent::built);
  EXPECT_EQ(route_hatch_event(3), RouteHatchEvent::configuring);
  EXPECT_FALSE(route_hatch_event(4));
  EXPECT_FALSE(route_hatch_event(4294967295u));
}

}  // namespace
}  // namespace front::kit
