#include <algorithm>
#include <cmath>
#include <initializer_list>

#include <fmt/format.h>

#include "base/white_space.h"
#include "orvanel/data/store/snapshot.h"
#include "orvanel/data/store/texts.h"

namespace orvanel::store {

using records::CfDate;
using records::Meeting;

std::string elapsed_clock(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds < 3600) return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
  return fmt::format("{}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

std::string time_of_day(CfDate t) { return clock_time_text(t); }

std::string colour_slot(std::string_view name, const std::vector<std::string>& participants) {
  if (name == "Me") return "me";
  if (name.empty() || name == "Others" || name == "Unassigned") return "unknown";
  for (std::size_t i = 0; i < participants.size(); ++i)
    if (participants[i] == name) return fmt::format("c{}", i % 5);
  std::uint64_t hash = 5381;
  for (unsigned char c : name)
    hash = hash * 33 + c;
  return fmt::format("c{}", hash % 5);
}

namespace {

bool is_live(const OrvanelStore& s, const Meeting& m) {
  return s.live_meeting && s.live_meeting->id == m.id;
}

std::string duration_text(const Meeting& m) {
  if (!m.ended_at) return {};
  double d = m.ended_at->seconds - m.started_at.seconds;
  if (!(d >= 1)) return {};
  if (d < 59.5) return fmt::format("{} sec", std::llround(d));
  return fmt::format("{} min", std::llround(d / 60));
}

std::string join_parts(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string summary_line(const std::string& summary) {
  std::vector<std::string_view> lines;
  std::string_view text = summary;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) lf = text.size();
    lines.push_back(text.substr(at, lf - at));
    at = lf + 1;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lower_text(lines[i]).starts_with("## summary")) {
      start = i + 1;
      break;
    }
  for (std::size_t i = start; i < lines.size(); ++i) {
    std::string_view l = base::trim_white_space(lines[i]);
    if (l.empty() || l.front() == '#') continue;
    if (l.starts_with("- ")) l.remove_prefix(2);
    for (std::size_t j = 0; j + 1 < l.size(); ++j)
      if ((l[j] == '.' || l[j] == '!' || l[j] == '?') && is_white(l[j + 1])) {
        l = l.substr(0, j + 1);
        break;
      }
    return std::string(base::trim_white_space(l));
  }
  return {};
}

bool needs_notes(const Meeting& m) {
  return m.ended_at && (!m.summary || m.summary_error);
}

}  // namespace

MeetingRowView meeting_row(const Meeting& m, const OrvanelStore& s, CfDate now) {
  return meeting_row(m, s, local_moment(now));
}

MeetingRowView meeting_row(const Meeting& m, const OrvanelStore& s, const LocalMoment& now_at) {
  const CfDate now = now_at.t;
  MeetingRowView r;
  const bool live = is_live(s, m);
  r.isRecording = live && s.recording == RecordingState::Recording;
  r.isSummarizing = live && s.recording == RecordingState::Summarizing;
  r.durationText = duration_text(m);
  if (!r.isSummarizing && m.ended_at) {
    if (!m.summary_error) {
      r.flag = m.summary ? "" : "needs notes";
    } else {
      std::string err = lower_text(*m.summary_error);
      r.flag = err.find("interrupted") != std::string::npos || err.find("quit while ") != std::string::npos
                   ? "interrupted"
                   : "needs notes";
    }
  }
  if (r.isRecording) {
    double secs = now.seconds - m.started_at.seconds;
    std::string clock = elapsed_clock(std::isfinite(secs) && secs > 0 ? static_cast<std::int64_t>(secs) : 0);
    r.meta = m.platform.empty() ? "Recording " + clock : "Recording · " + m.platform + " · " + clock;
  } else {
    r.meta = join_parts({short_timestamp_text(local_moment(m.started_at), now_at), m.platform, r.durationText,
                         r.isSummarizing ? "writing notes" : ""});
  }
  r.id = m.id.as_upper_string();
  r.title = m.title;
  r.platform = m.platform;
  r.folder = m.folder.value_or("");
  r.isStarred = m.starred.value_or(false);
  r.needsNotes = needs_notes(m);
  r.startedMs = (m.started_at.seconds + records::kCfEpochOffset) * 1000.0;
  {
    std::string& blob = r.searchBlob;
    std::size_t transcript_size = 0;
    for (const records::Line& l : m.lines)
      transcript_size += l.text.size() + (l.name ? l.name->size() : 6) + 16;
    blob.reserve(m.title.size() + m.platform.size() + (m.folder ? m.folder->size() : 0) +
                 (m.summary ? m.summary->size() : 0) + transcript_size + 4);
    blob += m.title;
    blob += ' ';
    blob += m.platform;
    blob += ' ';
    if (m.folder) blob += *m.folder;
    blob += ' ';
    if (m.summary) blob += *m.summary;
    blob += ' ';
    m.append_transcript_text(blob);
    lower_text_in_place(blob);
  }
  r.summaryLine = m.summary ? summary_line(*m.summary) : std::string();
  r.hasLines = !m.lines.empty();
  r.isEnded = m.ended_at.has_value();
  return r;
}

std::vector<MeetingRowView> recent_meeting_rows(const std::vector<const Meeting*>& meetings,
                                                const OrvanelStore& s, const LocalMoment& now, std::size_t limit) {
  std::vector<MeetingRowView> out;
  for (const Meeting* mp : meetings) {
    const Meeting& m = *mp;
    if (out.size() >= limit) break;
    if (needs_notes(m)) continue;
    MeetingRowView r = meeting_row(m, s, now);
    if (!r.isRecording) {
      std::string people;
      if (m.participants && !m.participants->empty())
        people = fmt::format("{} people", m.participants->size() + 1);
      r.meta = join_parts({short_timestamp_text(local_moment(m.started_at), now), m.platform, r.durationText, people});
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string app_display_name(std::string_view bundle_id) {
  static constexpr std::pair<std::string_view, std::string_view> kKnown[] = {
      {"us.zoom.xos", "Zoom"},          {"com.apple.mail", "Mail"},
      {"com.apple.notes", "Notes"},     {"com.apple.safari", "Safari"},
      {"com.apple.finder", "Finder"},   {"com.google.chrome", "Chrome"},
      {"com.tinyspeck.slackmacgap", "Slack"}};
  const std::string key = lower_text(bundle_id);
  for (auto [id, name] : kKnown)
    if (key == id) return std::string(name);
  std::size_t dot = bundle_id.rfind('.');
  std::string_view last = dot == std::string_view::npos ? bundle_id : bundle_id.substr(dot + 1);
  return std::string(last.empty() ? bundle_id : last);
}

}  // namespace orvanel::store
