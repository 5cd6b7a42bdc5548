#include "orvanel/data/store/seed.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/records/voice_command_library.h"
#include "orvanel/data/store/library.h"

namespace orvanel::store {

namespace fs = std::filesystem;
using records::CfDate;
using records::Line;
using records::Meeting;
using records::Speaker;

namespace {

records::UpperUuid id(std::string_view text) { return *records::UpperUuid::parse(text); }

// Whether the directory may be replaced: missing, empty, or seeded before.
bool replaceable(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) return true;
  if (fs::is_regular_file(dir / kSeedMarkerFile, ec)) return true;
  return fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
}

void reset(OrvanelStore& s) {
  OrvanelStore fresh = OrvanelStore::make(s.automation);
  fresh.data_dir = s.data_dir;
  fresh.seeding_allowed = s.seeding_allowed;
  fresh.pasteboard = s.pasteboard;
  fresh.opener = s.opener;
  fresh.memory_path_counter = s.memory_path_counter;
  fresh.permissions = PermissionCache{true, true, true};
  fresh.speech_status = s.speech_status;
  fresh.splash = false;
  for (auto& st : fresh.agent_statuses) st = AgentStatus::NotConnected;
  fresh.plugin_states[0] = 0;  // Claude Code: installed
  s = std::move(fresh);
}

records::ActionEntry entry(const OrvanelStore& s, std::string_view file, records::VoiceAction a, double at,
                           bool proposed) {
  fs::path base = s.data_dir ? *s.data_dir / records::kActionsFolder : fs::path("/mem/Actions");
  if (proposed) base /= records::kProposedFolder;
  return records::ActionEntry{base / std::string(file), std::move(a), at};
}

void fill_library(OrvanelStore& s, double now) {
  s.folders = {"Hiring", "Product"};
  s.settings.dictionary_text = "Orvanel\nkuber netes -> Kubernetes\nAna Lima";

  Meeting launch;
  launch.id = id("F7982D60-2011-4EB4-B8F4-79B5077B4385");
  launch.title = "Launch planning";
  launch.platform = "Zoom";
  launch.started_at = CfDate{now - 3600};
  launch.ended_at = CfDate{now - 1680};
  launch.folder = "Product";
  launch.starred = true;
  launch.kind = records::MeetingKind::Meeting;
  launch.lines = {Line{Speaker::Others, 5, "Let's walk through the launch checklist.", "Ana Lima"},
                  Line{Speaker::Me, 40, "The onboarding copy is ready for review.", std::nullopt},
                  Line{Speaker::Others, 95, "Legal still needs the pricing page.", "Ben Ortiz"},
                  Line{Speaker::Others, 150, "Then we ship on Friday.", "Chris Park"}};
  launch.participants = std::vector<std::string>{"Ana Lima", "Ben Ortiz", "Chris Park"};
  launch.summary =
      "# Launch planning\n\n## Summary\nThe launch is on track for Friday. Legal review is the last step.\n\n"
      "## Action items\n- [ ] Me: Send the pricing page to legal\n- [ ] Ana Lima: Review the onboarding copy\n"
      "- [x] Chris Park: Book the launch room";

  Meeting sync;
  sync.id = id("B2222222-3333-4444-8555-666666666666");
  sync.title = "Design sync";
  sync.platform = "Google Meet";
  sync.started_at = CfDate{now - 7200};
  sync.ended_at = CfDate{now - 5700};
  sync.kind = records::MeetingKind::Meeting;
  sync.lines = {Line{Speaker::Others, 10, "Here are the new icons for the tray.", "Dana Kim"},
                Line{Speaker::Me, 60, "They read well at small sizes.", std::nullopt}};
  sync.participants = std::vector<std::string>{"Dana Kim", "Eli Stone"};

  Meeting interview;
  interview.id = id("C3333333-4444-4555-8666-777777777777");
  interview.title = "Candidate interview";
  interview.platform = "Zoom";
  interview.started_at = CfDate{now - 90000};
  interview.ended_at = CfDate{now - 88200};
  interview.folder = "Hiring";
  interview.kind = records::MeetingKind::Meeting;
  interview.lines = {Line{Speaker::Me, 0, "Tell us about a project you are proud of.", std::nullopt},
                     Line{Speaker::Others, 20, "I rebuilt our search service last year.", "Fay Moreno"}};
  interview.participants = std::vector<std::string>{"Fay Moreno"};
  interview.summary = "# Candidate interview\n\n## Summary\nStrong systems background.\n\n## Action items\n"
                      "- [ ] Me: Share feedback with the panel";
  s.meetings = {launch, sync, interview};

  records::HistoryEntry slack{id("D1111111-1111-4111-8111-111111111111"), CfDate{now - 480}, "Slack",
                              "ship it on friday", std::string("Ship it on Friday."), std::nullopt};
  records::HistoryEntry mail{id("D2222222-2222-4222-8222-222222222222"), CfDate{now - 2400}, "Mail",
                             "thanks for the quick turnaround", std::string("Thanks for the quick turnaround."),
                             std::nullopt};
  s.history = {slack, mail};
  s.suggestions = {Suggestion{"Kubernetes", 3, CfDate{now - 300}}};

  records::VoiceAction standup;
  standup.name = "Join standup";
  standup.say = {"join standup"};
  standup.steps = {records::OpenUrlStep{"https://meet.example.com/standup"}};
  records::VoiceAction bookmark;
  bookmark.name = "Bookmark page";
  bookmark.say = {"bookmark this", "save this page", "add bookmark"};
  bookmark.when = records::ActionScope{"com.apple.Safari", std::nullopt};
  bookmark.steps = {records::KeystrokeStep{"cmd+d"}};
  records::VoiceAction search;
  search.name = "Search docs";
  search.say = {"search docs for {query}"};
  search.steps = {records::OpenUrlStep{"https://docs.example.com/search?q={query}"}};
  s.commands = {entry(s, "join-standup.json", standup, now - 3600, false),
                entry(s, "bookmark-page.json", bookmark, now - 120, false)};
  s.proposals = {entry(s, "search-docs.json", search, now - 60, true)};
}

bool apply_scenario(OrvanelStore& s, std::string_view name, double now) {
  if (name == "populate") return true;
  if (name == "splash") {
    s.splash = true;
    return true;
  }
  if (name == "live") {
    Meeting live;
    live.id = id("A1111111-2222-4333-8444-555555555555");
    live.title = "Zoom call";
    live.platform = "Zoom";
    live.folder = "Product";
    live.kind = records::MeetingKind::Meeting;
    live.started_at = CfDate{now - 492};
    live.lines = {Line{Speaker::Others, 12, "Can everyone see the roadmap?", "Ana Lima"},
                  Line{Speaker::Me, 30, "Yes, the third column is new.", std::nullopt},
                  Line{Speaker::Others, 61, "That's the analytics work for next quarter.", "Ana Lima"}};
    s.meetings.insert(s.meetings.begin(), live);
    s.live_meeting = live;
    s.recording = RecordingState::Recording;
    s.speaker_labels = {"Ana Lima"};
    s.partial_others = "and the budget is already approved";
    s.recording_level = 0.62;
    return true;
  }
  if (name == "call_prompt") {
    CallInfo call{"us.zoom.xos", "Zoom", "Zoom Meeting — Weekly product review"};
    s.detected_call = call;
    s.call_prompt = call;
    return true;
  }
  if (name == "overlay_notice") {
    s.overlay_notice = OverlayNotice{"done", "File › Export as PDF…", "export as pdf", false, false, {}, {}, {}, {}};
    return true;
  }
  if (name == "overlay_command") {
    s.hotkey_state = HotkeyState::Held;
    s.command_mode = true;
    s.dictation_level = 0.76;
    s.live_caption = "export pdf";
    return true;
  }
  if (name == "overlay_listening") {
    s.hotkey_state = HotkeyState::Held;
    s.dictation_level = 0.68;
    s.live_caption = "Let's move the review to Thursday afternoon";
    return true;
  }
  if (name == "overlay_handsfree") {
    s.hotkey_state = HotkeyState::HandsFree;
    s.dictation_level = 0.54;
    s.live_caption = "Drafting release notes hands-free";
    return true;
  }
  return false;
}

}  // namespace

