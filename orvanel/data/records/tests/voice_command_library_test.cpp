#include "orvanel/data/records/voice_command_library.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/atomic_file.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::records {
namespace {

using testing::TempDir;

VoiceAction command(std::string name) {
  VoiceAction a;
  a.name = std::move(name);
  a.say = {"open safari"};
  a.steps = {OpenAppStep{"Safari"}};
  return a;
}

void write(const std::filesystem::path& p, std::string_view text) {
  ASSERT_TRUE(base::write_file_atomic(p, text));
}

TEST(ActionSlug, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"Search GitHub!", "search-github"},
      {"?!", "action"},
      {"", "action"},
      {"Caf\xC3\xA9 D\xC3\xA9j\xC3\xA0 Vu", "cafe-deja-vu"},
      {std::string(60, 'a'), std::string(48, 'a')},
      {std::string(47, 'a') + " b", std::string(47, 'a') + "-"},
      {std::string(47, 'a') + "\xC3\xA9\xC3\xA9", std::string(47, 'a') + "e"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
  };
  for (const auto& [name, want] : cases)
    EXPECT_EQ(action_slug_for_name(name), want) << name;
}

TEST(ActionLibrary, LoadsJsonFilesInByteOrder) {
  TempDir dir;
  auto actions = dir.path() / "Actions";
  std::filesystem::create_directories(actions / "Proposed");
  std::filesystem::create_directories(actions / "dir.json");
  write(actions / "b.json", *encode_voice_action_pretty(command("B")));
  write(actions / "a.json", *encode_voice_action_pretty(command("A")));
  write(actions / "B.json", *encode_voice_action_pretty(command("Upper")));
  write(actions / ".hidden.json", *encode_voice_action_pretty(command("H")));
  write(actions / "notes.txt", "x");
  write(actions / "x.json.tmp", *encode_voice_action_pretty(command("T")));
  write(actions / "c.json", R"({"name":"C","say":["x"]})");
  VoiceAction bad = command("");
  bad.say.clear();
  write(actions / "d.json", *encode_voice_action_pretty(bad));
  write(actions / "Proposed" / "p.json", *encode_voice_action_pretty(command("P")));

  LoadedActions loaded = load_actions(actions, false);
  ASSERT_EQ(loaded.entries.size(), 3u);
  EXPECT_EQ(loaded.entries[0].action.name, "Upper");
  EXPECT_EQ(loaded.entries[1].action.name, "A");
  EXPECT_EQ(loaded.entries[2].action.name, "B");
  EXPECT_GT(loaded.entries[0].modified, 0);
  ASSERT_EQ(loaded.invalid.size(), 2u);
  EXPECT_EQ(action_file_display_name(loaded.invalid[0].path), "c.json");
  EXPECT_EQ(loaded.invalid[0].error, "Missing `steps`.");
  EXPECT_EQ(loaded.invalid[1].error, "`name` is empty.");

  LoadedActions proposed = load_actions(actions, true);
  ASSERT_EQ(proposed.entries.size(), 1u);
  EXPECT_EQ(proposed.entries[0].action.name, "P");

  LoadedActions missing = load_actions(dir.path() / "nowhere", false);
  EXPECT_TRUE(missing.entries.empty() && missing.invalid.empty());
}

TEST(ActionLibrary, CreateNeverReplacesAFile) {
  TempDir dir;
  auto proposed = dir.path() / "Actions" / "Proposed";
  auto first = create_action_in(command("Search GitHub!"), proposed);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->filename(), "search-github.json");
  auto second = create_action_in(command("Search GitHub"), proposed);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->filename(), "search-github-2.json");
  auto third = create_action_in(command("search github"), proposed);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->filename(), "search-github-3.json");
  EXPECT_EQ(load_actions(dir.path() / "Actions", true).entries.size(), 3u);
  // Nothing but the three commands is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(proposed), {}), 3);

  VoiceAction bad = command("Bad");
  bad.steps.clear();
  auto refused = create_action_in(bad, proposed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "`steps` needs at least one step.");
}

TEST(ActionLibrary, ConcurrentProposalsWithOneNameAllLand) {
  TempDir dir;
  auto proposed = dir.path() / "Proposed";
  constexpr int kWriters = 8;
  std::vector<std::thread> threads;
  std::vector<std::string> names(kWriters);
  for (int i = 0; i < kWriters; ++i)
    threads.emplace_back([&, i] {
      VoiceAction a = command("Same Name");
      a.say = {"phrase " + std::to_string(i)};
      auto r = create_action_in(a, proposed);
      if (r) names[static_cast<std::size_t>(i)] = r->filename().string();
    });
  for (auto& t : threads)
    t.join();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
  LoadedActions loaded = load_actions(dir.path(), true);
  EXPECT_EQ(loaded.entries.size(), static_cast<std::size_t>(kWriters));
  EXPECT_TRUE(loaded.invalid.empty());
}

}  // namespace
}  // namespace orvanel::records
