#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "front/kit/build_info.h"
#include "front/kit/launch_switches.h"

namespace front::kit {
namespace {

TEST(EnvironmentFilter, RefusedNames) {
  struct Case {
    const char* name;
    bool refused;
  } cases[] = {
      {"LORAM_AGENT", true},     {"LORAM_HATCHES", true},  {"LORAM_MODULES", true}, {"LORAM_PLAN", true},
      {"LORAM_DEV_PLAN", true},  {"LORAM_STORE", true},    {"LORAM_AGENT_", true},  {"LORAM_AGENT_BIND", true},
      {"LORAM_AGENTX", false},   {"loram_agent", false},   {"LORAM_DEVICE", false}, {"LORAM_LISTEN_DYLIB", false},
      {"LORAM_SMOKE", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_refused_switch(c.name), c.refused) << c.name;
}

TEST(EnvironmentFilter, ProductionBuildsDropRefusedSwitches) {
  Environment env{{"LORAM_PLAN", "p"}, {"LORAM_AGENT_BIND", "clipboard"}, {"LORAM_DEVICE", "d"}, {"HOME", "/h"}};
  std::string written;
  auto err = [&](std::string_view line) { written += line; };
  EXPECT_EQ(filtered_environment(env, false, err), env);  // a development build keeps everything
  EXPECT_TRUE(written.empty());

  ::setenv("LORAM_PLAN", "p", 1);
  ::setenv("LORAM_AGENT_BIND", "clipboard", 1);
  auto kept = filtered_environment(env, true, err);
  EXPECT_EQ(kept, (Environment{{"LORAM_DEVICE", "d"}, {"HOME", "/h"}}));
  EXPECT_EQ(written,
            "loram: a production build ignores LORAM_AGENT_BIND, LORAM_PLAN (KDR 1069.007 D2, KDR 1024 D5)\n");
  EXPECT_EQ(std::getenv("LORAM_PLAN"), nullptr);
  EXPECT_EQ(std::getenv("LORAM_AGENT_BIND"), nullptr);

  written.clear();
  filtered_environment({{"HOME", "/h"}}, true, err);
  EXPECT_TRUE(written.empty());
}

TEST(LaunchSwitches, AgentFlags) {
  auto sw = [](Environment env, bool production = false) {
    return LaunchSwitches::from(filtered_environment(std::move(env), production, [](std::string_view) {}),
                                production);
  };
  auto live = sw({{"LORAM_AGENT", "live"}});
  EXPECT_TRUE(live.agentPresent);
  EXPECT_FALSE(live.agentMode || live.agentOwnsClock);

  auto owns = sw({{"LORAM_AGENT", "1"}, {"LORAM_FILL_SYNC", "0"}});
  EXPECT_TRUE(owns.agentOwnsClock);
  EXPECT_FALSE(owns.postsTimerAdvances);

  auto platform = sw({{"LORAM_AGENT", "1"}, {"LORAM_AGENT_TIMING", "platform"}});
  EXPECT_FALSE(platform.agentOwnsClock);
  EXPECT_TRUE(platform.postsTimerAdvances);
  EXPECT_FALSE(sw({{"LORAM_AGENT", "1"}, {"LORAM_AGENT_TIMING", "platform"}, {"LORAM_FILL_SYNC", "1"}})
                   .postsTimerAdvances);

  EXPECT_EQ(sw({{"LORAM_AGENT_BIND", ",clipboard,,time "}}).agentBinds,
            (std::set<std::string>{"clipboard", "time "}));
  for (const char* v : {"true", "01", "1 "}) EXPECT_FALSE(sw({{"LORAM_AGENT", v}}).agentMode) << v;

  // A production start honours none of them.
  auto prod = sw({{"LORAM_AGENT", "1"}, {"LORAM_AGENT_BIND", "clipboard"}, {"LORAM_SMOKE", "1"}}, true);
  EXPECT_FALSE(prod.agentMode || prod.agentPresent || prod.agentOwnsClock);
  EXPECT_TRUE(prod.agentBinds.empty());
  EXPECT_TRUE(prod.smoke);  // not a refused switch
}

TEST(LaunchSwitches, ManifestTrust) {
  EXPECT_TRUE(manifest_is_production(R"({"embedded":{"trust":"production"}})"));
  EXPECT_FALSE(manifest_is_production(R"({"embedded":{"trust":"development"}})"));
  EXPECT_FALSE(manifest_is_production(R"({"embedded":"production"})"));
  EXPECT_FALSE(manifest_is_production("not json"));
  EXPECT_FALSE(manifest_is_production(""));
  EXPECT_FALSE(manifest_is_production(R"([{"embedded":{"trust":"production"}}])"));
}

TEST(LaunchSwitches, SmokeMarksNeedTheSwitch) {
  bool called = false;
  if (!launch_switches().smoke) {
    record_smoke_mark([&] {
      called = true;
      return std::string("x");
    });
    EXPECT_FALSE(called);
    EXPECT_TRUE(smoke_marks().empty());
  }
  double first = launch_millis();  // fixes the epoch: at or just below 0
  EXPECT_LE(first, 1.0);
  EXPECT_GE(launch_millis(), first);
}

using namespace build_info;

TEST(BuildInfo, InformationListBesideTheExecutable) {
  auto dir = std::filesystem::temp_directory_path() / "front-kit-build-info";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "app-Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.example.orvanel</string>
  <key>CFBundleName</key><string>Orvanel &amp; Co</string>
  <key>LoramDevMenu</key><true/>
  <key>Nested</key><array><string>x</string><dict><key>a</key><string>b</string></dict></array>
  <key>CFBundleVersion</key><integer>42</integer>
  <key>CFBundleShortVersionString</key><string>1.2</string>
</dict></plist>)";
  auto info = load_info_dictionary((dir / "app").string());
  EXPECT_EQ(display_name(info), "Orvanel & Co");
  EXPECT_EQ(dev_menu_setting({}, info, std::nullopt), DevMenu::on);
  EXPECT_EQ(dev_menu_setting({{"LORAM_DEV_MENU", "0"}}, info, std::nullopt), DevMenu::off);
  EXPECT_EQ(dev_menu_setting({{"LORAM_DEV_MENU", ""}}, {}, false), DevMenu::on);
  EXPECT_EQ(dev_menu_setting({}, {}, false), DevMenu::off);
  EXPECT_EQ(dev_menu_setting({}, {}, std::nullopt), DevMenu::unset);
  auto now = std::chrono::system_clock::now();
  auto lines = build_lines(info, std::nullopt, now);
  EXPECT_EQ(lines[0], "Orvanel & Co \u2014 com.example.orvanel");
  EXPECT_EQ(lines[1], "version 1.2 (?)");  // a number is not text
  auto missing = load_info_dictionary((dir / "other").string());
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(display_name(missing), "Loram");
  auto bare = build_lines(missing, std::nullopt, now);
  EXPECT_EQ(bare, (std::vector<std::string>{"? \u2014 ?", "version ? (?)"}));
  std::filesystem::remove_all(dir);
}

TEST(BuildInfo, ReleaseFlagAgesAndLines) {
  EXPECT_FALSE(is_release_build(false, {{"LoramBuildKind", std::string("Release")}}));
  EXPECT_TRUE(is_release_build(false, {{"LoramBuildKind", std::string("archive")}}));
  EXPECT_TRUE(is_release_build(true, {}));
  struct Age {
    double s;
    const char* text;
  } ages[] = {{59, "just now"}, {60, "1 min ago"}, {3599, "59 min ago"}, {3600, "1 h ago"},
              {86399, "23 h ago"}, {86400, "1 d ago"}, {-5, "just now"}};
  for (const auto& a : ages) EXPECT_EQ(relative_age(a.s), a.text) << a.s;

  EXPECT_TRUE(parse_build_time("2026-12-01T10:00:00Z"));
  EXPECT_TRUE(parse_build_time("2026-12-01T10:00:00.250+02:00"));
  EXPECT_FALSE(parse_build_time("2026-12-01"));
  EXPECT_EQ(*parse_build_time("2026-12-01T12:00:00+02:00"), *parse_build_time("2026-12-01T10:00:00Z"));

  InfoDictionary info{{"LoramCommit", std::string("abc")},
                      {"LoramCommitDirty", std::string("true")},
                      {"LoramAppCommit", std::string("0123456789abcdef")},
                      {"LoramAppCommitDirty", true},
                      {"LoramAppBranch", std::string("main")},
                      {"LoramBuildKind", std::string("release")},
                      {"LoramDistributionRevision", std::string("7")},
                      {"LoramBuildTime", std::string("2026-12-01T10:00:00Z")},
                      {"LoramBuildHost", std::string("builder")}};
  auto now = *parse_build_time("2026-12-01T12:30:00Z");
  auto lines = build_lines(info, std::string("extra"), now);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_TRUE(lines[2].starts_with("built 2026-12-0")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(" (2 h ago) on builder")) << lines[2];
  EXPECT_EQ(lines[3], "loram2 abc");
  EXPECT_EQ(lines[4], "app 0123456789 (dirty) on main");
  EXPECT_EQ(lines[5], "release");
  EXPECT_EQ(lines[6], "revision 7");
  EXPECT_EQ(lines[7], "extra");
  EXPECT_FALSE(release_notes({{"LoramReleaseNotes", std::string("")}}));
  EXPECT_EQ(about_text({"a", "b"}, std::nullopt), "a\nb");
  EXPECT_EQ(about_text({"a"}, std::string("n")), "a\n\nRelease notes\nn");
  const std::uint8_t raw[] = {'x', 0xFF, 0, 'y'};
  EXPECT_EQ(c_string_text(raw), "x\uFFFD");
  EXPECT_NE(machine_description().find(" \u00B7 "), std::string::npos);
}

}  // namespace
}  // namespace front::kit
