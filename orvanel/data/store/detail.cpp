#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#include <unicode/unistr.h>

#include <fmt/format.h>

#include "base/utf.h"
#include "base/white_space.h"
#include "orvanel/data/store/library.h"
#include "orvanel/data/store/snapshot.h"
#include "orvanel/data/store/texts.h"

namespace orvanel::store {

using records::CfDate;
using records::Meeting;

namespace {

std::int64_t whole(double v) { return std::isfinite(v) && v > 0 ? static_cast<std::int64_t>(v) : 0; }

std::string initials(std::string_view name) {
  if (name == "Me") return "Me";
  std::vector<std::string_view> words = base::split_white_space_words(name);
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
    std::size_t pos = 0;
    char32_t cp = base::is_valid_utf8(words[i]) ? base::decode_utf8(words[i], pos) : U'\uFFFD';
    std::string ch;
    base::append_utf8(ch, cp);
    out += ch;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(out);
  u.toUpper();
  std::string upper;
  u.toUTF8String(upper);
  return upper;
}

std::string_view trim_spaces(std::string_view t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

std::string_view trim_blank(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

std::vector<std::string_view> split_lf(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) {
      out.push_back(text.substr(at));
      return out;
    }
    out.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
}

std::string section_kind(std::string_view title) {
  std::string t = lower_text(title);
  if (t == "summary") return "summary";
  if (t == "key points") return "keyPoints";
  if (t == "decisions") return "decisions";
  if (t == "action items") return "actions";
  if (t == "open questions") return "questions";
  return "other";
}

std::vector<NotesSectionView> outline(const std::string& summary, const std::vector<std::string>& names) {
  std::vector<std::string_view> lines = split_lf(summary);
  std::size_t offset = 0;
  std::vector<std::string_view> body = lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (trim_spaces(lines[i]).empty()) continue;
    if (lines[i].starts_with("# ")) {
      // The title line goes; entries keep the line numbers of the notes text
      // (only blank lines can stand before the title).
      offset = i + 1;
      body.assign(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end());
    }
    break;
  }
  std::vector<NotesSectionView> sections;
  bool have = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    std::string_view raw = body[i];
    std::string_view t = trim_blank(raw);
    if (t.empty()) continue;
    std::size_t hashes = 0;
    while (hashes < t.size() && t[hashes] == '#') ++hashes;
    if (hashes > 0 && hashes < t.size() && t[hashes] == ' ') {
      NotesSectionView sec;
      sec.title = std::string(trim_blank(t.substr(hashes)));
      sec.kind = section_kind(sec.title);
      sections.push_back(std::move(sec));
      have = true;
      continue;
    }
    if (!have) {
      sections.push_back(NotesSectionView{{}, {}, "other", 0, 0, {}});
      have = true;
    }
    NotesSectionView& sec = sections.back();
    std::size_t indent = 0;
    for (char c : raw) {
      if (c == ' ') indent += 1;
      else if (c == '\t') indent += 4;
      else break;
    }
    NotesEntryView e;
    e.line = static_cast<double>(i + offset);
    e.id = fmt::format("line-{}", i + offset);
    e.ownerColorSlot = "unknown";
    if (t.starts_with("- [ ] ") || t.starts_with("- [x] ") || t.starts_with("- [X] ")) {
      e.entryKind = "task";
      e.done = t[3] != ' ';
      auto [owner, text] = Meeting::split_owner(t.substr(6));
      e.text = std::move(text);
      if (!owner) {
        e.ownerLabel = "Assign";
      } else if (!owner->empty()) {
        e.owner = e.ownerLabel = *owner;
        e.ownerColorSlot = colour_slot(*owner, names);
      }
      if (sec.kind == "other") sec.kind = "actions";
      sec.totalTasks += 1;
      if (e.done) sec.doneCount += 1;
    } else if (t.starts_with("- ") || t.starts_with("* ")) {
      std::string_view b = t.substr(2);
      std::string_view b1 = b.ends_with(':') ? b.substr(0, b.size() - 1) : b;
      bool topic = b1.size() > 4 && b1.starts_with("**") && b1.ends_with("**") &&
                   b1.substr(2, b1.size() - 4).find('*') == std::string_view::npos;
      e.level = static_cast<double>(indent / 2);
      if (topic) {
        std::string_view inner = b1.substr(2, b1.size() - 4);
        if (inner.ends_with(':')) inner.remove_suffix(1);
        e.entryKind = "topic";
        e.text = std::string(inner);
      } else {
        e.entryKind = "bullet";
        e.text = std::string(b);
      }
    } else {
      e.entryKind = "text";
      e.text = std::string(t);
    }
    sec.entries.push_back(std::move(e));
  }
  std::vector<NotesSectionView> out;
  for (NotesSectionView& sec : sections) {
    if (sec.entries.empty()) continue;
    sec.id = fmt::format("sec-{}", out.size());
    out.push_back(std::move(sec));
  }
  return out;
}

}  // namespace

