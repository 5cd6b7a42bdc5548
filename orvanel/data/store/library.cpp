#include "orvanel/data/store/library.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "base/white_space.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/records/records_io.h"

namespace orvanel::store {

namespace fs = std::filesystem;
using records::Meeting;
using records::UpperUuid;

namespace {

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// An optional "+" and decimal digits, fitting 64 bits unsigned.
std::optional<std::uint64_t> parse_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<UpperUuid> find_meeting_id(const OrvanelStore& s, std::string_view reference,
                                         Resolve how) {
  std::string_view ref = base::trim_white_space(reference);
  if (ref.empty()) return std::nullopt;
  if (auto id = UpperUuid::parse(ref)) return *id;
  if (how == Resolve::Unambiguous && ref.size() < kMinDestructivePrefix) return std::nullopt;
  const std::string prefix = ascii_upper(ref);
  std::optional<UpperUuid> found;
  auto matches = [&](const UpperUuid& id) {
    if (!id.as_upper_string().starts_with(prefix)) return false;
    if (found && *found != id) return true;  // a second meeting: ambiguous
    found = id;
    return how == Resolve::FirstMatch;
  };
  // Returns true when the search is decided (first match, or ambiguity).
  if (s.live_meeting && matches(s.live_meeting->id))
    return how == Resolve::FirstMatch ? found : std::nullopt;
  for (const Meeting& m : s.meetings)
    if (matches(m.id)) return how == Resolve::FirstMatch ? found : std::nullopt;
  return found;
}

std::optional<Meeting> meeting_snapshot(const OrvanelStore& s, const UpperUuid& id) {
  if (s.live_meeting && s.live_meeting->id == id) return *s.live_meeting;
  for (const Meeting& m : s.meetings)
    if (m.id == id) return m;
  return std::nullopt;
}

std::optional<Meeting> remove_meeting(OrvanelStore& s, const UpperUuid& id) {
  auto it = std::find_if(s.meetings.begin(), s.meetings.end(),
                         [&](const Meeting& m) { return m.id == id; });
  if (it == s.meetings.end()) return std::nullopt;
  Meeting removed = std::move(*it);
  s.meetings.erase(it);
  if (s.data_dir) {
    std::error_code ec;
    fs::remove(records::meeting_file_path(*s.data_dir, id), ec);
  }
  return removed;
}

void add_folder(OrvanelStore& s, std::string_view name) {
  std::string_view n = base::trim_white_space(name);
  if (n.empty()) return;
  if (std::find(s.folders.begin(), s.folders.end(), n) != s.folders.end()) return;
  s.folders.emplace_back(n);
  save_folders(s);
}

void remove_folder_name(OrvanelStore& s, std::string_view name) {
  std::erase_if(s.folders, [&](const std::string& f) { return f == name; });
}

void dedup_adjacent_folders(OrvanelStore& s) {
  s.folders.erase(std::unique(s.folders.begin(), s.folders.end()), s.folders.end());
}

std::string encode_folders_json(const std::vector<std::string>& folders) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const std::string& f : folders)
    w.string(f);
  w.end_array();
  return out;
}

void save_folders(const OrvanelStore& s) {
  if (!s.data_dir) return;
  (void)records::atomic_write(*s.data_dir / records::kMeetingsFolder / "folders.json",
                              encode_folders_json(s.folders));
}

std::vector<UpperUuid> meeting_refs_in_text(const OrvanelStore& s, std::string_view text,
                                            char separator, std::string_view further,
                                            Resolve how) {
  std::vector<UpperUuid> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(separator, at);
    if (end == std::string_view::npos) end = text.size();
    if (auto id = find_meeting_id(s, text.substr(at, end - at), how)) out.push_back(*id);
    at = end + 1;
  }
  if (auto id = find_meeting_id(s, further, how)) out.push_back(*id);
  return out;
}

ActionReply op_combine_meetings(OrvanelStore& s, std::string_view references,
                                std::string_view further) {
  if (s.recording != RecordingState::Idle)
    return ActionReply::fail("Cannot combine while recording or writing notes.");
  // Combining deletes the later meetings: every reference must name one
  // meeting unambiguously.
  std::vector<UpperUuid> ids = meeting_refs_in_text(s, references, ',', further, Resolve::Unambiguous);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.size() < 2) return ActionReply::fail("Select at least two meetings to combine.");
  std::vector<Meeting> copies;
  for (const Meeting& m : s.meetings)
    if (std::find(ids.begin(), ids.end(), m.id) != ids.end()) copies.push_back(m);
  if (copies.size() < 2) return ActionReply::fail("Meetings not found.");
  std::stable_sort(copies.begin(), copies.end(), [](const Meeting& a, const Meeting& b) {
    return a.started_at < b.started_at;
  });
  Meeting combined = copies.front();
  for (std::size_t i = 1; i < copies.size(); ++i)
    combined = merge_meetings(combined, copies[i]);
  for (std::size_t i = 1; i < copies.size(); ++i)
    remove_meeting(s, copies[i].id);
  std::string id = combined.id.as_upper_string();
  begin_notes(s, std::move(combined));
  return ActionReply::ok(std::move(id));
}

