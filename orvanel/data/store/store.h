#pragma once
// The main program's state: settings, the meeting library with the recording
// in progress, folders and dictation history, held in memory and mirrored
// into the data directory. One `OrvanelStore` lives behind the data object's
// lock; every operation here expects that lock to be held by its caller.

#include <cstdint>
#include <expected>
#include <string_view>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "orvanel/data/agents/clients.h"
#include "orvanel/data/records/records.h"
#include "orvanel/data/records/settings.h"
#include "orvanel/data/records/voice_command.h"
#include "platform/desktop/desktop.h"
#include "platform/system/system.h"

namespace orvanel::store {

enum class RecordingState : std::uint8_t { Idle, Recording, Summarizing };

// The five agent hosts whose plug-ins the program installs.
enum class AgentHost : std::uint8_t { ClaudeCode, ClaudeDesktop, Codex, Gemini, Cursor };
inline constexpr std::size_t kAgentHostCount = 5;

// One summary provider (agent command line) and the models it offers.
struct SummaryProvider {
  std::string name;
  std::vector<std::pair<std::string, std::string>> models;  // identifier, label
  std::string status;
  bool available = false;
  bool refreshing = false;
  bool operator==(const SummaryProvider&) const = default;
};

// The notes run waiting for the notes-writing thread.
struct NotesJob {
  records::Meeting meeting;
  std::string summary_cli;
  std::string summary_model;
  std::string summary_args;
  std::string summary_prompt;
  std::vector<std::pair<std::string, std::string>> corrections;  // heard, meant
};

// A call seen in a meeting application: identifier, display name, window.
struct CallInfo {
  std::string key;
  std::string app_name;
  std::string title;
  bool operator==(const CallInfo&) const = default;
};

// What the voice input is asked to do next (taken after the lock is released).
enum class SpeechCommand : std::uint8_t {
  StartDictation,
  FinishDictation,
  CancelDictation,
  StartRecording,
  StopRecording
};
struct SpeechRequest {
  SpeechCommand command = SpeechCommand::StartDictation;
  std::string locale;
  std::vector<std::string> phrases;  // contextual phrases from the dictionary
  bool operator==(const SpeechRequest&) const = default;
};

enum class HotkeyState : std::uint8_t { Idle, Held, HandsFree, Processing };

// A word the user corrected often enough to suggest for the dictionary.
struct Suggestion {
  std::string word;
  std::uint64_t count = 0;
  records::CfDate last_seen;
  bool operator==(const Suggestion&) const = default;
};

// What the dictation overlay shows after an utterance.
// What taking back a phrase just learned needs.
struct LearnedUndo {
  std::string phrase;
  std::string target;
  std::string file;
  std::string before;  // the command file's text before the lesson
  std::string after;
  bool operator==(const LearnedUndo&) const = default;
};

struct OverlayNotice {
  std::string kind;
  std::string text;
  std::string offer_phrase;
  bool has_learned_undo = false;
  bool has_edit = false;
  std::vector<std::string> options;  // a pending question's candidate steps
  std::string offer_target;          // what the offered phrase would run
  std::string edit_text;             // the editable offer's text
  std::optional<LearnedUndo> learned_undo;
};

struct OrvanelStore;
// The voice learner: keeps a phrase as a command's spoken form, or takes
// one back. Voice input provides it; until then nothing is learned.
class VoiceLessons {
 public:
  virtual ~VoiceLessons() = default;
  // The phrase runs `target` from now on.
  virtual std::expected<void, std::string> remember(OrvanelStore& s, std::string_view phrase,
                                                    std::string_view target, double now) = 0;
  // Takes a learned phrase back; the message to show.
  virtual std::expected<std::string, std::string> undo(OrvanelStore& s, const LearnedUndo& undo) = 0;
};

// One client of the remote MCP server.
struct RemoteClient {
  std::string id;
  std::string name;
  bool claude_web = false;
};

// What the remote MCP server reports about itself.
struct RemoteStatus {
  std::vector<RemoteClient> clients;
  std::string public_url;
  std::string tunnel_state;
  std::string error;
  std::uint64_t active_tokens = 0;
  bool live = false;
};

// Agent clients whose MCP entry the program manages, in display order.
using agents::AgentKind;
using agents::AgentStatus;
using agents::kAgentKindCount;

// A connection change the settings asked for, carried out after the lock
// is released.
struct AgentChange {
  AgentKind kind = AgentKind::ClaudeCode;
  bool install = true;
  std::optional<AgentStatus> before;  // the status shown before the change
  bool operator==(const AgentChange&) const = default;
};

struct PermissionCache {
  bool microphone = false;
  bool accessibility = false;
  bool input_monitoring = false;
};

// What an action answers: success, or the error text; a value (an id, a path
// or a name) and a second text (exported notes).
struct ActionReply {
  bool success = false;
  std::string error;
  std::string value;
  std::string second;

  static ActionReply ok(std::string value = {}, std::string second = {}) {
    return ActionReply{true, {}, std::move(value), std::move(second)};
  }
  static ActionReply fail(std::string error) { return ActionReply{false, std::move(error), {}, {}}; }
  bool operator==(const ActionReply&) const = default;
};

struct OrvanelStore {
  records::AppSettingsState settings;
  std::optional<std::filesystem::path> data_dir;  // none: memory only, nothing written
  bool automation = false;                        // LORAM_AGENT was set at creation
  // Demonstration seeding may replace the data directory (test runs only;
  // ORVANEL_ALLOW_DEMO_SEEDING=1 at creation).
  bool seeding_allowed = false;
  // Where copied text goes and what opens links and folders (none in
  // automation runs, which touch nothing outside the process).
  std::shared_ptr<platform::Pasteboard> pasteboard;
  std::shared_ptr<platform::LinkOpener> opener;
  // The system's privacy permissions and the keyboard preferences domain
  // that holds the Globe key's action (none in automation runs).
  std::shared_ptr<platform::SystemPermissions> system_permissions;
  std::shared_ptr<platform::IntegerPreferences> keyboard_preferences;

