// The UI actions as a table: arguments, state change, reply.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/store/actions.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;
using records::Meeting;
using testing::line;
using testing::meeting;
using testing::uuid;

}  // namespace

void PrintTo(const ActionReply& r, std::ostream* os) {
  *os << (r.success ? "ok" : "fail") << " error='" << r.error << "' value='" << r.value << "'";
}

namespace {

const std::string kA = "3F2A0000-0000-4000-8000-000000000001";
const std::string kB = "3F2A0000-0000-4000-8000-000000000002";

struct Fixture {
  testing::DataDir dir;
  OrvanelStore s = OrvanelStore::make(false);
  Fixture() {
    s.data_dir = dir.path();
    Meeting a = meeting(uuid(kA), "Alpha", 2000);
    a.folder = "Work";
    a.lines = {line("one two")};
    Meeting b = meeting(uuid(kB), "Beta", 1000);
    s.upsert_meeting(a);
    s.upsert_meeting(b);
    s.folders = {"Work", "Home"};
  }
  const Meeting& get(const std::string& id) const {
    for (const Meeting& m : s.meetings)
      if (m.id.as_upper_string() == id) return m;
    static const Meeting none;
    return none;
  }
  std::optional<Meeting> on_disk(const std::string& id) const {
    auto m = records::read_meeting_file(records::meeting_file_path(dir.path(), uuid(id)));
    return m ? std::optional(*m) : std::nullopt;
  }
};

struct Case {
  const char* name;
  const char* a;
  const char* b;
  ActionReply reply;
  std::function<void(const Fixture&)> check;
};

TEST(Actions, Table) {
  const Case cases[] = {
      {"noop", "", "", ActionReply::ok(), nullptr},
      {"no_such_action", "", "", ActionReply::fail("Unknown action 'no_such_action'."), nullptr},
      {"toggle_star", "3f2a", "", ActionReply::ok(kA),  // first in store order: newest
       [](const Fixture& f) {
         EXPECT_EQ(f.get(kA).starred, true);
         EXPECT_EQ(f.on_disk(kA)->starred, true);
       }},
      {"toggle_star", "nope", "", ActionReply::fail("Meeting not found."), nullptr},
      {"rename_meeting", "nope", "  ", ActionReply::fail("Title cannot be empty."), nullptr},
      {"rename_meeting", kA.c_str(), " New ", ActionReply::ok(kA),
       [](const Fixture& f) { EXPECT_EQ(f.on_disk(kA)->title, "New"); }},
      {"delete_meeting", kA.c_str(), "", ActionReply::ok(kA),
       [](const Fixture& f) {
         EXPECT_EQ(f.s.meetings.size(), 1u);
         EXPECT_FALSE(f.on_disk(kA));
         ASSERT_TRUE(f.s.deleted_meeting);
         EXPECT_EQ(f.s.deleted_meeting->title, "Alpha");
       }},
      // A prefix that fits both meetings, or a one-character one, deletes nothing.
      {"delete_meeting", "3F2A", "", ActionReply::fail("Meeting not found."),
       [](const Fixture& f) { EXPECT_EQ(f.s.meetings.size(), 2u); }},
      {"delete_meeting", "3", "", ActionReply::fail("Meeting not found."),
       [](const Fixture& f) { EXPECT_EQ(f.s.meetings.size(), 2u); }},
      {"undo_delete", "", "", ActionReply::ok(), nullptr},
      {"move_to_folder", kB.c_str(), " Travel ", ActionReply::ok(kB),
       [](const Fixture& f) {
         EXPECT_EQ(f.get(kB).folder, "Travel");
         EXPECT_EQ(f.s.folders, (std::vector<std::string>{"Work", "Home", "Travel"}));
         EXPECT_EQ(records::read_data_file(f.dir.meetings() / "folders.json").value_or(""),
                   "[\"Work\",\"Home\",\"Travel\"]");
       }},
      {"move_to_folder", kA.c_str(), "", ActionReply::ok(kA),
       [](const Fixture& f) { EXPECT_FALSE(f.on_disk(kA)->folder); }},
      {"create_folder", "  ", "", ActionReply::fail("Folder name cannot be empty."), nullptr},
      {"create_folder", "  Trips  ", kB.c_str(), ActionReply::ok("Trips"),
       [](const Fixture& f) { EXPECT_EQ(f.on_disk(kB)->folder, "Trips"); }},
      {"rename_folder", "Work", "Home", ActionReply::ok("Home"),
       [](const Fixture& f) {
         EXPECT_EQ(f.s.folders, std::vector<std::string>{"Home"});
         EXPECT_EQ(f.on_disk(kA)->folder, "Home");
       }},
      {"rename_folder", "Work", " ", ActionReply::fail("Folder name cannot be empty."), nullptr},
      {"delete_folder", " Work ", "", ActionReply::ok(),
       [](const Fixture& f) {
         EXPECT_EQ(f.s.folders, std::vector<std::string>{"Home"});
         EXPECT_FALSE(f.on_disk(kA)->folder);
       }},
      {"add_participant", kA.c_str(), " Dana ", ActionReply::ok(),
       [](const Fixture& f) {
         EXPECT_EQ(f.on_disk(kA)->participants, std::vector<std::string>{"Dana"});
       }},
      {"combine_meetings", kA.c_str(), kB.c_str(), ActionReply::ok(kB),
       [](const Fixture& f) {
         EXPECT_EQ(f.s.meetings.size(), 1u);
         EXPECT_EQ(f.s.recording, RecordingState::Summarizing);
         EXPECT_FALSE(f.on_disk(kA));
       }},
      {"tray_dismiss", "", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_EQ(f.s.tray_dismissals, 1u); }},
      {"dictation_level", "1.7", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_EQ(f.s.dictation_level, 1.0); }},
      {"dictation_level", "abc", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_EQ(f.s.dictation_level, 0.0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " '" + c.a + "' '" + c.b + "'");
    Fixture f;
    ActionReply r = route_action(f.s, c.name, c.a, c.b, "", 0);
    EXPECT_EQ(r, c.reply) << r.error;
    if (c.check) c.check(f);
  }
}

