#include <algorithm>
#include <charconv>

#include "base/white_space.h"
#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/store/library.h"
#include "orvanel/data/store/ops.h"
#include "orvanel/data/store/texts.h"

namespace orvanel::store {

using records::Meeting;

namespace {

Meeting* listed(OrvanelStore& s, const records::UpperUuid& id) {
  for (Meeting& m : s.meetings)
    if (m.id == id) return &m;
  return nullptr;
}

std::vector<std::string> split_lf(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (true) {
    std::size_t lf = text.find('\n', at);
    if (lf == std::string_view::npos) {
      out.emplace_back(text.substr(at));
      return out;
    }
    out.emplace_back(text.substr(at, lf - at));
    at = lf + 1;
  }
}

std::string join_lf(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// The trimmed name, or none when it is blank or the user's own "Me".
std::optional<std::string> speaker_name(std::string_view name) {
  std::string_view n = base::trim_white_space(name);
  if (n.empty() || n == "Me") return std::nullopt;
  return std::string(n);
}

}  // namespace

std::optional<std::uint64_t> parse_line_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

ActionReply op_toggle_task(OrvanelStore& s, std::string_view reference, std::string_view index) {
  auto ref = parse_task_reference(s, reference, index);
  if (!ref) return ActionReply::fail("Invalid task reference.");
  Meeting* m = listed(s, ref->first);
  if (!m) return ActionReply::fail("Meeting not found.");
  if (m->summary) {
    std::vector<std::string> lines = split_lf(*m->summary);
    if (ref->second < lines.size()) {
      std::string& line = lines[ref->second];
      std::size_t at;
      if ((at = line.find("- [ ] ")) != std::string::npos)
        line.replace(at, 6, "- [x] ");
      else if ((at = line.find("- [x] ")) != std::string::npos || (at = line.find("- [X] ")) != std::string::npos)
        line.replace(at, 6, "- [ ] ");
      m->summary = join_lf(lines);
    }
  }
  s.save_meeting(*m);
  return ActionReply::ok(m->id.as_upper_string());
}

ActionReply op_assign_task(OrvanelStore& s, std::string_view a, std::string_view b,
                           std::string_view c) {
  const bool two = base::trim_white_space(c).empty();
  auto ref = two ? parse_task_reference(s, a, "") : parse_task_reference(s, a, b);
  if (!ref) return ActionReply::fail("Invalid task reference.");
  std::string_view owner = base::trim_white_space(two ? b : c);
  if (owner.empty()) return ActionReply::fail("Owner cannot be empty.");
  Meeting* m = listed(s, ref->first);
  if (!m) return ActionReply::fail("Meeting not found.");
  set_task_owner(*m, static_cast<std::size_t>(std::min<std::uint64_t>(ref->second, SIZE_MAX)), owner);
  s.save_meeting(*m);
  return ActionReply::ok(m->id.as_upper_string());
}

void name_unknown_speakers(Meeting& m, std::string_view name) {
  auto n = speaker_name(name);
  if (!n) return;
  for (records::Line& l : m.lines)
    if (l.speaker == records::Speaker::Others && !l.name) l.name = *n;
  records::add_participant(m, *n);
}

ActionReply set_speaker_turn(Meeting& m, std::string_view b, std::string_view c) {
  std::optional<std::uint64_t> index = parse_line_index(base::trim_white_space(b));
  std::string_view name = c;
  if (!index) {
    index = parse_line_index(base::trim_white_space(c));
    if (!index) return ActionReply::fail("Invalid transcript line index.");
    name = b;
  }
  auto n = speaker_name(name);
  if (!n) return ActionReply::ok();
  auto at = static_cast<std::size_t>(std::min<std::uint64_t>(*index, SIZE_MAX));
  auto [start, end] = speaker_turn_range(m.lines, at);
  for (std::size_t i = start; i < end; ++i)
    m.lines[i].name = *n;
  records::add_participant(m, *n);
  return ActionReply::ok();
}

void rename_participant(Meeting& m, std::string_view old_name, std::string_view new_name) {
  std::string to(base::trim_white_space(new_name));
  if (to.empty() || to == old_name) return;
  std::vector<std::string> people;
  if (m.participants) {
    people = *m.participants;
    for (std::string& p : people)
      if (p == old_name) p = to;
    if (std::find(people.begin(), people.end(), to) == people.end()) people.push_back(to);
  } else {
    people = {to};
  }
  std::vector<std::string> unique;
  for (std::string& p : people)
    if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(std::move(p));
  m.participants = std::move(unique);
  for (records::Line& l : m.lines)
    if (l.name && *l.name == old_name) l.name = to;
  for (const records::ActionItem& item : m.action_items())
    if (item.owner && *item.owner == old_name)
      set_task_owner(m, static_cast<std::size_t>(item.line_index), to);
}

void remove_participant(Meeting& m, std::string_view name) {
  if (!m.participants) return;
  std::erase_if(*m.participants, [&](const std::string& p) { return p == name; });
  if (m.participants->empty()) m.participants.reset();
}

}  // namespace orvanel::store
