#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "orvanel/data/records/history.h"
#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/records/settings.h"
#include "orvanel/data/records/voice_command_library.h"
#include "orvanel/data/testing/file_size_limit.h"
#include "orvanel/data/testing/temp_dir.h"
#include "orvanel/data/testing/umask_scope.h"

namespace orvanel::records {
namespace {

using testing::TempDir;

std::size_t entries_in(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

Meeting meeting(std::string_view id, std::string title) {
  Meeting m;
  m.id = *UpperUuid::parse(id);
  m.title = std::move(title);
  m.platform = "Zoom";
  m.started_at = CfDate{100.0};
  m.lines.push_back(Line{Speaker::Me, 12.0, "hello", std::nullopt});
  return m;
}

TEST(MeetingFile, SaveCreatesTheFolderAndRoundTrips) {
  TempDir dir;
  Meeting m = meeting("4f1a2b3c-0000-4000-8000-000000000000", "Sync");
  ASSERT_TRUE(save_meeting_file(dir.path(), m));
  auto path = dir.path() / "Meetings" / "4F1A2B3C-0000-4000-8000-000000000000.json";
  EXPECT_EQ(meeting_file_path(dir.path(), m.id), path);
  auto bytes = base::read_file(path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(
      *bytes,
      R"({"id":"4F1A2B3C-0000-4000-8000-000000000000","title":"Sync","platform":"Zoom","startedAt":100,)"
      R"("lines":[{"speaker":"me","start":12.0,"text":"hello"}]})");
  auto back = read_meeting_file(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
  EXPECT_EQ(entries_in(dir.path() / "Meetings"), 1u);
}

mode_t file_mode(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

// Data files get the permissions of any new file: a user whose mask keeps
// new files private gets private transcripts, dictations and commands.
TEST(DataFiles, NewFilesFollowTheFileCreationMask) {
  const std::pair<mode_t, mode_t> masks[] = {{077, 0600}, {022, 0644}, {002, 0664}};
  for (auto [mask, want] : masks) {
    testing::UmaskScope scope(mask);
    TempDir dir;
    Meeting m = meeting("4f1a2b3c-0000-4000-8000-000000000000", "Sync");
    ASSERT_TRUE(save_meeting_file(dir.path(), m));
    EXPECT_EQ(file_mode(meeting_file_path(dir.path(), m.id)), want) << mask;
    ASSERT_TRUE(write_history_file(dir.path(), {}));
    EXPECT_EQ(file_mode(history_file_path(dir.path())), want) << mask;
    ASSERT_TRUE(write_settings_file(dir.path(), AppSettingsState::defaults()));
    EXPECT_EQ(file_mode(dir.path() / "settings.json"), want) << mask;
    VoiceAction a;
    a.name = "Open Safari";
    a.say = {"open safari"};
    a.steps = {OpenAppStep{"Safari"}};
    auto path = create_action_in(a, dir.path() / "Actions" / "Proposed");
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(file_mode(*path), want) << mask;
  }
}

TEST(MeetingFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  Meeting m = meeting("4f1a2b3c-0000-4000-8000-000000000000", "Old");
  ASSERT_TRUE(save_meeting_file(dir.path(), m));
  m.title = std::string(8192, 'n');
  {
    testing::FileSizeLimit limit(4096);
    EXPECT_FALSE(save_meeting_file(dir.path(), m));
  }
  auto back = read_meeting_file(meeting_file_path(dir.path(), m.id));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->title, "Old");
  EXPECT_EQ(entries_in(dir.path() / "Meetings"), 1u);
}

TEST(MeetingFile, LoadSkipsOtherAndBadFiles) {
  TempDir dir;
  ASSERT_TRUE(save_meeting_file(dir.path(), meeting("00000000-0000-4000-8000-000000000002", "B")));
  ASSERT_TRUE(save_meeting_file(dir.path(), meeting("00000000-0000-4000-8000-000000000001", "A")));
  auto folder = dir.path() / "Meetings";
  ASSERT_TRUE(base::write_file_atomic(folder / "folders.json", R"(["Work"])"));
  ASSERT_TRUE(base::write_file_atomic(folder / "broken.json", R"({"title":)"));
  ASSERT_TRUE(base::write_file_atomic(folder / ".hidden.json",
                                      R"({"title":"H","platform":"","startedAt":1})"));
  ASSERT_TRUE(base::write_file_atomic(folder / "x.json.tmp",
                                      R"({"title":"T","platform":"","startedAt":1})"));
  auto all = load_meeting_files(dir.path());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].title, "A");
  EXPECT_EQ(all[1].title, "B");
  EXPECT_TRUE(load_meeting_files(dir.path() / "nowhere").empty());
  auto missing = read_meeting_file(folder / "none.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found);
  auto not_a_file = read_meeting_file(folder);
  ASSERT_FALSE(not_a_file);
  EXPECT_FALSE(not_a_file.error().not_found);
  EXPECT_EQ(not_a_file.error().text(), "Is a directory");
  auto broken = read_meeting_file(folder / "broken.json");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().text(), "EOF while parsing a value at line 1 column 9");
}

// Special files named like data files: nothing waits on a FIFO, reads a
// device without end or takes a file past the size cap.
TEST(DataFiles, OnlyRegularFilesOfBoundedSizeAreRead) {
  testing::TempDir dir;
  const std::filesystem::path fifo = dir.path() / "history.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path zero = dir.path() / "settings.json";
  std::filesystem::create_symlink("/dev/zero", zero);
  for (const auto& path : {fifo, zero}) {
    auto r = read_data_file(path);
    ASSERT_FALSE(r) << path;
    EXPECT_FALSE(r.error().not_found);
    EXPECT_EQ(r.error().text(), "not a regular file") << path;
  }
  EXPECT_FALSE(read_history_file(fifo));
  EXPECT_EQ(load_settings_or_default(dir.path()), AppSettingsState::defaults());

  ASSERT_TRUE(std::filesystem::create_directories(dir.path() / "Actions"));
  const std::filesystem::path action_fifo = dir.path() / "Actions" / "pipe.json";
  ASSERT_EQ(::mkfifo(action_fifo.c_str(), 0600), 0);
  LoadedActions loaded = load_actions(dir.path() / "Actions", false);
  ASSERT_EQ(loaded.invalid.size(), 1u);
  EXPECT_EQ(loaded.invalid[0].error, "not a regular file");

  const std::filesystem::path big = dir.path() / "big.json";
  ASSERT_TRUE(base::write_file_atomic(big, std::string(3u << 20, ' ')));
  auto too_large = read_data_file(big, 2u << 20);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().text(), "larger than 2 MiB, the most a data file may hold");
  EXPECT_TRUE(read_data_file(big, 3u << 20));
}

TEST(MeetingFile, AddParticipant) {
  Meeting m = meeting("4f1a2b3c-0000-4000-8000-000000000000", "S");
  add_participant(m, "  Me ");
  add_participant(m, "");
  EXPECT_FALSE(m.participants);
  add_participant(m, " Ann ");
  add_participant(m, "Ann");
  add_participant(m, "ann");
  ASSERT_TRUE(m.participants);
  EXPECT_EQ(*m.participants, (std::vector<std::string>{"Ann", "ann"}));
}

HistoryEntry dictation(int n) {
  return HistoryEntry{
      UpperUuid::random_v4(), CfDate{static_cast<double>(n)}, "App", std::to_string(n), {}, {}};
}

TEST(HistoryFile, KeepsTwoHundredNewestFirst) {
  std::vector<HistoryEntry> list;
  for (int i = 0; i < 200; ++i)
    add_history_entry(list, dictation(i));
  ASSERT_EQ(list.size(), 200u);
  add_history_entry(list, dictation(200));
  ASSERT_EQ(list.size(), 200u);
  EXPECT_EQ(list.front().raw, "200");
  EXPECT_EQ(list.back().raw, "1");
}

TEST(HistoryFile, DeleteByAnyUuidForm) {
  std::vector<HistoryEntry> list = {dictation(1), dictation(2)};
  std::string lower = list[0].id.as_upper_string();
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  delete_history_entries(list, "not a uuid");
  EXPECT_EQ(list.size(), 2u);
  delete_history_entries(list, " " + lower + " ");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].raw, "2");
}

