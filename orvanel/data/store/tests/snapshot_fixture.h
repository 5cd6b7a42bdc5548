#pragma once
// A small data directory with every kind of file the snapshot shows, and the
// fixed machine facts the golden documents are written against.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "orvanel/data/records/voice_command.h"
#include "orvanel/data/store/snapshot.h"
#include "orvanel/data/store/store.h"
#include "orvanel/data/testing/notes_fixture.h"

namespace orvanel::store::testing_support {

// 2026-03-14 15:30:00 UTC, in Unix milliseconds.
inline constexpr double kClockMs = 1773502200000.0;
inline constexpr double kNow = kClockMs / 1000.0 - records::kCfEpochOffset;

inline SnapshotEnv fixed_environment() {
  SnapshotEnv env;
  env.summary_cli_found = [](std::string_view cli) { return cli == "claude"; };
  env.permissions = [] { return PermissionCache{true, false, true}; };
  env.fn_usage = [] { return std::optional<int>(0); };
  env.installed_apps = {{"com.apple.Safari", "Safari"}, {"com.example.Editor", "Editor"}};
  env.shortcuts = {"Focus Mode"};
  env.mcp_helper_path = "/Applications/Orvanel.app/Contents/Helpers/mcp/orvanel-mcp";
  env.bundle_path = "/Applications/Orvanel.app";
  env.home = "/home/user";
  env.version = "1.2.3";
  return env;
}

inline void write(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  ASSERT_TRUE(base::write_file_atomic(p, text));
}

inline void write_meeting(const std::filesystem::path& dir, const records::Meeting& m) {
  auto text = records::encode_meeting_json(m);
  ASSERT_TRUE(text);
  write(dir / "Meetings" / (m.id.as_upper_string() + ".json"), *text);
}

inline void write_command(const std::filesystem::path& p, const records::VoiceAction& a, time_t mtime) {
  auto text = records::encode_voice_action_pretty(a);
  ASSERT_TRUE(text);
  write(p, *text);
  testing::DataDir::set_mtime(p, mtime);
}

// Fills `dir` with the fixture's files.
inline void fill_fixture(const std::filesystem::path& dir) {
  using records::Line;
  using records::Speaker;
  write(dir / "settings.json",
        R"({"summary_cli":"claude","summary_model":"sonnet","hotkey":"rightOption",)"
        R"("locale_identifier":"it_IT","dictionary_text":"Orvanel\n  Kubernetes \n\nAna Lima",)"
        R"("remote_mcp_enabled":true,"remote_mcp_tunnel_slug":"blue-fox","pill_dock":"left"})");

  records::Meeting standup;
  standup.id = testing::uuid("A1000000-0000-4000-8000-000000000001");
  standup.title = "Product standup";
  standup.platform = "Zoom";
  standup.started_at = records::CfDate{kNow - 3 * 3600};
  standup.ended_at = records::CfDate{kNow - 3 * 3600 + 1800};
  standup.lines = {Line{Speaker::Others, 4, "Morning everyone, let's go through the launch list.", "Ana"},
                   Line{Speaker::Me, 12.5, "I finished the onboarding copy yesterday.", std::nullopt},
                   Line{Speaker::Others, 3725, "Ship it once legal signs off.", "Ben"},
                   Line{Speaker::Others, 3730, "Who takes the release notes?", std::nullopt}};
  standup.participants = std::vector<std::string>{"Ana", "Ben"};
  standup.summary =
      "# Product standup\n## Summary\nThe launch is on track. Legal review is the last step.\n\n"
      "## Key points\n- **Launch:** Friday\n  - Onboarding copy done\n* Legal review pending\n"
      "## Action items\n- [ ] Me: Send the deck to legal\n- [x] Ana: Book the room\n- [ ] Ben: Draft release notes\n"
      "- [ ] Check the pricing page";
  standup.folder = "Product";
  standup.starred = true;
  write_meeting(dir, standup);

  records::Meeting interview;
  interview.id = testing::uuid("B2000000-0000-4000-8000-000000000002");
  interview.title = "Candidate: design/review";
  interview.platform = "Google Meet";
  interview.started_at = records::CfDate{kNow - 86400 - 2 * 3600};
  interview.ended_at = records::CfDate{kNow - 86400 - 2 * 3600 + 2700};
  interview.lines = {Line{Speaker::Others, 0, "Thanks for having me today, happy to walk through my portfolio.", "Dana"},
                     Line{Speaker::Me, 30, "Let's start with the project you are proudest of.", std::nullopt}};
  interview.summary_error = std::string("Recording was interrupted. The transcript up to that point was saved.");
  interview.folder = "Hiring";
  write_meeting(dir, interview);

  records::Meeting note;
  note.id = testing::uuid("C3000000-0000-4000-8000-000000000003");
  note.title = "Voice note";
  note.started_at = records::CfDate{kNow - 9 * 86400};
  note.ended_at = records::CfDate{kNow - 9 * 86400 + 40};
  note.kind = records::MeetingKind::Note;
  note.lines = {Line{Speaker::Me, 0, "Remember to renew the domain before April.", std::nullopt}};
  note.summary = "# Voice note\n\n- [ ] Me: Renew the domain\n- [x] Me: Pay the invoice";
  write_meeting(dir, note);

  write(dir / "Meetings" / "folders.json", R"(["beta","Product","alpha"])");
  write(dir / "history.json",
        R"([{"id":"D1000000-0000-4000-8000-000000000001","date":)" + std::to_string(kNow - 600) +
            R"(,"app":"Slack","raw":"lets ship it on friday","text":"Let's ship it on Friday."},)"
            R"({"id":"D2000000-0000-4000-8000-000000000002","date":)" + std::to_string(kNow - 3 * 86400) +
            R"(,"app":"Mail","raw":"see you soon","text":"see you soon"},)"
            R"({"id":"D3000000-0000-4000-8000-000000000003","date":)" + std::to_string(kNow - 120) +
            R"(,"app":"Notes","raw":"not inserted text","error":"No focused field"}])");

  const time_t mtime = static_cast<time_t>(kClockMs / 1000) - 2 * 86400;
  records::VoiceAction bookmark;
  bookmark.name = "Bookmark page";
  bookmark.say = {"bookmark this", "save page"};
  bookmark.when = records::ActionScope{"com.apple.Safari", std::nullopt};
  bookmark.steps = {records::KeystrokeStep{"cmd+d"}};
  write_command(dir / "Actions" / "bookmark-page.json", bookmark, mtime);
  records::VoiceAction exporter;
  exporter.name = "export pdf";
  exporter.learned = {"make a pdf"};
  exporter.when = records::ActionScope{"COM.EXAMPLE.EDITOR", std::nullopt};
  exporter.steps = {records::MenuStep{{"File", "Export as PDF…"}}};
  write_command(dir / "Actions" / "export-pdf.json", exporter, mtime);
  records::VoiceAction standup_cmd;
  standup_cmd.name = "Join standup";
  standup_cmd.say = {"join standup"};
  standup_cmd.steps = {records::OpenUrlStep{"https://meet.example.com/standup"},
                       records::ShortcutStep{"Focus"}};
  write_command(dir / "Actions" / "join-standup.json", standup_cmd, mtime);
  records::VoiceAction proposal;
  proposal.name = "Search docs";
  proposal.say = {"search docs for {query}", "join standup"};
  proposal.steps = {records::OpenUrlStep{"https://docs.example.com/?q={query}"}};
  write_command(dir / "Actions" / "Proposed" / "search-docs.json", proposal, mtime);
  write(dir / "Actions" / "broken.json", R"({"name":"Broken"})");
}

}  // namespace orvanel::store::testing_support