MeetingDetailView build_meeting_detail(const OrvanelStore& s, std::string_view reference, double clock_ms) {
  const CfDate now = clock_to_date(clock_ms);
  MeetingDetailView d;
  auto id = find_meeting_id(s, reference);
  if (!id) {
    d.id = std::string(reference);
    return d;
  }
  d.id = id->as_upper_string();
  const bool live = s.live_meeting && s.live_meeting->id == *id;
  std::optional<Meeting> found;
  if (live && s.recording == RecordingState::Recording) found = *s.live_meeting;
  if (!found)
    for (const Meeting& m : s.meetings)
      if (m.id == *id) {
        found = m;
        break;
      }
  if (!found) return d;
  const Meeting& m = *found;
  d.found = true;
  d.title = m.title;
  d.platform = m.platform;
  d.folder = m.folder.value_or("");
  d.isStarred = m.starred.value_or(false);
  d.isNote = m.kind == records::MeetingKind::Note;
  d.isBusy = live;
  d.isRecording = live && s.recording == RecordingState::Recording;
  d.isSummarizing = live && s.recording == RecordingState::Summarizing;
  if (d.isRecording) d.recordingElapsed = elapsed_clock(whole(now.seconds - m.started_at.seconds));
  std::string range = month_day_time_text(m.started_at);
  if (m.ended_at) range += "–" + time_of_day(*m.ended_at);
  d.whenLabel = m.platform.empty() ? range : m.platform + " · " + range;
  d.summaryError = m.summary_error.value_or("");
  d.markdown = m.markdown();
  d.exportFileName = export_file_name(m);
  d.hasNotes = m.summary.has_value();

  std::vector<std::string> names;
  if (d.isRecording) {
    std::set<std::string> set;
    if (m.participants) set.insert(m.participants->begin(), m.participants->end());
    for (const records::Line& l : m.lines)
      if (l.name) set.insert(*l.name);
    set.insert(s.speaker_labels.begin(), s.speaker_labels.end());
    names.assign(set.begin(), set.end());
  } else if (m.participants) {
    names = *m.participants;
  }
  for (const std::string& n : names) {
    bool speaking = d.isRecording &&
                    std::find(s.speaker_labels.begin(), s.speaker_labels.end(), n) != s.speaker_labels.end();
    d.participants.push_back({n, initials(n), colour_slot(n, names), speaking});
  }
  d.assignees = owner_choices(m);

  {
    std::vector<const Meeting*> candidates;
    for (const Meeting& other : s.meetings) {
      if (other.id == m.id || (s.live_meeting && other.id == s.live_meeting->id)) continue;
      if (other.lines.empty() || !other.ended_at) continue;
      candidates.push_back(&other);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Meeting* x, const Meeting* y) {
      return std::fabs(x->started_at.seconds - m.started_at.seconds) <
             std::fabs(y->started_at.seconds - m.started_at.seconds);
    });
    for (std::size_t i = 0; i < candidates.size() && i < 8; ++i)
      d.combineCandidates.push_back({candidates[i]->id.as_upper_string(),
                                     candidates[i]->title + " · " + month_day_time_text(candidates[i]->started_at)});
  }
  if (m.summary) d.sections = outline(*m.summary, names);

  for (std::size_t i = 0; i < m.lines.size(); ++i) {
    const records::Line& l = m.lines[i];
    TranscriptLineView t;
    t.index = static_cast<double>(i);
    t.speaker = std::string(records::speaker_name(l.speaker));
    t.text = l.text;
    t.timestamp = elapsed_clock(whole(l.start));
    if (l.speaker == records::Speaker::Me) {
      t.label = l.name.value_or("Me");
      t.colorSlot = "me";
    } else if (l.name) {
      t.label = *l.name;
      t.colorSlot = l.name->empty() ? "unknown" : colour_slot(*l.name, names);
    } else {
      t.label = "Others";
      t.colorSlot = "unknown";
      t.isUnknown = true;
    }
    d.transcriptLines.push_back(std::move(t));
  }
  d.liveSubtitle = d.isNote ? "Your mic, transcribed on this Mac" : "Your mic and call audio, transcribed on this Mac";
  if (!m.platform.empty()) d.liveSubtitle = m.platform + " · " + d.liveSubtitle;

  if (d.isRecording) {
    if (s.partial_me) {
      std::vector<std::string> refs;
      if (s.partial_others) refs.push_back(*s.partial_others);
      for (auto it = m.lines.rbegin(); it != m.lines.rend() && refs.size() < (s.partial_others ? 4u : 3u); ++it)
        if (it->speaker == records::Speaker::Others) refs.push_back(it->text);
      if (!mostly_covered(*s.partial_me, refs)) d.pendingLines.push_back({"Me", "me", *s.partial_me});
    }
    if (s.partial_others) {
      if (!s.speaker_labels.empty())
        d.pendingLines.push_back({s.speaker_labels.front(), colour_slot(s.speaker_labels.front(), names), *s.partial_others});
      else
        d.pendingLines.push_back({"Others", "unknown", *s.partial_others});
    }
  }
  return d;
}

}  // namespace orvanel::store
