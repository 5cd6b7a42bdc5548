// Voice-command files: save, delete, approve, and where files may be written.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "orvanel/data/records/voice_command_library.h"
#include "orvanel/data/store/commands.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;
using records::CfDate;

std::string command_json(std::string_view name) {
  records::VoiceAction a;
  a.name = std::string(name);
  a.say = {"open " + std::string(name)};
  a.steps = {records::OpenAppStep{"Safari"}};
  return *records::encode_voice_action_pretty(a);
}

struct Dir {
  testing::DataDir dir;
  OrvanelStore s = OrvanelStore::make(false);
  Dir() { s.data_dir = dir.path(); }
  fs::path actions() const { return dir.path() / "Actions"; }
};

TEST(Commands, SaveCreatesAndReplacesInsideActions) {
  Dir d;
  ActionReply r = op_save_command(d.s, command_json("Search GitHub"), "", CfDate{0});
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(fs::path(r.value).parent_path(), d.actions());
  ASSERT_EQ(d.s.commands.size(), 1u);
  // Replacing by the command's name writes its file again.
  ActionReply again = op_save_command(d.s, command_json("Search GitHub"), "Search GitHub", CfDate{0});
  EXPECT_EQ(again.value, r.value);
  EXPECT_EQ(d.s.commands.size(), 1u);
  // A new plain name makes a file of that name in `Actions`.
  ActionReply named = op_save_command(d.s, command_json("Other"), "mine.json", CfDate{0});
  ASSERT_TRUE(named.success) << named.error;
  EXPECT_EQ(fs::path(named.value), d.actions() / "mine.json");
}

TEST(Commands, ReferencesNeverNameAPathOutsideActions) {
  Dir d;
  const fs::path outside = d.dir.path() / "outside.json";
  for (std::string ref : {outside.string(), std::string("../outside.json"), std::string("a/b.json"),
                          std::string("..") , std::string(".hidden.json"), std::string("x\0y.json", 8),
                          std::string("noext")}) {
    ActionReply r = op_save_command(d.s, command_json("Evil"), ref, CfDate{0});
    EXPECT_EQ(r.error, "Invalid command file name.") << ref;
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_TRUE(d.s.commands.empty());
}

TEST(Commands, SaveRefusals) {
  Dir d;
  ActionReply r = op_save_command(d.s, "{\"name\":\"A\",\"say\":[\"x\"]}", "", CfDate{0});
  EXPECT_TRUE(r.error.starts_with("Invalid command JSON: ")) << r.error;
  EXPECT_NE(r.error.find("steps"), std::string::npos) << r.error;
  EXPECT_FALSE(fs::exists(d.actions()));
}

TEST(Commands, DeleteByNameOrFileName) {
  Dir d;
  ActionReply a = op_save_command(d.s, command_json("Alpha"), "", CfDate{0});
  ActionReply b = op_save_command(d.s, command_json("Beta"), "", CfDate{0});
  EXPECT_TRUE(op_delete_command(d.s, "Alpha").success);
  EXPECT_FALSE(fs::exists(a.value));
  EXPECT_TRUE(op_delete_command(d.s, fs::path(b.value).filename().string()).success);
  EXPECT_FALSE(fs::exists(b.value));
  EXPECT_EQ(op_delete_command(d.s, "Alpha").error, "Command not found.");
}

TEST(Commands, ApproveTakesTheFirstFreeName) {
  Dir d;
  fs::create_directories(d.actions() / "Proposed");
  for (const char* name : {"search.json", "search-2.json"})
    ASSERT_TRUE(base::write_file_atomic(d.actions() / name, command_json(name)));
  ASSERT_TRUE(base::write_file_atomic(d.actions() / "Proposed" / "search.json", command_json("Proposed")));
  d.s.reload_action_library();
  ASSERT_EQ(d.s.proposals.size(), 1u);
  ActionReply r = op_approve_proposal(d.s, "Proposed", CfDate{0});
  ASSERT_TRUE(r.success) << r.error;
  EXPECT_EQ(fs::path(r.value), d.actions() / "search-3.json");
  EXPECT_TRUE(d.s.proposals.empty());
  EXPECT_EQ(d.s.commands.size(), 3u);
  EXPECT_FALSE(fs::exists(d.actions() / "Proposed" / "search.json"));
  EXPECT_EQ(op_approve_proposal(d.s, "Proposed", CfDate{0}).error, "Proposal not found.");
}

TEST(Commands, InMemory) {
  OrvanelStore s = OrvanelStore::make(false);
  ActionReply a = op_save_command(s, command_json("Say Hi"), "", CfDate{5});
  ActionReply b = op_save_command(s, command_json("Say Hi"), "", CfDate{6});
  EXPECT_EQ(a.value, "/mem/Actions/say-hi-0.json");
  EXPECT_EQ(b.value, "/mem/Actions/say-hi-1.json");
  EXPECT_TRUE(op_save_command(s, command_json("Renamed"), "say-hi-0.json", CfDate{7}).success);
  EXPECT_EQ(s.commands[0].action.name, "Renamed");
  s.proposals.push_back(records::ActionEntry{"/mem/Actions/Proposed/p.json", s.commands[1].action, 0});
  EXPECT_EQ(op_approve_proposal(s, "p.json", CfDate{8}).value, "/mem/Actions/p.json");
  EXPECT_TRUE(op_delete_command(s, "Say Hi").success);
  EXPECT_EQ(s.commands.size(), 1u);
}

}  // namespace
}  // namespace orvanel::store
