#include "orvanel/data/store/data_object.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "base/utf.h"
#include "base/white_space.h"
#include "orvanel/data/store/actions.h"
#include "orvanel/data/store/summarize.h"
#include "orvanel/data/store/system_ops.h"
#include "orvanel/data/store/updater.h"
#include "orvanel/data/store/hotkey_tap.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/agents/plugins.h"
#include "platform/dispatch/main_queue.h"

namespace orvanel::store {

namespace fs = std::filesystem;

namespace {

// Runs `change` on the store under its lock, unless it is gone or poisoned,
// then tells the listeners.
template <class Cell, class Listeners, class Change>
void update_store(Cell& cell, Listeners& listeners, Change&& change) {
  {
    std::lock_guard guard(cell.lock);
    if (!cell.poisoned && cell.store) change(*cell.store);
  }
  listeners.notify();
}

// The store's queued `field`, taken out under the store lock and left
// empty; nothing before the store exists or once it is poisoned.
template <class Cell, class T>
T take_queued(Cell& cell, T OrvanelStore::*field) {
  std::lock_guard guard(cell.lock);
  if (cell.poisoned || !cell.store) return T{};
  return std::exchange((*cell.store).*field, T{});
}

constexpr std::size_t kWorkerStack = std::size_t{8} << 20;

std::string text_arg(const std::vector<CallArg>& args, std::size_t i) {
  if (i < args.size())
    if (const auto* s = std::get_if<std::string>(&args[i])) return *s;
  return {};
}

double number_arg(const std::vector<CallArg>& args, std::size_t i) {
  if (i < args.size())
    if (const auto* d = std::get_if<double>(&args[i])) return *d;
  return 0;
}

// Creates the data directory and its missing parents readable by the owner
// only; an existing directory is left as it is.
void make_private_dirs(const fs::path& dir) {
  std::error_code ec;
  if (dir.empty() || fs::exists(dir, ec)) return;
  make_private_dirs(dir.parent_path());
  ::mkdir(dir.c_str(), 0700);
}

}  // namespace

std::optional<fs::path> resolve_data_dir(const std::optional<fs::path>& host_dir) {
  if (const char* env = std::getenv("ORVANEL_DATA_DIR")) {
    std::string_view v = env;
    if (base::is_valid_utf8(v) && !base::trim_white_space(v).empty())
      return fs::path(std::string(base::trim_white_space(v)));
  }
  if (std::getenv("LORAM_AGENT")) {
    if (host_dir) return *host_dir / "Orvanel";
    return std::nullopt;
  }
  const char* home = std::getenv("HOME");
  fs::path base = home && base::is_valid_utf8(home) ? fs::path(home) : fs::path("/tmp");
  return base / "Library" / "Application Support" / "Orvanel";
}

OrvanelData::OrvanelData(std::optional<fs::path> host_dir, SnapshotEnv env)
    : host_dir_(std::move(host_dir)), env_(std::move(env)), cell_(std::make_shared<Cell>()),
      listeners_(std::make_shared<Listeners>()),
      notes_runner_(agents::generate_notes),
      model_lister_(agents::list_tool_models) {
  agent_changer_ = [helper = env_.mcp_helper_path](const AgentChange& change) {
    return change_agent_on_machine(change, helper);
  };
  plugin_changer_ = [](const AgentChange& change) {
    const char* home = std::getenv("HOME");
    return agents::plugin_change_job(change.kind, change.install, agents::locate_mcp_program().app_path,
                                     home ? std::optional<std::string>(home) : std::nullopt);
  };
  quit_ = [] { std::exit(0); };
  approval_waiter_ = [helper = env_.mcp_helper_path](AgentKind kind) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return false;
    return agents::wait_for_client_connection(
        kind, helper.empty() ? agents::locate_mcp_program().program_path : helper, home, agents::system_workspace(),
        [] { std::this_thread::sleep_for(std::chrono::seconds(1)); });
  };
  remote_.apply = remote::apply_remote_mcp_settings;
  remote_.claim = [](std::string_view slug, std::string_view secret) {
    return remote::claim_tunnel(remote::relay_base_url(), slug, secret);
  };
  remote_.release = [](std::string_view slug, std::string_view secret) {
    (void)remote::release_subdomain(remote::relay_base_url(), slug, secret);
  };
  remote_.view = [] { return remote::remote_mcp_controller().view(); };
  remote_.revoke_client = [](std::string_view id, const std::optional<fs::path>& dir) {
    return remote::revoke_remote_client(remote::remote_mcp_controller(), id, dir);
  };
  agent_prober_ = [helper = env_.mcp_helper_path] {
    return agents::probe_all_agents(helper.empty() ? agents::locate_mcp_program().program_path : helper,
                                    agents::system_workspace());
  };
  connection_tester_ = [helper = env_.mcp_helper_path](AgentKind kind) {
    return agents::test_local_client(kind, helper, agents::system_workspace());
  };
  remote_tester_ = [](const OrvanelStore::RemoteRun& run, platform::Pasteboard* pasteboard,
                      platform::LinkOpener* opener) {
    if (run.connect) return agents::connect_remote_client(run.public_origin, run.client, pasteboard, opener);
    return agents::verify_remote_endpoint(run.public_origin, agents::system_json_request());
  };
}

