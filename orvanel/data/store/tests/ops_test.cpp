// Recording, hotkey, notes-edit and settings operations.

#include <gtest/gtest.h>

#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/store/actions.h"
#include "orvanel/data/store/ops.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;
using records::CfDate;
using records::Meeting;
using testing::line;
using testing::meeting;
using testing::numbered_id;

std::string words(int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += i ? " w" : "w";
  return out;
}

TEST(RecordStart, TitlesAndKinds) {
  struct Case {
    const char* what;
    const char* arg;
    bool computer_audio;
    std::optional<CallInfo> prompt, detected;
    const char* title;
    const char* platform;
    records::MeetingKind kind;
  };
  const Case cases[] = {
      {"note", "note", false, {}, {}, "Voice note", "", records::MeetingKind::Note},
      {"empty", "", false, {}, {}, "Voice note", "", records::MeetingKind::Note},
      {"note with computer audio", "note", true, {}, {}, "Untitled meeting", "", records::MeetingKind::Meeting},
      {"call", "call", false, {}, {}, "Untitled meeting", "", records::MeetingKind::Meeting},
      {"app", "Zoom", false, {}, {}, "Zoom call", "Zoom", records::MeetingKind::Meeting},
      {"detected wins", "note", false, {}, CallInfo{"zoom", "Zoom", ""}, "Zoom call", "Zoom", records::MeetingKind::Meeting},
      {"prompt wins", "Zoom", false, CallInfo{"slack", "Slack", ""}, CallInfo{"zoom", "Zoom", ""}, "Slack call", "Slack", records::MeetingKind::Meeting},
      {"nameless call", "Zoom", false, CallInfo{"x", "", ""}, {}, "Untitled meeting", "", records::MeetingKind::Meeting},
  };
  for (const Case& c : cases) {
    testing::DataDir dir;
    OrvanelStore s = OrvanelStore::make(false);
    s.data_dir = dir.path();
    s.settings.note_includes_computer_audio = c.computer_audio;
    s.call_prompt = c.prompt;
    s.detected_call = c.detected;
    ActionReply r = op_record_start(s, c.arg, CfDate{100});
    ASSERT_TRUE(r.success) << c.what;
    ASSERT_TRUE(s.live_meeting) << c.what;
    EXPECT_EQ(s.live_meeting->title, c.title) << c.what;
    EXPECT_EQ(s.live_meeting->platform, c.platform) << c.what;
    EXPECT_EQ(s.live_meeting->kind, c.kind) << c.what;
    EXPECT_EQ(r.value, s.live_meeting->id.as_upper_string()) << c.what;
    EXPECT_FALSE(s.call_prompt) << c.what;
    EXPECT_TRUE(fs::exists(records::meeting_file_path(dir.path(), s.live_meeting->id))) << c.what;
    ASSERT_TRUE(s.speech_request) << c.what;
    EXPECT_EQ(s.speech_request->command, SpeechCommand::StartRecording);
    EXPECT_EQ(op_record_start(s, "note", CfDate{101}).error, "Already recording.");
  }
  OrvanelStore agent = OrvanelStore::make(true);
  ASSERT_TRUE(op_record_start(agent, "note", CfDate{0}).success);
  EXPECT_FALSE(agent.speech_request);  // no speech session in automation runs
}

TEST(RecordStop, DiscardRule) {
  struct Case {
    const char* what;
    int words;
    double seconds;
    bool note;
    bool starred;
    bool kept;
  };
  const Case cases[] = {
      {"19 words, 59 s", 19, 59, false, false, false},
      {"20 words, 59 s", 20, 59, false, false, true},
      {"19 words, 60 s", 19, 60, false, false, true},
      {"note, 3 words, 5 s", 3, 5, true, false, true},
      {"starred, no words", 0, 5, false, true, true},
      {"no words, long", 0, 600, false, false, false},
  };
  for (const Case& c : cases) {
    testing::DataDir dir;
    OrvanelStore s = OrvanelStore::make(true);
    s.data_dir = dir.path();
    ASSERT_TRUE(op_record_start(s, c.note ? "note" : "Zoom", CfDate{1000}).success);
    if (c.starred) s.live_meeting->starred = true;
    if (c.words) s.partial_others = words(c.words);
    s.speaker_labels = {"Ana"};
    records::UpperUuid id = s.live_meeting->id;
    ActionReply r = op_record_stop(s, CfDate{1000 + c.seconds});
    ASSERT_TRUE(r.success) << c.what;
    EXPECT_EQ(r.value.empty(), !c.kept) << c.what;
    EXPECT_EQ(fs::exists(records::meeting_file_path(dir.path(), id)), c.kept) << c.what;
    EXPECT_EQ(s.recording, RecordingState::Idle) << c.what;  // automation: canned notes at once
    if (c.kept && c.words) {
      const Meeting& m = s.meetings.at(0);
      EXPECT_EQ(m.lines.at(0).name, "Ana") << c.what;
      EXPECT_EQ(m.lines.at(0).start, c.seconds) << c.what;
      EXPECT_EQ(m.ended_at, CfDate{1000 + c.seconds}) << c.what;
    }
  }
  OrvanelStore idle = OrvanelStore::make(false);
  EXPECT_EQ(op_record_stop(idle, CfDate{0}), ActionReply::ok());
}

