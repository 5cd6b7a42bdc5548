// Software updates: when they are on, one controller however often the
// updater is started, and which versions reach the listener.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

#include "orvanel/data/store/system_ops.h"
#include "orvanel/data/store/updater.h"
#include "platform/dispatch/main_queue.h"

namespace orvanel::store {
namespace {

struct CountingFramework final : platform::UpdateFramework {
  int starts = 0;
  platform::UpdateDriverDelegate* delegate = nullptr;
  std::unique_ptr<platform::UpdateController> start(platform::UpdateDriverDelegate& d) override {
    ++starts;
    delegate = &d;
    struct Controller final : platform::UpdateController {
      void check_for_updates() override {}
    };
    return std::make_unique<Controller>();
  }
};

BundleReader bundle(std::map<std::string, std::string, std::less<>> values) {
  return [values](std::string_view key) -> std::optional<std::string> {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Collects what the listener hears (on its own threads).
struct Heard {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<std::string> versions;
  Updater::Listener listener() {
    return [this](const std::string& v) {
      std::lock_guard guard(lock);
      versions.push_back(v);
      cv.notify_all();
    };
  }
  std::vector<std::string> wait(std::size_t n) {
    std::unique_lock guard(lock);
    cv.wait(guard, [&] { return versions.size() >= n; });
    return versions;
  }
};

TEST(Updater, OnlyWithAFeedAndNotForDevelopmentBuildsUnlessAsked) {
  struct Case {
    std::map<std::string, std::string, std::less<>> values;
    const char* dev_switch;
    bool on;
  };
  const Case cases[] = {
      {{}, nullptr, false},
      {{{"SUFeedURL", "  "}}, nullptr, false},
      {{{"SUFeedURL", "https://updates.example/feed.xml"}}, nullptr, true},
      {{{"SUFeedURL", "https://u.example/f"}, {"CFBundleIdentifier", "studio.tallowmarrick.orvanel.dev"}}, "true", false},
      {{{"SUFeedURL", "https://u.example/f"}, {"CFBundleIdentifier", "studio.tallowmarrick.orvanel.dev"}}, "1", true},
  };
  for (const Case& c : cases) {
    if (c.dev_switch)
      ::setenv("ORVANEL_ENABLE_DEV_UPDATES", c.dev_switch, 1);
    else
      ::unsetenv("ORVANEL_ENABLE_DEV_UPDATES");
    auto framework = std::make_shared<CountingFramework>();
    Updater u(framework, bundle(c.values));
    u.setup();
    EXPECT_EQ(u.enabled(), c.on);
    EXPECT_EQ(framework->starts, c.on ? 1 : 0);
  }
  ::unsetenv("ORVANEL_ENABLE_DEV_UPDATES");
  Updater none(std::make_shared<platform::NoUpdateFramework>(), bundle({{"SUFeedURL", "https://u.example/f"}}));
  none.setup();
  EXPECT_FALSE(none.enabled());
  set_update_controller(nullptr);
}

TEST(Updater, StartedTwiceSetsUpOnceAndReportsOnlyBackgroundFinds) {
  platform::dispatch::drain_main_queue();
  auto framework = std::make_shared<CountingFramework>();
  Updater u(framework, bundle({{"SUFeedURL", "https://u.example/f"}}));
  Heard first, second;
  u.start(first.listener(), false);
  u.start(second.listener(), false);  // replaces the listener only
  EXPECT_EQ(platform::dispatch::drain_main_queue(), 1u);
  EXPECT_EQ(framework->starts, 1);
  EXPECT_EQ(second.wait(1), std::vector<std::string>{""});  // nothing pending

  EXPECT_TRUE(u.supports_gentle_reminders());
  EXPECT_TRUE(u.should_handle_scheduled_update(true));
  EXPECT_FALSE(u.should_handle_scheduled_update(false));
  u.will_show_update(true, true, "2.0");          // the user asked: not pending
  u.will_show_update(false, std::nullopt, "  ");  // no version
  u.will_show_update(false, false, "2.1");
  EXPECT_EQ(second.wait(2), (std::vector<std::string>{"", "2.1"}));
  u.will_finish_session();
  EXPECT_EQ(second.wait(3).back(), "");
  EXPECT_TRUE(first.versions.empty());
  set_update_controller(nullptr);

  Updater automated(framework, bundle({{"SUFeedURL", "https://u.example/f"}}));
  automated.start(first.listener(), true);
  EXPECT_EQ(platform::dispatch::drain_main_queue(), 0u);
}

TEST(Updater, VersionText) {
  EXPECT_EQ(app_version(bundle({{"CFBundleShortVersionString", "1.4.2"}}), false), "1.4.2");
  EXPECT_EQ(app_version(bundle({{"CFBundleShortVersionString", " "}}), false), "0.1.0");
  EXPECT_EQ(app_version(bundle({{"CFBundleShortVersionString", "1.4.2"}}), true), "0.1.0");
  EXPECT_EQ(app_version(nullptr, false), "0.1.0");
}

}  // namespace
}  // namespace orvanel::store