bool OrvanelData::known(std::string_view method) {
  return method == "loadSnapshot" || method == "loadMeetingDetail" || method == "dispatchAction";
}

void OrvanelData::enable_background_services(std::shared_ptr<platform::KeyTapSource> key_taps) {
  key_taps_ = std::move(key_taps);
}

void OrvanelData::start_background_services() {
  static std::atomic<bool> started{false};
  bool automation = true;
  records::Hotkey key = records::Hotkey::Fn;
  {
    std::lock_guard guard(cell_->lock);
    if (cell_->poisoned || !cell_->store) return;
    automation = cell_->store->automation;
    key = cell_->store->settings.hotkey;
  }
  if (!key_taps_ || automation || started.exchange(true)) return;
  std::shared_ptr<Cell> cell = cell_;
  std::shared_ptr<Listeners> listeners = listeners_;
  // Each handler holds the object's shared parts only; the object lives as
  // long as the program.
  updater().start([this](const std::string& version) { pending_update_sink(version); }, false);
  remote::set_status_notifier([listeners] { listeners->notify(); });
  // Actions the platform layers send (the tray's dismissal) reach the store.
  set_action_receiver([this](std::string_view name, std::string_view argument) { hud_action(name, argument); });
  {
    std::lock_guard guard(cell_->lock);
    if (!cell_->poisoned && cell_->store) cell_->store->agent_probe_wanted = true;
  }
  spawn_refresh_agents();
  auto shared = std::make_shared<HotkeyShared>();
  shared->key = key;
  shared->handler = std::make_shared<const HotkeyHandler>(
      [this](const HotkeyEvent& e) { hotkey_action(static_cast<int>(e.kind), e.time_ms); });
  hotkey_monitor_ = shared;
  std::shared_ptr<platform::KeyTapSource> taps = key_taps_;
  platform::dispatch::start_thread("studio.tallowmarrick.orvanel.hotkey", kWorkerStack, [shared, taps] {
    run_hotkey_tap(shared, *taps, std::stop_token{});
  });
}

void OrvanelData::set_quit_handler(std::function<void()> quit) { quit_ = std::move(quit); }

namespace {
double wall_ms() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}
}  // namespace

void OrvanelData::hud_action(std::string_view name, std::string_view argument) {
  {
    std::lock_guard guard(cell_->lock);
    if (!cell_->poisoned && cell_->store) {
      if (name == "set_pill_dock")
        (void)route_action(*cell_->store, "set_setting", "pillDock", argument, "", wall_ms());
      else
        (void)route_action(*cell_->store, name, argument, "", "", wall_ms());
    }
  }
  after_native_action();
}

void OrvanelData::hotkey_action(int kind, double time_ms) {
  static constexpr std::string_view kKinds[] = {"press", "release", "chord", "command", "escape"};
  std::string_view event = kind >= 0 && kind <= 3 ? kKinds[kind] : kKinds[4];
  {
    std::lock_guard guard(cell_->lock);
    if (!cell_->poisoned && cell_->store)
      (void)route_action(*cell_->store, "hotkey_event", event, "", "", kind <= 1 ? time_ms : wall_ms());
  }
  after_native_action();
}

void OrvanelData::pending_update_sink(std::string_view version) {
  {
    std::lock_guard guard(cell_->lock);
    if (!cell_->poisoned && cell_->store) cell_->store->pending_update_version = std::string(version);
  }
  notify_store_changed();
}