TEST(Actions, SettingsTable) {
  const Case cases[] = {
      {"overlay_hover", "enter", "", ActionReply::ok(), [](const Fixture& f) { EXPECT_TRUE(f.s.overlay_hovered); }},
      {"overlay_hover", "out", "", ActionReply::ok(), [](const Fixture& f) { EXPECT_FALSE(f.s.overlay_hovered); }},
      {"tray_open_state", "open", "", ActionReply::ok(), [](const Fixture& f) { EXPECT_TRUE(f.s.tray_open); }},
      {"tray_open_state", "closed", "", ActionReply::ok(), [](const Fixture& f) { EXPECT_FALSE(f.s.tray_open); }},
      {"overlay_dismiss_question", "", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_FALSE(f.s.overlay_notice); }},
      {"check_updates", "", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_EQ(f.s.pending_update_version, ""); }},
      {"request_permission", "camera", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_FALSE(f.s.permissions); }},
      {"fn_emoji_picker", "maybe", "", ActionReply::fail("Select fn as the hotkey first."), nullptr},
      {"fn_emoji_picker", "true", "", ActionReply::fail("Choose the Globe key action in Keyboard settings."),
       nullptr},
      {"mark_learned_seen", "", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_GT(f.s.settings.learned_seen.seconds, 0); }},
      {"set_dictionary_text", " Raw\nText ", "", ActionReply::ok(),
       [](const Fixture& f) {
         EXPECT_EQ(f.s.settings.dictionary_text, " Raw\nText ");
         EXPECT_TRUE(fs::exists(f.dir.path() / "settings.json"));
       }},
      {"add_dictionary_term", " Zed ", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_EQ(f.s.settings.dictionary_text, "Zed"); }},
      {"refresh_summary_models", "", "", ActionReply::ok(), nullptr},
      {"refresh_summary_models", "gpt", "", ActionReply::fail("Unknown summary provider."), nullptr},
      {"regenerate_remote_mcp_code", "", "", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_TRUE(f.s.settings.remote_mcp_access_code.starts_with("ORVANEL-")); }},
      {"open_actions_folder", "", "", ActionReply::ok(),
       [](const Fixture& f) {
         EXPECT_EQ(fs::status(f.dir.path() / "Actions" / "Proposed").permissions() & fs::perms::all,
                   fs::perms::owner_all);
       }},
      {"install_plugin", "claudeCode", "",
       ActionReply::fail("Refresh agent connections before changing the plugin."), nullptr},
      {"install_plugin", "cursor", "", ActionReply::fail("Refresh agent connections before changing the plugin."),
       nullptr},
      {"set_setting", "playSounds", "off", ActionReply::ok(),
       [](const Fixture& f) { EXPECT_FALSE(f.s.settings.play_sounds); }},
      {"record_start", "Zoom", "", ActionReply::ok(),
       [](const Fixture& f) {
         ASSERT_TRUE(f.s.live_meeting);
         EXPECT_EQ(f.s.live_meeting->title, "Zoom call");
       }},
      {"record_stop", "", "", ActionReply::ok(), nullptr},
      {"toggle_task", "nope", "1", ActionReply::fail("Invalid task reference."), nullptr},
      {"delete_command", "nothing", "", ActionReply::fail("Command not found."), nullptr},
      {"approve_proposal", "nothing", "", ActionReply::fail("Proposal not found."), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " '" + c.a + "' '" + c.b + "'");
    Fixture f;
    f.s.pending_update_version = "2.0";
    ActionReply r = route_action(f.s, c.name, c.a, c.b, "", 0);
    // The action's own id text is not known in advance for new recordings.
    if (std::string_view(c.name) == "record_start") r.value.clear();
    EXPECT_EQ(r, c.reply) << r.error;
    if (c.check) c.check(f);
  }
}