TEST(HistoryFile, WriteReadAndRecoverFromDamage) {
  TempDir dir;
  EXPECT_TRUE(load_history_for_app(dir.path()).empty());
  std::vector<HistoryEntry> list = {dictation(2), dictation(1)};
  ASSERT_TRUE(write_history_file(dir.path(), list));
  EXPECT_EQ(load_history_for_app(dir.path()), list);
  auto r = read_history_file(history_file_path(dir.path()));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, list);

  ASSERT_TRUE(write_history_file(dir.path(), {}));
  EXPECT_EQ(*base::read_file(history_file_path(dir.path())), "[]");

  ASSERT_TRUE(base::write_file_atomic(history_file_path(dir.path()), R"([{"date":1,"raw":"r"}])"));
  auto bad = read_history_file(history_file_path(dir.path()));
  ASSERT_FALSE(bad);
  ASSERT_TRUE(bad.error().json);
  EXPECT_EQ(bad.error().json->message, "missing field `app`");
  EXPECT_TRUE(load_history_for_app(dir.path()).empty());
  EXPECT_FALSE(std::filesystem::exists(history_file_path(dir.path())));
  EXPECT_EQ(*base::read_file(dir.path() / "history.json.corrupt"), R"([{"date":1,"raw":"r"}])");
}

TEST(HistoryFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  std::vector<HistoryEntry> list = {dictation(1)};
  ASSERT_TRUE(write_history_file(dir.path(), list));
  std::vector<HistoryEntry> big(50, dictation(2));
  {
    testing::FileSizeLimit limit(512);
    EXPECT_FALSE(write_history_file(dir.path(), big));
  }
  EXPECT_EQ(*read_history_file(history_file_path(dir.path())), list);
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

}  // namespace
}  // namespace orvanel::records