void OrvanelData::sync_hotkey_monitor() {
  if (!hotkey_monitor_) return;
  records::Hotkey key;
  bool active;
  {
    std::lock_guard guard(cell_->lock);
    if (cell_->poisoned || !cell_->store) return;
    key = cell_->store->settings.hotkey;
    active = cell_->store->dictation_active;
  }
  std::lock_guard guard(hotkey_monitor_->lock);
  hotkey_monitor_->key = key;
  hotkey_monitor_->escape_armed = active;
}

void OrvanelData::after_native_action() {
  sync_hotkey_monitor();
  drain_summarize_job();
  notify_store_changed();
}

CallReply OrvanelData::call(std::string_view method, const std::vector<CallArg>& args) {
  CallReply r = dispatch(method, args);
  if (method == "dispatchAction" && r.kind == CallReply::Kind::Value) {
    drain_summarize_job();
    start_model_refreshes();
    start_agent_changes();
    start_plugin_changes();
    spawn_refresh_agents();
    apply_remote_changes();
    start_claim();
    start_client_revocation();
    start_connection_run();
    sync_hotkey_monitor();
    notify_store_changed();
    bool quit = false;
    {
      std::lock_guard guard(cell_->lock);
      if (!cell_->poisoned && cell_->store) quit = std::exchange(cell_->store->quit_requested, false);
    }
    if (quit && quit_) quit_();
  }
  return r;
}

CallReply OrvanelData::request(std::string_view method, const std::vector<CallArg>& args) {
  if (!known(method)) return CallReply{CallReply::Kind::NoSuchMethod, {}, std::string(method), 0};
  bool ready;
  {
    std::lock_guard guard(cell_->lock);
    ready = !cell_->poisoned && cell_->store.has_value();
  }
  if (!ready) {
    std::uint64_t ticket = ++tickets_;
    pending_.insert(ticket);
    return CallReply{CallReply::Kind::Deferred, {}, {}, ticket};
  }
  return call(method, args);
}

std::optional<std::function<void()>> OrvanelData::take_start_task(std::uint64_t ticket) {
  if (pending_.erase(ticket) == 0) return std::nullopt;
  std::shared_ptr<Cell> cell = cell_;
  std::optional<fs::path> host = host_dir_;
  auto apply = remote_.apply;
  auto applied = remote_applied_;
  OrvanelData* self = key_taps_ ? this : nullptr;  // the program's own object outlives its task
  return std::function<void()>([cell, host, apply, applied, self] {
    {
      std::lock_guard guard(cell->lock);
      if (cell->poisoned || cell->store) return;
      std::optional<fs::path> dir = resolve_data_dir(host);
      if (dir) {
        make_private_dirs(*dir);
        cell->store = OrvanelStore::load(*dir);
      } else {
        cell->store = OrvanelStore::make();
      }
      // The remote endpoint as the settings ask (store lock before the
      // endpoint's own lock).
      OrvanelStore& s = *cell->store;
      applied->store(s.remote_restarts);
      if (!s.automation && apply) apply(s.data_dir, remote_settings(s.settings));
    }
    if (self) self->start_background_services();
  });
}

CallReply OrvanelData::dispatch(std::string_view method, const std::vector<CallArg>& args) {
  if (!known(method)) return CallReply{CallReply::Kind::NoSuchMethod, {}, std::string(method), 0};
  std::lock_guard guard(cell_->lock);
  if (cell_->poisoned) return CallReply{CallReply::Kind::Failure, {}, "store lock poisoned", 0};
  if (!cell_->store) return CallReply{CallReply::Kind::Failure, {}, "store not initialized", 0};
  OrvanelStore& s = *cell_->store;
  CallReply r;
  try {
    if (method == "loadSnapshot") {
      if (!s.automation && remote_.view)
        s.remote_status = remote_status_of(remote_.view(), s.data_dir, remote::unix_now());
      // The program's own object shows whether its updater came up.
      if (key_taps_ && !s.automation) env_.updater_enabled = updater().enabled();
      r.value = build_ui_snapshot(s, number_arg(args, 0), env_);
    } else if (method == "loadMeetingDetail") {
      r.value = build_meeting_detail(s, text_arg(args, 0), number_arg(args, 1));
    } else {
      r.value = route_action(s, text_arg(args, 0), text_arg(args, 1), text_arg(args, 2), text_arg(args, 3),
                             number_arg(args, 4));
    }
  } catch (...) {
    // A store left half-changed is never used again.
    cell_->poisoned = true;
    return CallReply{CallReply::Kind::Failure, {}, "store lock poisoned", 0};
  }
  return r;
}

void OrvanelData::add_change_listener(std::function<void()> listener) {
  std::lock_guard guard(listeners_->lock);
  listeners_->list.push_back(std::move(listener));
}

