// Demonstration seeding: never over a user's data, and the scenarios.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/atomic_file.h"
#include "orvanel/data/store/ops.h"
#include "orvanel/data/store/seed.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;
using records::CfDate;

constexpr CfDate kNow{800000000};

OrvanelStore store_at(const fs::path& dir, bool allowed) {
  OrvanelStore s = OrvanelStore::make(false);
  s.data_dir = dir;
  s.seeding_allowed = allowed;
  return s;
}

TEST(Seed, NeverWipesAUsersDataDirectory) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "data";
  fs::create_directories(dir / "Meetings");
  ASSERT_TRUE(base::write_file_atomic(dir / "Meetings" / "mine.json", "{}"));

  // Without the switch, and with the switch but no marker: refused, nothing deleted.
  for (bool allowed : {false, true}) {
    OrvanelStore s = store_at(dir, allowed);
    ActionReply r = op_seed_scenario(s, "populate", kNow);
    EXPECT_EQ(r.error, "Refusing to seed test scenario over a data directory it did not create.");
    EXPECT_TRUE(fs::exists(dir / "Meetings" / "mine.json"));
    EXPECT_TRUE(s.meetings.empty());
  }

  // The live Application Support folder is refused whatever else holds.
  const fs::path live = tmp.path() / "Library/Application Support/Orvanel";
  OrvanelStore s = store_at(live, true);
  if (!std::getenv("LORAM_AGENT") && !std::getenv("ORVANEL_DATA_DIR")) {
    EXPECT_EQ(op_seed_scenario(s, "populate", kNow).error,
              "Refusing to seed test scenario over live Application Support directory.");
    EXPECT_FALSE(fs::exists(live));
  }
}

TEST(Seed, SeedsAnEmptyDirectoryAndAgainOverItsOwn) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "demo";
  OrvanelStore s = store_at(dir, true);
  ActionReply r = op_seed_scenario(s, "populate", kNow);
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(r.value, "populate");
  EXPECT_TRUE(fs::exists(dir / kSeedMarkerFile));
  EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(s.meetings.size(), 3u);
  EXPECT_EQ(s.folders, (std::vector<std::string>{"Hiring", "Product"}));
  EXPECT_TRUE(fs::exists(dir / "Meetings" / "F7982D60-2011-4EB4-B8F4-79B5077B4385.json"));
  EXPECT_TRUE(fs::exists(dir / "Actions" / "Proposed" / "search-docs.json"));

  // A reload sees the same library.
  OrvanelStore loaded = OrvanelStore::load(dir, false);
  EXPECT_EQ(loaded.meetings.size(), 3u);
  EXPECT_EQ(loaded.commands.size(), 2u);
  EXPECT_EQ(loaded.proposals.size(), 1u);
  EXPECT_EQ(loaded.history.size(), 2u);

  // Seeding "empty" over its own directory leaves only the empty files.
  ASSERT_TRUE(op_seed_scenario(s, "empty", kNow).success);
  ASSERT_TRUE(op_seed_scenario(s, "empty", kNow).success);
  EXPECT_TRUE(s.meetings.empty());
  EXPECT_FALSE(fs::exists(dir / "Meetings" / "F7982D60-2011-4EB4-B8F4-79B5077B4385.json"));
  EXPECT_TRUE(fs::exists(dir / "settings.json"));
}

TEST(Seed, ScenariosInMemory) {
  OrvanelStore s = OrvanelStore::make(false);
  ASSERT_TRUE(op_seed_scenario(s, "live", kNow).success);
  EXPECT_EQ(s.recording, RecordingState::Recording);
  ASSERT_TRUE(s.live_meeting);
  // The live meeting has run for 492 seconds and is kept when it stops.
  ActionReply stop = op_record_stop(s, kNow);
  EXPECT_EQ(stop.value, "A1111111-2222-4333-8444-555555555555");
  EXPECT_EQ(s.recording, RecordingState::Summarizing);

  ASSERT_TRUE(op_seed_scenario(s, "firstrun", kNow).success);
  ASSERT_TRUE(s.permissions);
  EXPECT_TRUE(s.permissions->microphone);
  EXPECT_FALSE(s.permissions->accessibility);
  EXPECT_TRUE(s.meetings.empty());

  ASSERT_TRUE(op_seed_scenario(s, "overlay_handsfree", kNow).success);
  EXPECT_EQ(s.hotkey_state, HotkeyState::HandsFree);
  EXPECT_EQ(s.live_caption, "Drafting release notes hands-free");
  ASSERT_TRUE(op_seed_scenario(s, "call_prompt", kNow).success);
  EXPECT_EQ(s.call_prompt->key, "us.zoom.xos");
  EXPECT_EQ(s.commands.front().path, "/mem/Actions/join-standup.json");
  EXPECT_EQ(op_seed_scenario(s, "nonsense", kNow).error, "Unknown scenario 'nonsense'.");
}

}  // namespace
}  // namespace orvanel::store
