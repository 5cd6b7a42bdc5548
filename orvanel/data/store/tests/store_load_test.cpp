// The store's initial state and its start-up load from a data directory.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/store/library.h"
#include "orvanel/data/store/store.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;
using testing::DataDir;
using testing::line;
using testing::meeting;
using testing::numbered_id;

std::string words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += (i ? " w" : "w") + std::to_string(i);
  return out;
}

records::Meeting talk(int n, double start, int word_count = 30) {
  records::Meeting m = meeting(numbered_id(n), "Meeting " + std::to_string(n), start);
  m.lines.push_back(line(words(word_count), std::nullopt, 0));
  return m;
}

void write_file(const fs::path& p, std::string_view bytes) {
  ASSERT_TRUE(base::write_file_atomic(p, bytes));
}

TEST(StoreInitial, ProvidersAndCachesFollowTheAutomationSwitch) {
  OrvanelStore plain = OrvanelStore::make(false);
  ASSERT_EQ(plain.providers.size(), 4u);
  EXPECT_EQ(plain.providers[0].name, "claude");
  EXPECT_EQ(plain.providers[0].models.size(), 3u);
  EXPECT_FALSE(plain.providers[0].available);
  EXPECT_EQ(plain.providers[0].status, "");
  EXPECT_TRUE(plain.providers[1].models.empty());
  EXPECT_FALSE(plain.permissions);
  EXPECT_FALSE(plain.globe_key_usage);
  EXPECT_EQ(plain.speech_status, "Speech model ready");
  EXPECT_FALSE(plain.data_dir);

  OrvanelStore agent = OrvanelStore::make(true);
  EXPECT_EQ(agent.providers[0].status, "3 models");
  EXPECT_EQ(agent.providers[3].status, "1 model");
  EXPECT_EQ(agent.providers[3].models[0].first, "llama3.2:latest");
  for (const SummaryProvider& p : agent.providers)
    EXPECT_TRUE(p.available) << p.name;
  ASSERT_TRUE(agent.permissions);
  EXPECT_TRUE(agent.permissions->microphone && agent.permissions->accessibility &&
              agent.permissions->input_monitoring);
  EXPECT_EQ(agent.globe_key_usage, 1);
}

// Start-up never fails on the settings file: anything that is not a valid
// record leaves every setting at its default, and the file is left alone.
TEST(StoreLoad, SettingsFileStates) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no file at all
    records::Hotkey hotkey;
    bool sounds;
  };
  const Case cases[] = {
      {"missing", std::nullopt, records::Hotkey::Fn, true},
      {"empty", "", records::Hotkey::Fn, true},
      {"corrupt", "{\"hotkey\":\"rightOption\",", records::Hotkey::Fn, true},
      {"wrong case", "{\"hotkey\":\"RightOption\",\"play_sounds\":false}", records::Hotkey::Fn, true},
      // A later version's file: keys this version does not know are skipped.
      {"future version", "{\"version\":9,\"theme\":\"dark\",\"hotkey\":\"rightOption\"}",
       records::Hotkey::RightOption, true},
      {"array form", "[\"off\"]", records::Hotkey::Fn, true},
      {"valid", "{\"play_sounds\":false}", records::Hotkey::Fn, false},
  };
  for (const Case& c : cases) {
    DataDir dir;
    if (c.file) write_file(dir.path() / "settings.json", *c.file);
    OrvanelStore s = OrvanelStore::load(dir.path(), false);
    EXPECT_EQ(s.settings.hotkey, c.hotkey) << c.what;
    EXPECT_EQ(s.settings.play_sounds, c.sounds) << c.what;
    EXPECT_EQ(s.data_dir, dir.path()) << c.what;
    if (c.file) {
      auto kept = records::read_data_file(dir.path() / "settings.json");
      ASSERT_TRUE(kept) << c.what;
      EXPECT_EQ(*kept, *c.file) << c.what;
    }
  }
  DataDir dir;
  write_file(dir.path() / "settings.json", "[\"off\"]");
  EXPECT_EQ(OrvanelStore::load(dir.path(), false).settings.meeting_mode, records::MeetingMode::Off);
}

TEST(StoreLoad, NoDataDirectoryGivesAnEmptyStore) {
  testing::TempDir tmp;
  OrvanelStore s = OrvanelStore::load(tmp.path() / "absent", false);
  EXPECT_TRUE(s.meetings.empty());
  EXPECT_TRUE(s.folders.empty());
  EXPECT_TRUE(s.history.empty());
  EXPECT_FALSE(fs::exists(tmp.path() / "absent"));
}