TEST(Resummarize, PicksAndRefuses) {
  OrvanelStore s = OrvanelStore::make(false);
  Meeting done = meeting(numbered_id(1), "Done", 100);
  done.lines = {line("x")};
  done.summary = "# Notes";
  Meeting failed = meeting(numbered_id(2), "Failed", 50);
  failed.lines = {line("y")};
  failed.summary_error = "exit 1";
  s.meetings = {done, failed};
  ActionReply r = op_resummarize(s, "");
  EXPECT_EQ(r, ActionReply::ok(numbered_id(2).as_upper_string()));
  EXPECT_EQ(s.recording, RecordingState::Summarizing);
  EXPECT_EQ(op_resummarize(s, "anything"), ActionReply::ok(numbered_id(2).as_upper_string()));
  s.recording = RecordingState::Recording;
  EXPECT_EQ(op_resummarize(s, "").error, "Finish recording first.");
  s.recording = RecordingState::Idle;
  EXPECT_EQ(op_resummarize(s, "nope").error, "Meeting not found.");
}

TEST(Hotkey, TapsHoldsAndCancels) {
  OrvanelStore s = OrvanelStore::make(false);
  auto ev = [&](const char* e, double ms) { return op_hotkey_event(s, e, "", ms, CfDate{0}); };
  // Hold for 300 ms: finishes.
  ev("press", 1000);
  EXPECT_EQ(s.hotkey_state, HotkeyState::Held);
  EXPECT_EQ(s.speech_request->command, SpeechCommand::StartDictation);
  ev("release", 1300);
  EXPECT_EQ(s.hotkey_state, HotkeyState::Processing);
  EXPECT_EQ(s.speech_request->command, SpeechCommand::FinishDictation);
  EXPECT_EQ(s.sounds_played, (std::vector<std::string>{"Tink", "Pop"}));

  // Two short taps 450 ms apart: hands-free.
  s.hotkey_state = HotkeyState::Idle;
  ev("press", 5000);
  ev("release", 5100);
  EXPECT_EQ(s.hotkey_state, HotkeyState::Idle);
  EXPECT_EQ(s.speech_request->command, SpeechCommand::CancelDictation);
  ev("press", 5450);
  ev("release", 5550);
  EXPECT_EQ(s.hotkey_state, HotkeyState::HandsFree);
  ev("escape", 6000);
  EXPECT_EQ(s.hotkey_state, HotkeyState::Idle);

  // Releases 600 ms apart: the second tap is only the new pending one.
  ev("press", 9000);
  ev("release", 9100);
  ev("press", 9600);
  ev("release", 9700);
  EXPECT_EQ(s.hotkey_state, HotkeyState::Idle);
  EXPECT_EQ(s.tap_ms, 9700);

  // A chord while held cancels; escape while idle changes nothing.
  ev("press", 20000);
  ev("chord", 20010);
  EXPECT_EQ(s.hotkey_state, HotkeyState::Idle);
  s.speech_request.reset();
  ev("escape", 20020);
  EXPECT_FALSE(s.speech_request);

  // Dictated text given with the event goes to the voice router.
  op_hotkey_event(s, "press", "hello", 30000, CfDate{7});
  op_hotkey_event(s, "release", "hello", 30050, CfDate{7});
  ASSERT_TRUE(s.routed_utterance);
  EXPECT_EQ(s.routed_utterance->first, "hello");
}

TEST(NotesEdits, TasksAndSpeakers) {
  OrvanelStore s = OrvanelStore::make(false);
  Meeting m = meeting(numbered_id(1), "T", 0);
  m.summary = "# Tasks\n- [ ] Me: one\n- [X] two";
  m.lines = {{records::Speaker::Others, 0, "a", std::nullopt},
             {records::Speaker::Others, 1, "b", std::nullopt},
             {records::Speaker::Me, 2, "c", std::nullopt}};
  s.meetings = {m};
  const std::string id = numbered_id(1).as_upper_string();
  EXPECT_TRUE(op_toggle_task(s, id, "1").success);
  EXPECT_EQ(s.meetings[0].summary, "# Tasks\n- [x] Me: one\n- [X] two");
  EXPECT_TRUE(op_toggle_task(s, id + "-2", "").success);
  EXPECT_EQ(s.meetings[0].summary, "# Tasks\n- [x] Me: one\n- [ ] two");
  EXPECT_EQ(op_toggle_task(s, id, "x").error, "Invalid task reference.");
  EXPECT_EQ(op_assign_task(s, "bad", "  ", "").error, "Invalid task reference.");
  EXPECT_EQ(op_assign_task(s, id + "-1", "  ", "").error, "Owner cannot be empty.");
  EXPECT_TRUE(op_assign_task(s, id, "2", " Dana ").success);
  EXPECT_EQ(s.meetings[0].summary, "# Tasks\n- [x] Me: one\n- [ ] Dana: two");

  Meeting& e = s.meetings[0];
  EXPECT_EQ(set_speaker_turn(e, "x", "y").error, "Invalid transcript line index.");
  Meeting other = e;
  ASSERT_TRUE(set_speaker_turn(e, "Ben", "0").success);
  ASSERT_TRUE(set_speaker_turn(other, "0", "Ben").success);
  EXPECT_EQ(e, other);
  EXPECT_EQ(e.lines[1].name, "Ben");
  EXPECT_FALSE(e.lines[2].name);
  name_unknown_speakers(e, "Me");
  rename_participant(e, "Ben", "Dana");
  EXPECT_EQ(e.participants, (std::vector<std::string>{"Dana"}));
  EXPECT_EQ(e.lines[0].name, "Dana");
  rename_participant(e, "Dana", "Eve");
  EXPECT_EQ(e.summary, "# Tasks\n- [x] Me: one\n- [ ] Eve: two");
  remove_participant(e, "Eve");
  EXPECT_FALSE(e.participants);
}

