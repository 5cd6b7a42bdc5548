#include "orvanel/data/store/store.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "base/white_space.h"
#include "orvanel/data/json/json.h"
#include "orvanel/data/records/meeting_file.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/records/voice_command_library.h"
#include "orvanel/data/store/dictation.h"
#include "orvanel/data/store/library.h"

namespace orvanel::store {

namespace fs = std::filesystem;

bool automation_from_environment() { return std::getenv("LORAM_AGENT") != nullptr; }

std::vector<SummaryProvider> initial_providers(bool automation) {
  std::vector<SummaryProvider> out(4);
  out[0].name = "claude";
  out[0].models = {{"sonnet", "Claude Sonnet"}, {"opus", "Claude Opus"}, {"fable", "Claude Fable"}};
  out[1].name = "codex";
  out[2].name = "gemini";
  out[3].name = "ollama";
  if (automation) {
    out[1].models = {{"gpt-5.4", "GPT-5.4"}};
    out[2].models = {{"auto", "Auto"}};
    out[3].models = {{"llama3.2:latest", "llama3.2:latest"}};
    for (SummaryProvider& p : out) {
      p.available = true;
      p.status = p.models.size() == 1 ? std::string("1 model")
                                      : std::to_string(p.models.size()) + " models";
    }
  }
  return out;
}

OrvanelStore OrvanelStore::make() { return make(automation_from_environment()); }

OrvanelStore OrvanelStore::make(bool automation) {
  OrvanelStore s;
  s.automation = automation;
  const char* seeding = std::getenv("ORVANEL_ALLOW_DEMO_SEEDING");
  s.seeding_allowed = seeding && std::string_view(seeding) == "1";
  s.providers = initial_providers(automation);
  s.pasteboard = std::make_shared<platform::MemoryPasteboard>();
  if (!automation) {
    s.opener = std::make_shared<platform::XdgOpener>();
    s.system_permissions = std::make_shared<platform::HeldPermissions>();
    s.keyboard_preferences = std::make_shared<platform::UnavailablePreferences>();
  }
  if (automation) {
    s.permissions = PermissionCache{true, true, true};
    s.globe_key_usage = 1;
  }
  return s;
}

void OrvanelStore::save_settings() const {
  if (!data_dir) return;
  (void)records::write_settings_file(*data_dir, settings);
}

void OrvanelStore::save_meeting(const records::Meeting& m) const {
  if (!data_dir) return;
  (void)records::save_meeting_file(*data_dir, m);
}

void OrvanelStore::upsert_meeting(const records::Meeting& m) {
  save_meeting(m);
  auto it = std::find_if(meetings.begin(), meetings.end(),
                         [&](const records::Meeting& x) { return x.id == m.id; });
  if (it != meetings.end())
    *it = m;
  else
    meetings.insert(meetings.begin(), m);
  std::stable_sort(meetings.begin(), meetings.end(),
                   [](const records::Meeting& a, const records::Meeting& b) {
                     return a.started_at > b.started_at;
                   });
}

void OrvanelStore::reload_action_library() {
  if (!data_dir) return;
  const fs::path folder = *data_dir / records::kActionsFolder;
  records::LoadedActions approved = records::load_actions(folder, false);
  records::LoadedActions proposed = records::load_actions(folder, true);
  commands = std::move(approved.entries);
  proposals = std::move(proposed.entries);
  invalid_commands = std::move(approved.invalid);
  invalid_commands.insert(invalid_commands.end(), proposed.invalid.begin(), proposed.invalid.end());
}

std::size_t meeting_word_count(const records::Meeting& m) {
  std::size_t n = 0;
  for (const records::Line& l : m.lines)
    n += base::split_white_space_words(l.text).size();
  return n;
}

namespace {

constexpr std::string_view kInterrupted =
    "Recording was interrupted. The transcript up to that point was saved.";

std::optional<std::vector<std::string>> read_folders(const fs::path& dir) {
  auto bytes = records::read_data_file(dir / records::kMeetingsFolder / "folders.json");
  if (!bytes) return std::nullopt;
  auto node = json::parse_node(*bytes);
  if (!node) return std::nullopt;
  auto d = json::Decoder::for_text(*bytes);
  auto names = d.strings(*node);
  if (!names) return std::nullopt;
  return std::move(*names);
}

bool is_near_empty(const records::Meeting& m) {
  if (m.starred.value_or(false)) return false;
  std::size_t words = meeting_word_count(m);
  if (words == 0) return true;
  bool note = m.kind == records::MeetingKind::Note;
  if (note || words > 19) return false;
  return !m.ended_at || m.ended_at->seconds - m.started_at.seconds < 60.0;
}

}  // namespace

OrvanelStore OrvanelStore::load(const fs::path& data_dir) {
  return load(data_dir, automation_from_environment());
}

OrvanelStore OrvanelStore::load(const fs::path& dir, bool automation) {
  OrvanelStore s = make(automation);
  s.data_dir = dir;

  if (auto bytes = records::read_data_file(dir / records::kSettingsFile)) {
    if (auto settings = records::parse_settings_json(*bytes)) s.settings = std::move(*settings);
  }

  s.meetings = records::load_meeting_files(dir);  // file name order
  std::stable_sort(s.meetings.begin(), s.meetings.end(),
                   [](const records::Meeting& a, const records::Meeting& b) {
                     return a.started_at > b.started_at;
                   });
  if (auto folders = read_folders(dir)) s.folders = std::move(*folders);

  std::vector<records::UpperUuid> repaired;
  for (records::Meeting& m : s.meetings) {
    if (m.ended_at) continue;
    double length = m.lines.empty() ? 0.0 : m.lines.back().start + 5.0;
    m.ended_at = records::CfDate{m.started_at.seconds + length};
    m.summary_error = std::string(kInterrupted);
    repaired.push_back(m.id);
  }
  for (const records::UpperUuid& id : repaired) {
    for (const records::Meeting& m : s.meetings)
      if (m.id == id) {
        s.save_meeting(m);
        break;
      }
  }

  std::vector<records::UpperUuid> discard;
  for (const records::Meeting& m : s.meetings)
    if (is_near_empty(m)) discard.push_back(m.id);
  for (const records::UpperUuid& id : discard)
    remove_meeting(s, id);

  const fs::path history = dir / records::kHistoryFile;
  std::error_code ec;
  if (fs::file_status st = fs::status(history, ec); !ec && fs::exists(st)) {
    auto bytes = records::read_data_file(history);
    std::optional<std::vector<records::HistoryEntry>> entries;
    if (bytes) {
      if (auto parsed = records::parse_history_json(*bytes)) entries = std::move(*parsed);
    }
    if (entries) {
      s.history = std::move(*entries);
    } else {
      fs::path corrupt = history;
      corrupt += ".corrupt";
      fs::rename(history, corrupt, ec);
    }
  }
  if (auto bytes = records::read_data_file(dir / "suggestions.json")) {
    if (auto stored = parse_suggestions_json(*bytes)) {
      s.suggestions = std::move(stored->first);
      s.dismissed_words = std::move(stored->second);
    }
  }
  s.reload_action_library();
  return s;
}

}  // namespace orvanel::store
