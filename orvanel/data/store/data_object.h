#pragma once
// The data object: the one object through which the interface reaches the
// application's state. It owns the store cell (empty until the start task
// has run), the change listeners, and the tickets of reads that had to wait
// for the store. Three methods are understood: "loadSnapshot",
// "loadMeetingDetail" and "dispatchAction".

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "orvanel/data/agents/models.h"
#include "orvanel/data/agents/notes.h"
#include "orvanel/data/store/agent_change.h"
#include "orvanel/data/store/connection.h"
#include "platform/input/key_tap.h"
#include "orvanel/data/store/remote_access.h"
#include "orvanel/data/store/snapshot.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

// An argument of a call: a number, a text, or anything else (read as empty
// text or 0).
using CallArg = std::variant<std::monostate, double, std::string>;

struct CallReply {
  enum class Kind : std::uint8_t { Value, NoSuchMethod, Failure, Deferred };
  Kind kind = Kind::Value;
  std::variant<std::monostate, AppSnapshot, MeetingDetailView, ActionReply> value;
  std::string text;         // the method name (no such method) or the failure message
  std::uint64_t ticket = 0;  // deferred: the ticket to redeem
};

// The data directory: ORVANEL_DATA_DIR (trimmed, when not blank), else in
// automation runs the host directory joined with "Orvanel" (none without
// one), else $HOME (or /tmp) / Library / Application Support / Orvanel.
std::optional<std::filesystem::path> resolve_data_dir(const std::optional<std::filesystem::path>& host_dir);

class OrvanelData {
 public:
  explicit OrvanelData(std::optional<std::filesystem::path> host_dir = std::nullopt,
                       SnapshotEnv env = machine_environment());

  // Immediate form: answers at once ("store not initialized" before the store exists).
  CallReply call(std::string_view method, const std::vector<CallArg>& args);
  // Deferrable form: before the store exists, answers a ticket to redeem.
  CallReply request(std::string_view method, const std::vector<CallArg>& args);
  // The start task of a pending ticket, or nothing for an unknown one.
  std::optional<std::function<void()>> take_start_task(std::uint64_t ticket);

  // A listener is called (outside the store lock) after every change.
  void add_change_listener(std::function<void()> listener);
  void notify_store_changed();

  // Runs `fn` on the store under its lock (tests, native callbacks).
  bool with_store(const std::function<void(OrvanelStore&)>& fn);

  // What writes a meeting's notes (the chosen agent tool by default; tests
  // put in their own). Set before the first action.
  using NotesRunner = std::function<agents::NotesOutcome(const agents::SummaryJob&)>;
  void set_notes_runner(NotesRunner runner);

  // Starts the pending notes run, if any, on its own thread: the tool runs
  // without the store lock; its outcome is written under it, then the
  // listeners are told. Called after every dispatched action.
  void drain_summarize_job();

  // What lists a tool's models (the tools themselves by default).
  using ModelLister = std::function<agents::ToolModelList(std::string_view tool)>;
  void set_model_lister(ModelLister lister);

  // Starts the model refreshes the last actions queued, one thread per tool;
  // each replaces its provider's entry under the store lock when done.
  void start_model_refreshes();

  // What connects or disconnects an agent client (this machine's clients by
  // default).
  void set_agent_changer(AgentChanger changer);
  // Carries out the connection changes the last actions asked for, one
  // thread each; each writes its outcome under the store lock.
  void start_agent_changes();

  // What installs or removes a plug-in (the client's command line by
  // default), and what probes every client (this machine's by default).
  using PluginChanger = std::function<std::expected<void, std::string>(const AgentChange& change)>;
  void set_plugin_changer(PluginChanger changer);
  using AgentProber = std::function<std::array<AgentStatus, kAgentKindCount>()>;
  void set_agent_prober(AgentProber prober);
  // Starts the plug-in changes the last actions asked for ("orvanel-plugin")
  // and the probe of every client ("orvanel-probe-agents", one at a time).
  void start_plugin_changes();
  void spawn_refresh_agents();
  // Whether a probe runs now.
  bool probe_running() const;