TEST(SetSetting, ValuesAndMessages) {
  struct Case {
    const char* name;
    const char* value;
    const char* error;  // empty: success
  };
  const Case cases[] = {
      {"remoteMcpPort", "1023", "Port must be between 1024 and 65535."},
      {"remoteMcpPort", "65536", "Port must be a number between 1024 and 65535."},
      {"remoteMcpPort", "80a", "Port must be a number between 1024 and 65535."},
      {"remoteMcpPort", "", "Port must be a number between 1024 and 65535."},
      {"remoteMcpPort", "+8788", ""},
      {"hotkey", "FN", "Unknown hotkey 'FN'."},
      {"hotkey", " rightCommand ", ""},
      {"meetingMode", "never", "Unknown meetingMode 'never'."},
      {"pillDock", "middle", "Unknown pillDock 'middle'."},
      {"summary", "{\"cli\":\" \",\"model\":\"\",\"args\":\"\",\"prompt\":\"\"}", "Choose a summary CLI."},
      {"summary", "{\"cli\":\"codex\",\"model\":\"\",\"args\":\"\"}", "Invalid summary settings."},
      {"summary", "{\"cli\":\"codex\",\"model\":\"m\",\"args\":\"\",\"prompt\":\"\"} x", "Invalid summary settings."},
      {"summary", "{\"cli\":\" codex \",\"model\":\" m \",\"args\":\" a \",\"prompt\":\"p\"}", ""},
      {"colour", "red", "Unknown setting 'colour'."},
  };
  for (const Case& c : cases) {
    testing::DataDir dir;
    OrvanelStore s = OrvanelStore::make(false);
    s.data_dir = dir.path();
    ActionReply r = op_set_setting(s, c.name, c.value);
    EXPECT_EQ(r.error, c.error) << c.name << " " << c.value;
    EXPECT_EQ(fs::exists(dir.path() / "settings.json"), r.success) << c.name << " " << c.value;
  }
  OrvanelStore s = OrvanelStore::make(false);
  op_set_setting(s, "summary", "{\"cli\":\" codex \",\"model\":\" m \",\"args\":\" a \",\"prompt\":\"p\"}");
  EXPECT_EQ(s.settings.summary_cli, "codex");
  EXPECT_EQ(s.settings.summary_model, "m");
  EXPECT_EQ(s.settings.summary_args, " a ");
  op_set_setting(s, "playSounds", "");
  EXPECT_FALSE(s.settings.play_sounds);
  op_set_setting(s, "playSounds", "YES");
  EXPECT_TRUE(s.settings.play_sounds);
  op_set_setting(s, "playSounds", "enabled");
  EXPECT_FALSE(s.settings.play_sounds);
  op_set_setting(s, "remoteMcpPort", "9000");
  EXPECT_EQ(s.settings.remote_mcp_port, 9000);
  EXPECT_EQ(s.remote_restarts, 1u);

  testing::DataDir dir;
  OrvanelStore p = OrvanelStore::make(false);
  p.data_dir = dir.path();
  EXPECT_TRUE(op_set_setting(p, "previewDock", " left ").success);
  EXPECT_EQ(p.preview_dock, "left");
  EXPECT_FALSE(fs::exists(dir.path() / "settings.json"));
}

TEST(Dictionary, AddAndRemoveTerms) {
  EXPECT_EQ(add_dictionary_term("kubernetes", "Kubernetes\nOrvanel"), "Kubernetes\nOrvanel");
  EXPECT_EQ(add_dictionary_term(" Zed ", "a\nb"), "a\nb\nZed");
  EXPECT_EQ(add_dictionary_term("  ", "a"), "a");
  EXPECT_EQ(add_dictionary_term("ÉCOLE", "école"), "école");
  EXPECT_EQ(remove_dictionary_term("b", "a\nb\nB"), "a\nB");
}

}  // namespace
}  // namespace orvanel::store