std::string export_file_name(const Meeting& m) {
  records::LocalDateTime ldt = records::local_datetime_from_millis(
      static_cast<std::int64_t>((m.started_at.seconds + records::kCfEpochOffset) * 1000.0));
  records::CivilDateTime wall = ldt.wall();
  std::string date = fmt::format("{:04}-{:02}-{:02}", wall.year, wall.month, wall.day);
  std::string title = m.title;
  for (char& c : title) {
    switch (c) {
      case '/': case '\\': case ':': case '?': case '%': case '*': case '|': case '"':
      case '<': case '>': case '\n':
        c = '-';
        break;
      default:
        break;
    }
  }
  std::string_view trimmed = base::trim_white_space(title);
  return fmt::format("{} {}.md", date, trimmed.empty() ? std::string_view("Meeting") : trimmed);
}

std::optional<std::pair<UpperUuid, std::uint64_t>> parse_task_reference(
    const OrvanelStore& s, std::string_view reference, std::string_view index_text) {
  std::string_view index = base::trim_white_space(index_text);
  if (!index.empty()) {
    auto id = find_meeting_id(s, reference);
    auto n = parse_index(index);
    if (!id || !n) return std::nullopt;
    return std::pair{*id, *n};
  }
  std::size_t dash = reference.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto id = find_meeting_id(s, reference.substr(0, dash));
  auto n = parse_index(base::trim_white_space(reference.substr(dash + 1)));
  if (!id || !n) return std::nullopt;
  return std::pair{*id, *n};
}

// ------------------------------------------------------------ meeting operations

Meeting merge_meetings(const Meeting& base, const Meeting& other) {
  Meeting out = base;
  double shift = other.started_at.seconds - base.started_at.seconds;
  for (records::Line line : other.lines) {
    line.start += shift;
    out.lines.push_back(std::move(line));
  }
  std::stable_sort(out.lines.begin(), out.lines.end(),
                   [](const records::Line& a, const records::Line& b) { return a.start < b.start; });
  if (base.ended_at && other.ended_at)
    out.ended_at = std::max(*base.ended_at, *other.ended_at);
  else if (!base.ended_at)
    out.ended_at = other.ended_at;
  std::vector<std::string> people;
  if (base.participants) people = *base.participants;
  if (other.participants) people.insert(people.end(), other.participants->begin(), other.participants->end());
  std::sort(people.begin(), people.end());
  people.erase(std::unique(people.begin(), people.end()), people.end());
  out.participants = people.empty() ? std::nullopt : std::optional(std::move(people));
  if (out.platform.empty()) out.platform = other.platform;
  auto is_meeting = [](const Meeting& m) { return m.kind == records::MeetingKind::Meeting; };
  if (is_meeting(base) || is_meeting(other)) out.kind = records::MeetingKind::Meeting;
  if (base.starred.value_or(false) || other.starred.value_or(false)) out.starred = true;
  if (!out.folder) out.folder = other.folder;
  out.summary.reset();
  out.summary_error.reset();
  return out;
}

void begin_notes(OrvanelStore& s, Meeting meeting) {
  meeting.summary_error.reset();
  if (meeting.lines.empty()) {
    meeting.summary_error = "Nothing was transcribed.";
    s.upsert_meeting(meeting);
    s.recording = RecordingState::Idle;
    s.live_meeting.reset();
    return;
  }
  if (s.automation) {
    meeting.summary = fmt::format(
        "# {}\n\n## Summary\n{}\n\n## Key points\n- Reviewed transcript highlights ({} lines).\n\n"
        "## Action items\n- [ ] Me: Follow up on {}",
        meeting.title, meeting.lines.front().text, meeting.lines.size(), meeting.title);
    for (const records::ActionItem& item : meeting.action_items())
      if (item.owner && *item.owner != "Unassigned") records::add_participant(meeting, *item.owner);
    s.upsert_meeting(meeting);
    s.recording = RecordingState::Idle;
    s.live_meeting.reset();
    return;
  }
  s.upsert_meeting(meeting);
  s.recording = RecordingState::Summarizing;
  s.live_meeting = meeting;
  NotesJob job;
  job.summary_cli = s.settings.summary_cli;
  job.summary_model = s.settings.summary_model;
  job.summary_args = s.settings.summary_args;
  job.summary_prompt = s.settings.summary_prompt;
  job.meeting = std::move(meeting);
  s.notes_job = std::move(job);
}

bool parse_bool_setting(std::string_view text) {
  std::string t = ascii_upper(base::trim_white_space(text));
  return t == "1" || t == "ON" || t == "YES" || t == "TRUE";
}

}  // namespace orvanel::store