void persist_all(const OrvanelStore& s) {
  if (!s.data_dir) return;
  s.save_settings();
  save_folders(s);
  for (const Meeting& m : s.meetings)
    s.save_meeting(m);
  if (auto text = records::encode_history_json(s.history))
    (void)records::atomic_write(*s.data_dir / records::kHistoryFile, *text);
  for (const auto* list : {&s.commands, &s.proposals})
    for (const records::ActionEntry& e : *list) {
      auto text = records::encode_voice_action_pretty(e.action);
      const fs::path parent = e.path.parent_path();
      const fs::path actions = *s.data_dir / records::kActionsFolder;
      if (text && (parent == actions || parent == actions / records::kProposedFolder))
        (void)records::atomic_write(e.path, *text);
    }
}

ActionReply op_seed_scenario(OrvanelStore& s, std::string_view name, CfDate now) {
  if (s.data_dir) {
    const bool switches = std::getenv("LORAM_AGENT") || std::getenv("ORVANEL_DATA_DIR");
    if (!switches && s.data_dir->string().find("Library/Application Support/Orvanel") != std::string::npos)
      return ActionReply::fail("Refusing to seed test scenario over live Application Support directory.");
    if (!s.seeding_allowed || !replaceable(*s.data_dir))
      return ActionReply::fail("Refusing to seed test scenario over a data directory it did not create.");
    std::error_code ec;
    fs::remove_all(*s.data_dir, ec);
    fs::create_directories(*s.data_dir, ec);
    fs::permissions(*s.data_dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    int fd = ::open((*s.data_dir / kSeedMarkerFile).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  reset(s);
  if (name == "firstrun" || name == "empty") {
    if (name == "firstrun") s.permissions = PermissionCache{true, false, false};
    persist_all(s);
    return ActionReply::ok(std::string(name));
  }
  fill_library(s, now.seconds);
  if (!apply_scenario(s, name, now.seconds))
    return ActionReply::fail(fmt::format("Unknown scenario '{}'.", name));
  persist_all(s);
  return ActionReply::ok(std::string(name));
}

}  // namespace orvanel::store