void OrvanelData::Listeners::notify() {
  std::vector<std::function<void()>> copy;
  {
    std::lock_guard guard(lock);
    copy = list;
  }
  for (const auto& l : copy)
    l();
}

void OrvanelData::notify_store_changed() { listeners_->notify(); }

void OrvanelData::set_notes_runner(NotesRunner runner) { notes_runner_ = std::move(runner); }

void OrvanelData::set_model_lister(ModelLister lister) { model_lister_ = std::move(lister); }

void OrvanelData::start_model_refreshes() {
  const std::vector<std::string> tools = take_queued(*cell_, &OrvanelStore::model_refreshes);
  for (const std::string& tool : tools) {
    std::shared_ptr<Cell> cell = cell_;
    std::shared_ptr<Listeners> listeners = listeners_;
    ModelLister lister = model_lister_;
    try {
      std::thread([cell, listeners, lister, tool] {
        // The listing runs without the store lock.
        agents::ToolModelList result = lister ? lister(tool) : agents::ToolModelList{};
        update_store(*cell, *listeners, [&](OrvanelStore& s) { apply_model_refresh(s, tool, result); });
      }).detach();
    } catch (const std::system_error&) {
      std::lock_guard guard(cell_->lock);
      if (cell_->poisoned || !cell_->store) continue;
      for (SummaryProvider& p : cell_->store->providers)
        if (p.name == tool) {
          p.refreshing = false;
          p.status = "Could not refresh models.";
        }
    }
  }
}

void OrvanelData::set_agent_changer(AgentChanger changer) { agent_changer_ = std::move(changer); }

void OrvanelData::start_agent_changes() {
  const std::vector<AgentChange> changes = take_queued(*cell_, &OrvanelStore::agent_changes);
  for (const AgentChange& change : changes) {
    std::shared_ptr<Cell> cell = cell_;
    std::shared_ptr<Listeners> listeners = listeners_;
    AgentChanger changer = agent_changer_;
    ApprovalWaiter waiter = approval_waiter_;
    auto finish = [cell, listeners, change, waiter](const std::expected<AgentStatus, std::string>& outcome) {
      update_store(*cell, *listeners, [&](OrvanelStore& s) { apply_agent_change(s, change, outcome); });
      // An editor or desktop client may show the new entry only once the
      // user approved it there: watch for that a while.
      const bool watch = change.install && outcome && *outcome != AgentStatus::Connected &&
                         (change.kind == AgentKind::Cursor || change.kind == AgentKind::VsCode ||
                          change.kind == AgentKind::ClaudeDesktop);
      if (!watch || !waiter) return;
      platform::dispatch::start_thread("orvanel-client-approval", kWorkerStack, [cell, listeners, change, waiter] {
        if (!waiter(change.kind)) return;
        update_store(*cell, *listeners, [&](OrvanelStore& s) {
          s.agent_statuses[static_cast<std::size_t>(change.kind)] = AgentStatus::Connected;
        });
      });
    };
    try {
      std::thread([changer, change, finish] {
        // The client's command or file changes without the store lock.
        if (changer)
          finish(changer(change));
        else
          finish(std::unexpected(std::string("Not available.")));
      }).detach();
    } catch (const std::system_error& e) {
      finish(std::unexpected(e.code().message()));
    }
  }
}

void OrvanelData::set_plugin_changer(PluginChanger changer) { plugin_changer_ = std::move(changer); }
void OrvanelData::set_agent_prober(AgentProber prober) { agent_prober_ = std::move(prober); }
bool OrvanelData::probe_running() const { return probe_running_->load(); }

void OrvanelData::start_plugin_changes() {
  const std::vector<AgentChange> changes = take_queued(*cell_, &OrvanelStore::plugin_changes);
  for (const AgentChange& change : changes) {
    std::shared_ptr<Cell> cell = cell_;
    std::shared_ptr<Listeners> listeners = listeners_;
    PluginChanger changer = plugin_changer_;
    auto finish = [cell, listeners, change](const std::expected<void, std::string>& outcome) {
      update_store(*cell, *listeners, [&](OrvanelStore& s) { apply_plugin_change(s, change, outcome); });
    };
    bool started = platform::dispatch::start_thread("orvanel-plugin", kWorkerStack, [changer, change, finish] {
      // The command line runs without the store lock.
      finish(changer ? changer(change) : std::expected<void, std::string>(std::unexpected("Not available.")));
    });
    if (!started) finish(std::unexpected(std::string("Could not start the plugin change.")));
  }
}

