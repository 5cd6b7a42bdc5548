#pragma once
// Texts the interface shows: English date and time texts in the local time
// zone, and the small text operations shared by the actions and the
// snapshot (task owners, speaker runs, owner choices, step descriptions,
// word overlap, the MCP configuration snippet).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/records/dates.h"
#include "orvanel/data/records/records.h"
#include "orvanel/data/records/voice_command.h"

namespace orvanel::store {

// ---------------------------------------------------------------- dates

// An instant with its local date and time, converted once and reused by the
// texts below.
struct LocalMoment {
  records::CfDate t;
  records::CivilDateTime wall;
  std::int64_t day = 0;  // local calendar day number
};
LocalMoment local_moment(records::CfDate t);
std::string relative_time_text(const LocalMoment& date, const LocalMoment& now);
std::string short_timestamp_text(const LocalMoment& date, const LocalMoment& now);
std::string month_day_text(const LocalMoment& date);
std::string month_day_time_text(const LocalMoment& date);

// "just now", "5 min ago", "2 hr ago", "yesterday", "3 days ago", "Mar 14".
std::string relative_time_text(records::CfDate date, records::CfDate now);
bool same_local_day(records::CfDate a, records::CfDate b);
std::string month_day_text(records::CfDate date);       // "Mar 14"
std::string month_day_time_text(records::CfDate date);  // "Mar 14, 9:05 AM"
std::string weekday_date_text(records::CfDate date);    // "Saturday, March 14"
// "9:05 AM" today, "Tue 9:05 AM" within the week, else the month-day-time text.
std::string short_timestamp_text(records::CfDate date, records::CfDate now);
// "9:05 AM"
std::string clock_time_text(records::CfDate date);

// ---------------------------------------------------------------- texts

// Rewrites the owner of the task on notes line `index` (saving is the caller's).
void set_task_owner(records::Meeting& m, std::size_t index, std::string_view owner);
// The run of lines of one named other speaker around `index`: [start, end).
std::pair<std::size_t, std::size_t> speaker_turn_range(const std::vector<records::Line>& lines,
                                                       std::size_t index);
// "Me", the participants, "Unassigned".
std::vector<std::string> owner_choices(const records::Meeting& m);
// "Open Safari", "Press ⌘⇧D", "File › Export", "Run shortcut “Focus”".
std::string step_description(const records::ActionStep& step);
// Full Unicode lower case.
std::string lower_text(std::string_view text);
void lower_text_in_place(std::string& text);
// Lower-cased runs of letters and digits.
std::vector<std::string> word_tokens(std::string_view text);
// Whether at least 70% of the text's words (three or more) occur in the others.
bool mostly_covered(std::string_view text, const std::vector<std::string>& others);
// {"mcpServers":{"orvanel":{"command":path}}}, two-space indented.
std::string mcp_config_snippet(std::string_view program_path);

}  // namespace orvanel::store
