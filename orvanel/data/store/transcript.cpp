#include "orvanel/data/store/transcript.h"

#include <optional>
#include <string>

#include "base/white_space.h"
#include "orvanel/data/store/vocabulary.h"

namespace orvanel::store {

ActionReply append_transcript_line(OrvanelStore& s, std::string_view label, std::string_view text,
                                   std::string_view kind) {
  const DictionaryTerms dict = parse_dictionary_text(s.settings.dictionary_text);
  const std::string corrected = apply_vocab_corrections(text, dict.corrections);
  if (s.hotkey_state == HotkeyState::Held || s.hotkey_state == HotkeyState::HandsFree) s.live_caption = corrected;
  if (s.recording != RecordingState::Recording) return ActionReply::ok();

  bool me = false;
  std::optional<std::string> name;
  if (label.empty() || label == "me" || label == "Me") {
    me = true;
  } else if (label == "others" || label == "Others") {
    if (!s.speaker_labels.empty()) name = s.speaker_labels.front();
  } else {
    name = std::string(label);
  }

  if (kind == "partial" || kind == "volatile") {
    if (me) {
      s.partial_me = corrected;
    } else {
      if (name) s.speaker_labels = {*name};
      s.partial_others = corrected;
    }
    return ActionReply::ok();
  }
  if (!s.live_meeting) return ActionReply::ok();
  records::Meeting& m = *s.live_meeting;
  const double start = m.lines.empty() ? 0.0 : m.lines.back().start + 4.0;
  if (name) {
    std::string_view n = base::trim_white_space(*name);
    if (!n.empty() && n != "Me") {
      if (!m.participants) m.participants.emplace();
      bool present = false;
      for (const std::string& p : *m.participants)
        present = present || p == n;
      if (!present) m.participants->emplace_back(n);
    }
  }
  m.lines.push_back(records::Line{me ? records::Speaker::Me : records::Speaker::Others, start, corrected, name});
  s.upsert_meeting(m);
  return ActionReply::ok();
}

}  // namespace orvanel::store