  // The program's own data object starts the background services after
  // its store is made (once per process, never in automation runs): the
  // updater, the remote status notice, the agent probe and the dictation
  // hotkey's tap. Tests leave them off.
  void enable_background_services(std::shared_ptr<platform::KeyTapSource> key_taps);

  // What ends the process after "quit_app" (exit status 0 by default).
  void set_quit_handler(std::function<void()> quit);

  // Native entries: an action of the heads-up display's panels (one text
  // argument; "set_pill_dock" sets the pill's dock), a hotkey event (kinds
  // 0 press, 1 release, 2 chord, 3 command, 4 and above escape; presses and
  // releases keep their time), and a version the update checker found
  // (empty: none). Each runs under the store lock, then notifies.
  void hud_action(std::string_view name, std::string_view argument);
  void hotkey_action(int kind, double time_ms);
  void pending_update_sink(std::string_view version);

  // The remote endpoint as the data object drives it: applying the
  // settings, asking the relay for a subdomain, giving one back, reading the
  // endpoint's state, and stopping one client's access. This machine's by
  // default.
  struct RemoteServices {
    std::function<void(const std::optional<std::filesystem::path>&, const remote::RemoteMcpSettings&)> apply;
    TunnelClaimer claim;
    SubdomainReleaser release;
    std::function<remote::RemoteMcpView()> view;
    std::function<std::expected<void, std::string>(std::string_view client_id,
                                                   const std::optional<std::filesystem::path>& data_dir)>
        revoke_client;
  };
  void set_remote_services(RemoteServices services);
  // Applies the remote settings when an action changed them, starts the
  // claim and the client revocation the last action asked for.
  void apply_remote_changes();
  void start_claim();
  void start_client_revocation();

  // What waits (up to half a minute) for an editor or desktop client to
  // show the connection after the user approved it in the client; true
  // when it did. This machine's clients by default.
  using ApprovalWaiter = std::function<bool(AgentKind kind)>;
  void set_approval_waiter(ApprovalWaiter waiter);

  // What tests a local client's connection (this machine's by default).
  void set_connection_tester(ConnectionTester tester);
  void set_remote_tester(RemoteTester tester);
  // Starts the client test the last action asked for; its result is stored
  // under the store lock.
  void start_connection_run();

 private:
  struct Cell {
    std::mutex lock;
    bool poisoned = false;
    std::optional<OrvanelStore> store;
  };
  void start_remote_run(OrvanelStore::RemoteRun run, std::shared_ptr<platform::Pasteboard> pasteboard,
                        std::shared_ptr<platform::LinkOpener> opener);
  CallReply dispatch(std::string_view method, const std::vector<CallArg>& args);
  static bool known(std::string_view method);

  std::optional<std::filesystem::path> host_dir_;
  SnapshotEnv env_;
  std::shared_ptr<Cell> cell_;
  struct Listeners {
    std::mutex lock;
    std::vector<std::function<void()>> list;
    void notify();
  };
  std::shared_ptr<Listeners> listeners_;
  NotesRunner notes_runner_;
  ModelLister model_lister_;
  AgentChanger agent_changer_;
  ConnectionTester connection_tester_;
  PluginChanger plugin_changer_;
  ApprovalWaiter approval_waiter_;
  std::function<void()> quit_;
  std::shared_ptr<platform::KeyTapSource> key_taps_;  // set: services start with the store
  void start_background_services();
  // Tells the hotkey's tap the chosen key and whether Escape belongs to
  // dictation now.
  void sync_hotkey_monitor();
  std::shared_ptr<struct HotkeyShared> hotkey_monitor_;
  void after_native_action();
  RemoteServices remote_;
  std::shared_ptr<std::atomic<std::uint64_t>> remote_applied_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  AgentProber agent_prober_;
  std::shared_ptr<std::atomic<bool>> probe_running_ = std::make_shared<std::atomic<bool>>(false);
  RemoteTester remote_tester_;
  std::uint64_t tickets_ = 0;
  std::unordered_set<std::uint64_t> pending_;
};

}  // namespace orvanel::store
