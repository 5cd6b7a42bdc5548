// Actions of the recording and the overlay: live transcript pieces, quitting,
// the overlay's offer, question and learned phrases, and the dictionary's
// corrections they rely on; the native entries of the heads-up display and
// the hotkey.

#include <gtest/gtest.h>

#include <cstdlib>

#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/store/actions.h"
#include "orvanel/data/store/data_object.h"
#include "orvanel/data/store/tests/load_fixture.h"
#include "orvanel/data/store/overlay.h"
#include "orvanel/data/store/vocabulary.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;
using Corrections = std::vector<std::pair<std::string, std::string>>;

TEST(Vocabulary, TermsAndCorrections) {
  DictionaryTerms d = parse_dictionary_text(
      "Kubernetes\r\n  \t\nkubernetes\n -> nothing\nleft ->\nk eight s -> K8s\nsequel → SQL\na -> b → c\n");
  EXPECT_EQ(d.terms, (std::vector<std::string>{"Kubernetes", "K8s", "SQL", "b → c"}));
  EXPECT_EQ(d.corrections, (Corrections{{"k eight s", "K8s"}, {"sequel", "SQL"}, {"a", "b → c"}}));
  EXPECT_TRUE(parse_dictionary_text("").terms.empty());

  const Corrections phrase{{"k eight s", "K8s"}};
  EXPECT_EQ(apply_vocab_corrections("Deploy K Eight S now, k eight s.", phrase), "Deploy K8s now, K8s.");
  EXPECT_EQ(apply_vocab_corrections("xk eight s k eight sx", phrase), "xk eight s k eight sx");
  EXPECT_EQ(apply_vocab_corrections("Ünïcode ünïcode", {{"ÜNÏCODE", "U"}}), "U U");
  // Chains apply in order.
  EXPECT_EQ(apply_vocab_corrections("a", {{"a", "b"}, {"b", "c"}}), "c");
  EXPECT_EQ(apply_vocab_corrections("a", {{"b", "c"}, {"a", "b"}}), "b");
  EXPECT_EQ(apply_vocab_corrections("ab", {{"", "x"}, {"abc", "x"}}), "ab");
}

struct Recording {
  testing::DataDir dir;
  OrvanelStore s = OrvanelStore::make(true);
  std::string id;
  Recording() {
    s.data_dir = dir.path();
    id = route_action(s, "record_start", "note", "", "", 1000).value;
  }
  ActionReply chunk(std::string_view label, std::string_view text, std::string_view kind) {
    return route_action(s, "transcript_chunk", label, text, kind, 0);
  }
};

TEST(TranscriptChunk, FinalPiecesBecomeLinesFourSecondsApart) {
  Recording r;
  r.s.settings.dictionary_text = "sequel -> SQL";
  EXPECT_EQ(r.chunk("me", "the sequel query", "final"), ActionReply::ok());
  EXPECT_EQ(r.chunk("Me", "", "final"), ActionReply::ok());
  r.chunk("Dana", "hello", "partial");
  EXPECT_EQ(r.s.speaker_labels, std::vector<std::string>{"Dana"});
  EXPECT_EQ(r.s.partial_others, "hello");
  r.chunk("others", "hello there", "final");
  r.chunk("Others", "again", "final");
  const records::Meeting& m = *r.s.live_meeting;
  ASSERT_EQ(m.lines.size(), 4u);
  EXPECT_EQ(m.lines[0].text, "the SQL query");
  EXPECT_EQ(m.lines[0].speaker, records::Speaker::Me);
  EXPECT_EQ(m.lines[1].text, "");
  EXPECT_EQ(m.lines[2].start, 8.0);
  EXPECT_EQ(m.lines[2].name, "Dana");
  EXPECT_EQ(m.lines[3].start, 12.0);
  EXPECT_EQ(m.participants, std::vector<std::string>{"Dana"});
  auto saved = records::read_meeting_file(records::meeting_file_path(r.dir.path(), *records::UpperUuid::parse(r.id)));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->lines.size(), 4u);
  EXPECT_EQ(r.s.meetings.front().lines.size(), 4u);
}

