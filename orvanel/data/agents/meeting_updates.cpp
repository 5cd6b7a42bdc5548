#include "orvanel/data/agents/meeting_updates.h"

#include <algorithm>

#include "base/utf.h"
#include "base/white_space.h"

namespace orvanel::agents {

namespace {

bool is_title_mark(char32_t c) {
  switch (c) {
    case U'"':
    case U'\'':
    case U'\u201C':
    case U'\u201D':
    case U'\u2018':
    case U'\u2019':
    case U'#':
    case U'*':
    case U'`':
      return true;
    default:
      return false;
  }
}

bool is_end_mark_or_space(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || base::is_white_space(c); }

// The text without leading and trailing characters that `strip` accepts.
template <typename Pred>
std::string_view strip(std::string_view s, Pred pred) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t next = start;
    if (!pred(base::decode_utf8(s, next))) break;
    start = next;
  }
  s.remove_prefix(start);
  // From the end: walk forward once, remembering where each character starts.
  std::size_t keep = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    char32_t c = base::decode_utf8(s, pos);
    if (!pred(c)) keep = pos;
  }
  return s.substr(0, keep);
}

}  // namespace

std::optional<std::string> title_from_notes(std::string_view notes) {
  std::optional<std::string_view> heading;
  for (std::size_t at = 0; at <= notes.size();) {
    std::size_t lf = notes.find('\n', at);
    if (lf == std::string_view::npos) lf = notes.size();
    std::string_view line = notes.substr(at, lf - at);
    if (line.starts_with("# ")) {
      heading = line.substr(2);
      break;
    }
    at = lf + 1;
  }
  if (!heading) return std::nullopt;
  std::string clean = base::sanitize_utf8(*heading);
  std::string_view t = base::trim_white_space(clean);
  t = strip(t, is_title_mark);
  t = strip(t, is_end_mark_or_space);
  if (t.empty()) return std::nullopt;
  std::size_t pos = 0, count = 0;
  while (pos < t.size() && count < kMaxTitleChars) {
    base::decode_utf8(t, pos);
    ++count;
  }
  if (pos == t.size()) return std::string(t);
  std::string out(base::trim_end_white_space(t.substr(0, pos)));
  out += "\u2026";
  return out;
}

void add_owners_to_participants(records::Meeting& meeting) {
  if (!meeting.summary) return;
  for (const records::ActionItem& item : meeting.action_items()) {
    if (!item.owner || *item.owner == "Unassigned") continue;
    std::string owner(base::trim_white_space(*item.owner));
    if (owner.empty() || owner == "Me") continue;
    if (!meeting.participants) meeting.participants.emplace();
    auto& list = *meeting.participants;
    if (std::find(list.begin(), list.end(), owner) == list.end()) list.push_back(std::move(owner));
  }
}

void apply_notes_outcome(records::Meeting& meeting, std::string_view queued_title, const NotesOutcome& outcome) {
  if (!outcome) {
    meeting.summary_error = outcome.error();
    return;
  }
  meeting.summary_error.reset();
  if (meeting.title == queued_title)
    if (auto title = title_from_notes(*outcome)) meeting.title = *title;
  meeting.summary = *outcome;
  add_owners_to_participants(meeting);
}

}  // namespace orvanel::agents
