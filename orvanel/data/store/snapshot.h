#pragma once
// The two documents the interface reads: the whole UI state (`AppSnapshot`)
// and one meeting's detail (`MeetingDetailView`). Both are built from the
// store under its lock and change nothing in it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanel/data/records/dates.h"
#include "orvanel/data/store/store.h"
#include "orvanel/data/store/texts.h"
#include "orvanel/data/store/views.h"

namespace orvanel::store {

// What the snapshot asks of the machine, so that tests and benchmarks can
// fix it. `machine_environment()` answers from this machine.
struct SnapshotEnv {
  // Whether the summary tool of that name is installed.
  std::function<bool(std::string_view)> summary_cli_found;
  // Microphone, accessibility and input-monitoring permissions.
  std::function<PermissionCache()> permissions;
  // The fn key's configured action (absent: not configured).
  std::function<std::optional<int>()> fn_usage;
  std::vector<std::pair<std::string, std::string>> installed_apps;  // bundle id, name
  std::vector<std::string> shortcuts;
  // When set, asked for the shortcuts in place of `shortcuts`.
  std::function<std::vector<std::string>()> list_shortcuts;
  std::string mcp_helper_path;  // the orvanel-mcp program
  std::string bundle_path;      // where the application lies
  std::string home;
  std::string version = "0.1.0";
  bool updater_enabled = false;
};

SnapshotEnv machine_environment();

// The moment a clock reading in milliseconds names; a reading that is not
// positive (no clock given) means now.
records::CfDate clock_to_date(double clock_ms);

AppSnapshot build_ui_snapshot(const OrvanelStore& s, double clock_ms, const SnapshotEnv& env);
MeetingDetailView build_meeting_detail(const OrvanelStore& s, std::string_view reference,
                                       double clock_ms);

// ---------------------------------------------------------------- display texts

// "02:05" under an hour, "1:02:05" from one hour on.
std::string elapsed_clock(std::int64_t seconds);
// "9:05 AM" in local time.
std::string time_of_day(records::CfDate t);
// "me", "unknown", or "c0".."c4" by place in the list, else by name hash.
std::string colour_slot(std::string_view name, const std::vector<std::string>& participants);
MeetingRowView meeting_row(const records::Meeting& m, const OrvanelStore& s, records::CfDate now);
MeetingRowView meeting_row(const records::Meeting& m, const OrvanelStore& s, const LocalMoment& now);
std::vector<MeetingRowView> recent_meeting_rows(const std::vector<const records::Meeting*>& meetings,
                                                const OrvanelStore& s, const LocalMoment& now,
                                                std::size_t limit);
// The application name for a bundle identifier ("com.apple.Safari" → "Safari").
std::string app_display_name(std::string_view bundle_id);

}  // namespace orvanel::store