TEST(TranscriptChunk, NotRecordingOnlyFeedsTheDictationCaption) {
  OrvanelStore s = OrvanelStore::make(true);
  s.hotkey_state = HotkeyState::Held;
  EXPECT_EQ(route_action(s, "transcript_chunk", "me", "words", "final", 0), ActionReply::ok());
  EXPECT_EQ(s.live_caption, "words");
  EXPECT_TRUE(s.meetings.empty());
  s.hotkey_state = HotkeyState::Idle;
  route_action(s, "transcript_chunk", "me", "more", "partial", 0);
  EXPECT_EQ(s.live_caption, "words");
}

TEST(QuitApp, StoresTheRecordingAndEndsOnlyOutsideAutomation) {
  Recording r;
  EXPECT_EQ(route_action(r.s, "quit_app", "", "", "", 978307200.0 * 1000 + 5000), ActionReply::ok());
  EXPECT_FALSE(r.s.quit_requested);
  ASSERT_TRUE(r.s.meetings.front().ended_at);
  EXPECT_EQ(r.s.meetings.front().ended_at->seconds, 5.0);

  testing::DataDir tmp;
  ::unsetenv("LORAM_AGENT");
  OrvanelData data;
  testing_support::load_from(data, tmp.path());
  int quits = 0;
  data.set_quit_handler([&] { ++quits; });
  data.call("dispatchAction", {std::string("noop")});
  EXPECT_EQ(quits, 0);
  data.call("dispatchAction", {std::string("quit_app")});
  EXPECT_EQ(quits, 1);
}

struct Lessons final : VoiceLessons {
  std::vector<std::string> remembered;
  std::expected<std::string, std::string> undo_answer = std::string("Forgot it.");
  std::expected<void, std::string> remember(OrvanelStore&, std::string_view phrase, std::string_view target,
                                            double) override {
    remembered.push_back(std::string(phrase) + "=" + std::string(target));
    return {};
  }
  std::expected<std::string, std::string> undo(OrvanelStore&, const LearnedUndo&) override { return undo_answer; }
};

OverlayNotice question() {
  OverlayNotice n;
  n.kind = "question";
  n.offer_phrase = "ship it";
  n.options = {"Open Terminal", "Press cmd+s", "Run shortcut “Ship”"};
  return n;
}

TEST(OverlayChoose, IndexTextOrdinalAndExpiry) {
  struct Case {
    std::string answer;
    std::string chosen;  // empty: "Invalid option."
  };
  const Case cases[] = {{"0", "Open Terminal"},   {"1", "Press cmd+s"}, {"+1", "Press cmd+s"},
                        {"one", "Open Terminal"}, {"third", "Run shortcut “Ship”"},
                        {"Press cmd+s", "Press cmd+s"}, {"-1", ""}, {"3", ""}, {"fourth", ""},
                        {"99999999999999999999999", ""}};
  for (const Case& c : cases) {
    OrvanelStore s = OrvanelStore::make(true);
    auto lessons = std::make_shared<Lessons>();
    s.voice_lessons = lessons;
    s.overlay_notice = question();
    ActionReply r = route_action(s, "overlay_choose", c.answer, "", "", 0);
    if (c.chosen.empty()) {
      EXPECT_EQ(r.error, "Invalid option.") << c.answer;
      EXPECT_FALSE(s.overlay_notice) << c.answer;  // taken out all the same
      continue;
    }
    EXPECT_EQ(r, ActionReply::ok()) << c.answer;
    EXPECT_EQ(lessons->remembered, std::vector<std::string>{"ship it=" + c.chosen});
    ASSERT_TRUE(s.overlay_notice);
    EXPECT_EQ(s.overlay_notice->kind, "done");
    EXPECT_EQ(s.overlay_notice->text, "Remembered “ship it” for " + c.chosen);
  }
  OrvanelStore none = OrvanelStore::make(true);
  EXPECT_EQ(route_action(none, "overlay_choose", "0", "", "", 0).error, "That question has expired.");
  none.overlay_notice = question();
  EXPECT_EQ(route_action(none, "overlay_choose", "0", "", "", 0).error, std::string(kCannotLearn));
}