TEST(StoreLoad, MeetingFilesOrderAndSkippedNames) {
  DataDir dir;
  dir.write(talk(1, 100));
  dir.write(talk(2, 300));
  dir.write(talk(3, 200));
  records::Meeting other = talk(4, 500);
  auto text = records::encode_meeting_json(other);
  ASSERT_TRUE(text);
  for (const char* name : {".draft.json", "notes.JSON", "x.json.tmp", "folders.json"})
    dir.write_raw(name, *text);
  fs::path broken = dir.write_raw("broken.json", "{\"id\":");
  write_file(dir.meetings() / "folders.json", "[\"Work\",\"Home\"]");

  OrvanelStore s = OrvanelStore::load(dir.path(), false);
  ASSERT_EQ(s.meetings.size(), 3u);
  EXPECT_EQ(s.meetings[0].id, numbered_id(2));
  EXPECT_EQ(s.meetings[1].id, numbered_id(3));
  EXPECT_EQ(s.meetings[2].id, numbered_id(1));
  EXPECT_TRUE(fs::exists(broken));
  EXPECT_EQ(s.folders, (std::vector<std::string>{"Work", "Home"}));
}

TEST(StoreLoad, InterruptedRecordingsAreRepairedAndSaved) {
  DataDir dir;
  records::Meeting open = talk(1, 1000);
  open.ended_at.reset();
  open.lines.push_back(line(words(30), std::nullopt, 125.0));
  dir.write(open);
  records::Meeting empty_open = meeting(numbered_id(2), "Silent", 2000);
  empty_open.ended_at.reset();
  empty_open.starred = true;  // kept although it has no words
  dir.write(empty_open);

  OrvanelStore s = OrvanelStore::load(dir.path(), false);
  ASSERT_EQ(s.meetings.size(), 2u);
  const records::Meeting& fixed = s.meetings[1];
  ASSERT_TRUE(fixed.ended_at);
  EXPECT_EQ(fixed.ended_at->seconds, 1130.0);
  EXPECT_EQ(fixed.summary_error,
            "Recording was interrupted. The transcript up to that point was saved.");
  EXPECT_EQ(s.meetings[0].ended_at->seconds, 2000.0);
  auto on_disk = records::read_meeting_file(records::meeting_file_path(dir.path(), numbered_id(1)));
  ASSERT_TRUE(on_disk);
  EXPECT_EQ(*on_disk, fixed);
}

TEST(StoreLoad, NearEmptyMeetingsAreDiscardedWithTheirFiles) {
  struct Case {
    const char* what;
    int words;
    double length;  // seconds; negative: no end
    std::optional<records::MeetingKind> kind;
    bool starred;
    bool kept;
  };
  const Case cases[] = {
      {"no words", 0, 3600, std::nullopt, false, false},
      {"no words, starred", 0, 3600, std::nullopt, true, true},
      {"voice note, 3 words, 10 s", 3, 10, records::MeetingKind::Note, false, true},
      {"meeting, 3 words, 10 s", 3, 10, records::MeetingKind::Meeting, false, false},
      {"no kind, 3 words, 10 s", 3, 10, std::nullopt, false, false},
      {"20 words, 5 s", 20, 5, std::nullopt, false, true},
      {"19 words, 60 s", 19, 60.0, std::nullopt, false, true},
      {"19 words, 59.9 s", 19, 59.9, std::nullopt, false, false},
      // Repaired first (end = last line + 5 s), then too short.
      {"19 words, interrupted", 19, -1, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    DataDir dir;
    records::Meeting m = meeting(numbered_id(7), "M", 1000);
    if (c.words) m.lines.push_back(line(words(c.words), std::nullopt, 0));
    if (c.length >= 0)
      m.ended_at = records::CfDate{1000 + c.length};
    else
      m.ended_at.reset();
    m.kind = c.kind;
    if (c.starred) m.starred = true;
    fs::path file = dir.write(m);
    OrvanelStore s = OrvanelStore::load(dir.path(), false);
    EXPECT_EQ(s.meetings.size(), c.kept ? 1u : 0u) << c.what;
    EXPECT_EQ(fs::exists(file), c.kept) << c.what;
  }
}

TEST(StoreLoad, UnreadableHistoryIsSetAside) {
  DataDir dir;
  write_file(dir.path() / "history.json", "[{\"broken\"");
  OrvanelStore s = OrvanelStore::load(dir.path(), false);
  EXPECT_TRUE(s.history.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "history.json"));
  auto kept = records::read_data_file(dir.path() / "history.json.corrupt");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "[{\"broken\"");

  DataDir good;
  write_file(good.path() / "history.json",
             "[{\"id\":\"4F1A2B3C-0000-4000-8000-000000000001\",\"date\":5,\"app\":\"Notes\","
             "\"raw\":\"hello\"}]");
  OrvanelStore g = OrvanelStore::load(good.path(), false);
  ASSERT_EQ(g.history.size(), 1u);
  EXPECT_EQ(g.history[0].raw, "hello");
  EXPECT_FALSE(fs::exists(good.path() / "history.json.corrupt"));
}

}  // namespace
}  // namespace orvanel::store