void OrvanelData::spawn_refresh_agents() {
  {
    std::lock_guard guard(cell_->lock);
    if (cell_->poisoned || !cell_->store || !cell_->store->agent_probe_wanted) return;
    cell_->store->agent_probe_wanted = false;
  }
  // At most one probe at a time; a request while one runs is dropped.
  if (probe_running_->exchange(true)) return;
  std::shared_ptr<Cell> cell = cell_;
  std::shared_ptr<Listeners> listeners = listeners_;
  std::shared_ptr<std::atomic<bool>> running = probe_running_;
  AgentProber prober = agent_prober_;
  bool started = platform::dispatch::start_thread("orvanel-probe-agents", kWorkerStack, [cell, listeners, running, prober] {
    std::array<AgentStatus, kAgentKindCount> statuses{};
    statuses.fill(AgentStatus::NotConnected);
    if (prober) statuses = prober();
    {
      std::lock_guard guard(cell->lock);
      if (!cell->poisoned && cell->store) apply_agent_probe(*cell->store, statuses);
    }
    running->store(false);
    listeners->notify();
  });
  if (!started) running->store(false);
}

void OrvanelData::set_approval_waiter(ApprovalWaiter waiter) { approval_waiter_ = std::move(waiter); }

void OrvanelData::set_remote_services(RemoteServices services) { remote_ = std::move(services); }

void OrvanelData::apply_remote_changes() {
  std::lock_guard guard(cell_->lock);
  if (cell_->poisoned || !cell_->store) return;
  OrvanelStore& s = *cell_->store;
  if (remote_applied_->exchange(s.remote_restarts) == s.remote_restarts) return;
  if (!s.automation && remote_.apply) remote_.apply(s.data_dir, remote_settings(s.settings));
}

void OrvanelData::start_claim() {
  ClaimInput input;
  {
    std::lock_guard guard(cell_->lock);
    if (cell_->poisoned || !cell_->store || !cell_->store->claim_request) return;
    OrvanelStore& s = *cell_->store;
    input = claim_input(s, *std::exchange(s.claim_request, std::nullopt));
  }
  std::shared_ptr<Cell> cell = cell_;
  std::shared_ptr<Listeners> listeners = listeners_;
  RemoteServices services = remote_;
  auto applied = remote_applied_;
  auto finish = [cell, listeners, services, applied](const std::expected<remote::ClaimedTunnel, std::string>& outcome) {
    {
      std::lock_guard guard(cell->lock);
      if (!cell->poisoned && cell->store) {
        OrvanelStore& s = *cell->store;
        apply_claim(s, outcome);
        if (outcome && !s.automation && services.apply) {
          applied->store(s.remote_restarts);
          services.apply(s.data_dir, remote_settings(s.settings));
        }
      }
    }
    listeners->notify();
  };
  bool started = platform::dispatch::start_thread("orvanel-claim-tunnel", kWorkerStack, [input, services, finish] {
    // The relay is asked without the store lock.
    if (!services.claim) return finish(std::unexpected(std::string("Could not claim Orvanel tunnel subdomain.")));
    finish(run_claim(input, services.claim, services.release));
  });
  if (!started) finish(std::unexpected(std::string("Could not claim Orvanel tunnel subdomain.")));
}

void OrvanelData::start_client_revocation() {
  std::string id;
  std::optional<fs::path> dir;
  {
    std::lock_guard guard(cell_->lock);
    if (cell_->poisoned || !cell_->store || !cell_->store->client_revocation) return;
    id = *std::exchange(cell_->store->client_revocation, std::nullopt);
    dir = cell_->store->data_dir;
  }
  std::shared_ptr<Cell> cell = cell_;
  std::shared_ptr<Listeners> listeners = listeners_;
  auto revoke = remote_.revoke_client;
  bool started = platform::dispatch::start_thread("orvanel-revoke", kWorkerStack, [cell, listeners, revoke, id, dir] {
    std::expected<void, std::string> done =
        revoke ? revoke(id, dir) : std::expected<void, std::string>(std::unexpected("Access settings unavailable."));
    {
      std::lock_guard guard(cell->lock);
      if (!cell->poisoned && cell->store) {
        if (done)
          cell->store->agent_feedback = "Access revoked. Remove the connector in the client too.";
        else
          cell->store->remote_error = done.error();
      }
    }
    listeners->notify();
  });
  if (!started) {
    std::lock_guard guard(cell_->lock);
    if (!cell_->poisoned && cell_->store) cell_->store->remote_error = "Access settings unavailable.";
  }
}