TEST(OverlayActions, EditRememberUndoDismiss) {
  OrvanelStore s = OrvanelStore::make(true);
  auto lessons = std::make_shared<Lessons>();
  s.voice_lessons = lessons;
  EXPECT_EQ(route_action(s, "overlay_edit", "", "", "", 0), ActionReply::ok());
  s.overlay_notice = OverlayNotice{"done", "Saved", "", false, true, {}, "", "export-pdf.json", std::nullopt};
  EXPECT_EQ(route_action(s, "overlay_edit", "", "", "", 0), ActionReply::ok("export-pdf.json"));
  EXPECT_EQ(s.edit_request_file, "export-pdf.json");
  EXPECT_FALSE(s.overlay_notice);

  s.overlay_notice = OverlayNotice{"done", "File › Export", "export pdf", false, false, {}, "File › Export", "", {}};
  EXPECT_EQ(route_action(s, "overlay_remember", "", "", "", 0), ActionReply::ok());
  EXPECT_EQ(lessons->remembered, std::vector<std::string>{"export pdf=File › Export"});
  EXPECT_EQ(s.overlay_notice->text, "Remembered “export pdf” for File › Export");

  s.overlay_notice->learned_undo = LearnedUndo{"export pdf", "File › Export", "f.json", "a", "b"};
  EXPECT_EQ(route_action(s, "overlay_undo_learned", "", "", "", 0), ActionReply::ok());
  EXPECT_EQ(s.overlay_notice->text, "Forgot it.");
  s.overlay_notice->learned_undo = LearnedUndo{};
  lessons->undo_answer = std::unexpected(std::string("Command changed. Review it in Settings → Voice Commands."));
  EXPECT_EQ(route_action(s, "overlay_undo_learned", "", "", "", 0).error,
            "Command changed. Review it in Settings → Voice Commands.");

  s.overlay_notice = question();
  EXPECT_EQ(route_action(s, "overlay_dismiss_question", "", "", "", 0), ActionReply::ok());
  EXPECT_FALSE(s.overlay_notice);
}

TEST(NativeEntries, HudAndHotkeyRouteIntoTheStore) {
  testing::DataDir tmp;
  ::setenv("LORAM_AGENT", "1", 1);
  OrvanelData data(tmp.path());
  CallReply ticket = data.request("loadSnapshot", {});
  (*data.take_start_task(ticket.ticket))();
  ::unsetenv("LORAM_AGENT");
  int notified = 0;
  data.add_change_listener([&] { ++notified; });

  data.hud_action("set_pill_dock", "left");
  data.hud_action("dictation_level", "1.7");
  data.hotkey_action(0, 5000);
  data.hotkey_action(7, 0);  // escape
  data.pending_update_sink("2.1");
  records::PillDock dock{};
  double level = 0;
  HotkeyState state{};
  std::string pending;
  data.with_store([&](OrvanelStore& s) {
    dock = s.settings.pill_dock;
    level = s.dictation_level;
    state = s.hotkey_state;
    pending = s.pending_update_version;
  });
  EXPECT_EQ(dock, records::PillDock::Left);
  EXPECT_EQ(level, 1.0);
  EXPECT_EQ(state, HotkeyState::Idle);  // pressed, then escaped
  EXPECT_EQ(pending, "2.1");
  EXPECT_EQ(notified, 5);
}

}  // namespace
}  // namespace orvanel::store