  std::vector<records::Meeting> meetings;  // newest first
  std::optional<records::Meeting> live_meeting;
  RecordingState recording = RecordingState::Idle;
  std::optional<NotesJob> notes_job;
  std::optional<records::Meeting> deleted_meeting;  // for undo, at most one

  // Recording and dictation.
  std::optional<CallInfo> call_prompt;
  std::optional<CallInfo> detected_call;
  std::optional<std::string> partial_me;
  std::optional<std::string> partial_others;
  std::vector<std::string> speaker_labels;
  double input_level = 0;
  std::optional<SpeechRequest> speech_request;
  HotkeyState hotkey_state = HotkeyState::Idle;
  std::optional<double> press_ms;
  std::optional<double> tap_ms;
  bool command_mode = false;
  bool target_captured = false;
  std::string live_caption;
  bool splash = true;
  std::vector<std::string> sounds_played;  // names, for the sound player
  bool dictation_active = false;           // as last told to the hotkey monitor
  // Text dictated without a live speech session, for the voice router.
  std::optional<std::pair<std::string, records::CfDate>> routed_utterance;

  // Interface state shown by the snapshot.
  bool speech_ready = true;
  std::string recorder_last_error;
  std::string pending_update_version;
  std::string edit_request_file;
  std::string agent_error;
  std::string agent_feedback;
  bool agent_busy = false;
  std::string cloud_setup;
  std::string remote_error;
  std::optional<AgentStatus> agent_statuses[kAgentKindCount];
  std::vector<AgentChange> agent_changes;  // waiting to be carried out
  std::vector<AgentChange> plugin_changes;  // plug-in installs and removals waiting to start
  bool agent_probe_wanted = false;          // a probe of every client waiting to start
  std::optional<AgentKind> connection_run;  // a client test waiting to start
  // A test or connection of the public endpoint waiting to start.
  struct RemoteRun {
    std::string public_origin;
    std::string client;
    bool connect = false;
    bool operator==(const RemoteRun&) const = default;
  };
  std::optional<RemoteRun> remote_run;
  RemoteStatus remote_status;
  std::optional<OverlayNotice> overlay_notice;
  std::shared_ptr<VoiceLessons> voice_lessons;  // none: phrases cannot be learned yet
  bool quit_requested = false;                  // "quit_app" outside automation runs
  bool greeting = false;
  bool asking_claude = false;
  double recording_level = 0;
  std::string speaking_participant;

  // Settings window state not kept in settings.json.
  std::string preview_dock;
  std::string claim_status;
  std::uint64_t remote_restarts = 0;  // restart requests of the remote server
  std::vector<std::string> folders;
  std::vector<records::HistoryEntry> history;
  std::set<std::string> dismissed_words;
  std::vector<Suggestion> suggestions;

  // Voice commands: approved ones, proposals, and files that could not be used
  // (commands' first). Without a data directory the paths begin "/mem/Actions/".
  std::vector<records::ActionEntry> commands;
  std::vector<records::ActionEntry> proposals;
  std::vector<records::InvalidActionFile> invalid_commands;
  std::uint64_t memory_path_counter = 0;

  std::string speech_status = "Speech model ready";
  std::uint8_t plugin_states[kAgentHostCount] = {1, 1, 1, 1, 1};  // 1: not installed
  std::vector<SummaryProvider> providers;
  // Providers marked "Checking models…" whose refresh has not started yet
  // (started after the lock is released).
  std::vector<std::string> model_refreshes;
  std::optional<PermissionCache> permissions;
  std::optional<int> globe_key_usage;
  bool claiming_subdomain = false;
  // A relay claim waiting for the claim thread (the normalized subdomain,
  // possibly empty), and a client whose access is to be stopped.
  std::optional<std::string> claim_request;
  std::optional<std::string> client_revocation;
  std::uint64_t tray_dismissals = 0;
  bool tray_open = false;
  bool overlay_hovered = false;
  double dictation_level = 0;

  // The initial state; reads only whether LORAM_AGENT is set.
  static OrvanelStore make();
  // The initial state for a given automation switch (tests).
  static OrvanelStore make(bool automation);
  // The initial state filled from the data directory, repairing what an
  // earlier run left unfinished. Never fails: an unreadable file leaves its
  // part of the state at the initial value.
  static OrvanelStore load(const std::filesystem::path& data_dir);
  static OrvanelStore load(const std::filesystem::path& data_dir, bool automation);

  // Saves the settings (ignored without a data directory; failures ignored).
  void save_settings() const;
  // Saves one meeting file.
  void save_meeting(const records::Meeting& m) const;
  // Saves the meeting and puts it into the list (replacing the one with its
  // id, else at the front), newest first.
  void upsert_meeting(const records::Meeting& m);
  // Reloads the voice commands from `Actions` (nothing without a data directory).
  void reload_action_library();
};

// The initial provider list for the automation switch.
std::vector<SummaryProvider> initial_providers(bool automation);

// Whether the environment variable LORAM_AGENT is set.
bool automation_from_environment();

// The words of a meeting: maximal runs of non-white-space over its lines.
std::size_t meeting_word_count(const records::Meeting& m);

}  // namespace orvanel::store
