#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/white_space.h"
#include "orvanel/data/store/library.h"
#include "orvanel/data/store/ops.h"

namespace orvanel::store {

using records::Meeting;

namespace {

SpeechRequest speech(const OrvanelStore& s, SpeechCommand command) {
  return SpeechRequest{command, s.settings.locale_identifier,
                       dictionary_terms(s.settings.dictionary_text)};
}

bool blank(std::string_view text) { return base::trim_white_space(text).empty(); }

void finish_dictation(OrvanelStore& s, bool live, std::string_view dictated, records::CfDate now) {
  if (live) {
    s.hotkey_state = HotkeyState::Processing;
    s.input_level = 0;
    if (s.settings.play_sounds) s.sounds_played.emplace_back("Pop");
    s.dictation_active = false;
    s.speech_request = speech(s, SpeechCommand::FinishDictation);
  } else {
    s.routed_utterance = std::pair{std::string(dictated), now};
  }
}

void cancel_dictation(OrvanelStore& s, bool live) {
  s.hotkey_state = HotkeyState::Idle;
  s.live_caption.clear();
  s.command_mode = false;
  s.target_captured = false;
  if (live) s.speech_request = speech(s, SpeechCommand::CancelDictation);
  s.dictation_active = false;
}

}  // namespace

ActionReply op_record_start(OrvanelStore& s, std::string_view kind, records::CfDate now) {
  if (s.recording != RecordingState::Idle) return ActionReply::fail("Already recording.");
  std::optional<CallInfo> call = std::move(s.call_prompt);
  s.call_prompt.reset();
  if (!call) call = s.detected_call;

  Meeting m;
  m.id = records::UpperUuid::random_v4();
  m.started_at = now;
  m.kind = records::MeetingKind::Meeting;
  if (call) {
    if (!call->app_name.empty()) {
      m.title = fmt::format("{} call", call->app_name);
      m.platform = call->app_name;
    } else {
      m.title = "Untitled meeting";
    }
  } else if (kind.empty() || kind == "note") {
    if (s.settings.note_includes_computer_audio) {
      m.title = "Untitled meeting";
    } else {
      m.title = "Voice note";
      m.kind = records::MeetingKind::Note;
    }
  } else if (kind == "call") {
    m.title = "Untitled meeting";
  } else {
    m.title = fmt::format("{} call", kind);
    m.platform = std::string(kind);
  }
  s.upsert_meeting(m);
  s.live_meeting = m;
  s.recording = RecordingState::Recording;
  s.partial_me.reset();
  s.partial_others.reset();
  s.speaker_labels.clear();
  s.input_level = 0.45;
  if (!s.automation) s.speech_request = speech(s, SpeechCommand::StartRecording);
  return ActionReply::ok(m.id.as_upper_string());
}

ActionReply op_record_stop(OrvanelStore& s, records::CfDate now) {
  if (s.recording != RecordingState::Recording) return ActionReply::ok();
  if (!s.automation) s.speech_request = speech(s, SpeechCommand::StopRecording);
  std::optional<Meeting> live = std::move(s.live_meeting);
  s.live_meeting.reset();
  if (!live) {
    s.recording = RecordingState::Idle;
    return ActionReply::ok();
  }
  Meeting m = std::move(*live);
  double elapsed = std::max(now.seconds - m.started_at.seconds, 1.0);
  if (s.partial_me && !blank(*s.partial_me))
    m.lines.push_back(records::Line{records::Speaker::Me, elapsed, *s.partial_me, std::nullopt});
  if (s.partial_others && !blank(*s.partial_others)) {
    std::optional<std::string> name;
    if (!s.speaker_labels.empty()) name = s.speaker_labels.front();
    m.lines.push_back(records::Line{records::Speaker::Others, elapsed, *s.partial_others, name});
  }
  s.partial_me.reset();
  s.partial_others.reset();
  m.ended_at = now;
  s.speaker_labels.clear();
  s.input_level = 0;
  if (!m.starred.value_or(false)) {
    std::size_t words = meeting_word_count(m);
    bool note = m.kind == records::MeetingKind::Note;
    if (words == 0 || (!note && words <= 19 && now.seconds - m.started_at.seconds < 60.0)) {
      remove_meeting(s, m.id);
      s.recording = RecordingState::Idle;
      return ActionReply::ok();
    }
  }
  std::string id = m.id.as_upper_string();
  begin_notes(s, std::move(m));
  return ActionReply::ok(std::move(id));
}

ActionReply op_resummarize(OrvanelStore& s, std::string_view reference) {
  if (s.recording == RecordingState::Summarizing)
    return ActionReply::ok(s.live_meeting ? s.live_meeting->id.as_upper_string() : std::string());
  if (s.recording == RecordingState::Recording) return ActionReply::fail("Finish recording first.");
  const Meeting* found = nullptr;
  if (!blank(reference)) {
    if (auto id = find_meeting_id(s, reference))
      for (const Meeting& m : s.meetings)
        if (m.id == *id) {
          found = &m;
          break;
        }
  } else {
    for (const Meeting& m : s.meetings)
      if (m.ended_at && !m.lines.empty() && (!m.summary || m.summary_error)) {
        found = &m;
        break;
      }
  }
  if (!found) return ActionReply::fail("Meeting not found.");
  Meeting copy = *found;
  std::string id = copy.id.as_upper_string();
  begin_notes(s, std::move(copy));
  return ActionReply::ok(std::move(id));
}

ActionReply op_hotkey_event(OrvanelStore& s, std::string_view event, std::string_view dictated,
                            double event_ms, records::CfDate now) {
  const bool live = !s.automation && blank(dictated);
  if (event == "press") {
    if (s.hotkey_state == HotkeyState::Idle) {
      s.splash = false;
      s.live_caption.clear();
      s.input_level = 0.35;
      s.command_mode = false;
      s.press_ms = event_ms;
      s.hotkey_state = HotkeyState::Held;
      if (live) {
        s.target_captured = true;
        s.speech_request = speech(s, SpeechCommand::StartDictation);
      }
      if (s.settings.play_sounds) s.sounds_played.emplace_back("Tink");
      s.dictation_active = true;
    } else if (s.hotkey_state == HotkeyState::HandsFree) {
      finish_dictation(s, live, dictated, now);
    }
  } else if (event == "release") {
    if (s.hotkey_state == HotkeyState::Held) {
      double held = s.press_ms ? std::max(event_ms - *s.press_ms, 0.0) : 0.0;
      if (!s.press_ms || held >= 300 || !blank(dictated)) {
        finish_dictation(s, live, dictated, now);
      } else if (s.tap_ms && std::fabs(event_ms - *s.tap_ms) < 500) {
        s.tap_ms.reset();
        s.hotkey_state = HotkeyState::HandsFree;
      } else {
        s.tap_ms = event_ms;
        s.hotkey_state = HotkeyState::Idle;
        s.target_captured = false;
        if (live) s.speech_request = speech(s, SpeechCommand::CancelDictation);
        s.dictation_active = false;
      }
    }
  } else if (event == "command") {
    if (s.hotkey_state == HotkeyState::Held || s.hotkey_state == HotkeyState::HandsFree)
      s.command_mode = true;
  } else if (event == "finish") {
    finish_dictation(s, live, dictated, now);
  } else if (event == "escape") {
    if (s.hotkey_state != HotkeyState::Idle) cancel_dictation(s, live);
  } else if (event == "chord") {
    if (s.hotkey_state == HotkeyState::Held) cancel_dictation(s, live);
  }
  return ActionReply::ok();
}

}  // namespace orvanel::store