TEST(Actions, PluginsInAutomationRuns) {
  Fixture f;
  f.s.automation = true;
  f.s.agent_statuses[0] = AgentStatus::NotConnected;
  EXPECT_TRUE(route_action(f.s, "install_plugin", "claudeCode", "", "", 0).success);
  EXPECT_EQ(f.s.agent_statuses[0], AgentStatus::Plugin);
  EXPECT_TRUE(route_action(f.s, "remove_plugin", "claudeCode", "", "", 0).success);
  EXPECT_EQ(f.s.agent_statuses[0], AgentStatus::NotConnected);
  f.s.permissions = PermissionCache{};
  EXPECT_TRUE(route_action(f.s, "request_permission", "inputMonitoring", "", "", 0).success);
  EXPECT_TRUE(f.s.permissions->input_monitoring);
  f.s.globe_key_usage = 0;
  EXPECT_TRUE(route_action(f.s, "fn_emoji_picker", "true", "", "", 0).success);
  EXPECT_EQ(f.s.globe_key_usage, 1);
}

TEST(Actions, DeleteAndUndo) {
  Fixture f;
  f.s.live_meeting = f.get(kA);
  f.s.recording = RecordingState::Recording;
  EXPECT_EQ(route_action(f.s, "delete_meeting", kA, "", "", 0).error,
            "Cannot delete an active recording.");
  f.s.recording = RecordingState::Idle;
  f.s.live_meeting.reset();
  ASSERT_TRUE(route_action(f.s, "delete_meeting", kA, "", "", 0).success);
  ASSERT_TRUE(route_action(f.s, "delete_meeting", kB, "", "", 0).success);
  EXPECT_EQ(route_action(f.s, "undo_delete", "", "", "", 0), ActionReply::ok(kB));
  EXPECT_TRUE(f.on_disk(kB));
  EXPECT_FALSE(f.on_disk(kA));  // only the last deletion can be undone
  EXPECT_EQ(route_action(f.s, "undo_delete", "", "", "", 0), ActionReply::ok());
}

TEST(Actions, ExportMarkdownWritesAndAnswers) {
  Fixture f;
  fs::path target = f.dir.path() / "out.md";
  ActionReply r = route_action(f.s, "export_markdown", kA, target.string(), "", 0);
  ASSERT_TRUE(r.success);
  EXPECT_TRUE(r.value.ends_with(" Alpha.md")) << r.value;
  EXPECT_EQ(records::read_data_file(target).value_or(""), r.second);
  EXPECT_NE(r.second.find("one two"), std::string::npos);
}

TEST(Actions, PasteboardAndOpening) {
  Fixture f;
  auto opener = std::make_shared<platform::RecordingOpener>();
  f.s.opener = opener;
  EXPECT_EQ(route_action(f.s, "copy_text", "hello", "", "", 0), ActionReply::ok("", "hello"));
  EXPECT_EQ(f.s.pasteboard->text(), "hello");
  ActionReply notes = route_action(f.s, "copy_notes", kA, "", "", 0);
  ASSERT_TRUE(notes.success);
  EXPECT_EQ(f.s.pasteboard->text(), notes.second);
  EXPECT_EQ(route_action(f.s, "copy_notes", "nope", "", "", 0).error, "Meeting not found.");
  EXPECT_TRUE(route_action(f.s, "show_in_finder", kA, "", "", 0).success);
  EXPECT_TRUE(route_action(f.s, "show_in_finder", "3f2a", "", "", 0).success);  // not a UUID: nothing shown
  EXPECT_EQ(opener->opened(), std::vector<std::string>{(f.dir.path() / "Meetings").string()});
  // Automation runs open nothing.
  f.s.automation = true;
  EXPECT_TRUE(route_action(f.s, "show_in_finder", kA, "", "", 0).success);
  EXPECT_EQ(opener->opened().size(), 1u);
}

TEST(Actions, EveryRouteHasOneName) {
  std::set<std::string_view> seen;
  for (const ActionRoute& r : action_routes())
    EXPECT_TRUE(seen.insert(r.name).second) << r.name;
}

}  // namespace
}  // namespace orvanel::store