void OrvanelData::set_connection_tester(ConnectionTester tester) { connection_tester_ = std::move(tester); }

void OrvanelData::set_remote_tester(RemoteTester tester) { remote_tester_ = std::move(tester); }

void OrvanelData::start_remote_run(OrvanelStore::RemoteRun run, std::shared_ptr<platform::Pasteboard> pasteboard,
                                   std::shared_ptr<platform::LinkOpener> opener) {
  std::shared_ptr<Cell> cell = cell_;
  std::shared_ptr<Listeners> listeners = listeners_;
  RemoteTester tester = remote_tester_;
  const bool connect = run.connect;
  auto finish = [cell, listeners, connect](const agents::RemoteTestResult& result) {
    update_store(*cell, *listeners, [&](OrvanelStore& s) { apply_remote_result(s, connect, result); });
  };
  try {
    std::thread([tester, run = std::move(run), pasteboard, opener, finish] {
      // The command, the pasteboard, the link and the request run without the store lock.
      finish(tester ? tester(run, pasteboard.get(), opener.get()) : agents::RemoteTestResult{{}, "Not available.", true});
    }).detach();
  } catch (const std::system_error& e) {
    finish(agents::RemoteTestResult{{}, e.code().message(), true});
  }
}

void OrvanelData::start_connection_run() {
  std::optional<AgentKind> kind;
  std::optional<OrvanelStore::RemoteRun> remote_run;
  std::shared_ptr<platform::Pasteboard> pasteboard;
  std::shared_ptr<platform::LinkOpener> opener;
  {
    std::lock_guard guard(cell_->lock);
    if (cell_->poisoned || !cell_->store) return;
    kind = std::exchange(cell_->store->connection_run, std::nullopt);
    remote_run = std::exchange(cell_->store->remote_run, std::nullopt);
    pasteboard = cell_->store->pasteboard;
    opener = cell_->store->opener;
  }
  if (remote_run) start_remote_run(std::move(*remote_run), std::move(pasteboard), std::move(opener));
  if (!kind) return;
  std::shared_ptr<Cell> cell = cell_;
  std::shared_ptr<Listeners> listeners = listeners_;
  ConnectionTester tester = connection_tester_;
  auto finish = [cell, listeners, k = *kind](const agents::ConnectionTestResult& result) {
    update_store(*cell, *listeners, [&](OrvanelStore& s) { apply_connection_result(s, k, result); });
  };
  try {
    std::thread([tester, k = *kind, finish] {
      // The probe and the helper run without the store lock.
      finish(tester ? tester(k) : agents::ConnectionTestResult{std::nullopt, "Not available.", true});
    }).detach();
  } catch (const std::system_error& e) {
    finish(agents::ConnectionTestResult{std::nullopt, e.code().message(), true});
  }
}

void OrvanelData::drain_summarize_job() {
  std::optional<TakenSummaryJob> taken;
  {
    std::lock_guard guard(cell_->lock);
    if (cell_->poisoned || !cell_->store) return;
    taken = take_summary_job(*cell_->store);
  }
  if (!taken) return;
  std::shared_ptr<Cell> cell = cell_;
  std::shared_ptr<Listeners> listeners = listeners_;
  NotesRunner runner = notes_runner_;
  auto job = std::make_shared<TakenSummaryJob>(std::move(*taken));
  try {
    std::thread([cell, listeners, runner, job] {
      // The tool runs without the store lock; only its outcome is written under it.
      agents::NotesOutcome outcome = runner ? runner(job->job) : agents::NotesOutcome(std::unexpected("No notes writer."));
      update_store(*cell, *listeners, [&](OrvanelStore& s) { apply_summary_outcome(s, *job, outcome); });
    }).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard guard(cell_->lock);
      if (cell_->poisoned || !cell_->store) return;
      apply_summary_outcome(*cell_->store, *job,
                            agents::NotesOutcome(std::unexpected(
                                fmt::format("Could not start note generation: {}", e.code().message()))));
    }
    notify_store_changed();
  }
}

bool OrvanelData::with_store(const std::function<void(OrvanelStore&)>& fn) {
  std::lock_guard guard(cell_->lock);
  if (cell_->poisoned || !cell_->store) return false;
  fn(*cell_->store);
  return true;
}

}  // namespace orvanel::store
