#include "data/kept/launch_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "data/kept/store_preload.h"
#include "data/kept/widget_notice.h"
#include "vorn/context/app_io.h"
#include "vorn/context/app_storage.h"
#include "vorn/context/host_defaults.h"
#include "vorn/context/launch_store.h"
#include "vorn/context/platform_secret_store.h"
#include "vorn/context/store_seed.h"
#include "vorn/error.h"
#include "vorn/fd.h"

namespace data::kept {
namespace {

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) out.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

// The whole file, none when it does not exist.
std::expected<std::optional<std::string>, std::string> read_optional_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(path + ": " + vorn::os_error_text(errno));
  }
  vorn::UniqueFd file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(path + ": " + vorn::os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(path + ": not a regular file");
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(path + ": " + vorn::os_error_text(errno));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(text));
}

std::optional<std::string> env_text(const vorn::EnvReader& env, std::string_view name) {
  return env ? env(name) : std::nullopt;
}

std::optional<std::string> usable(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace

bool same_widget_store_fingerprint(const WidgetFingerprint& a, const WidgetFingerprint& b) {
  if (!a || !b) return !a && !b;
  return path_components(a->root) == path_components(b->root) && a->app == b->app && a->content == b->content;
}

std::expected<WidgetFingerprint, std::string> widget_store_fingerprint(const vorn::AppIdentity& identity,
                                                                       std::string_view name) {
  auto group = identity.app_group_root(name);
  if (!group) return WidgetFingerprint();
  auto content = read_optional_file(group->root + "/" + std::string(kWidgetGenerationFile));
  if (!content) return std::unexpected(content.error());
  return WidgetFingerprint(WidgetStoreFingerprint{group->root, group->app, std::move(*content)});
}

LaunchStoreEnv process_launch_store_env(vorn::StartKind start) {
  LaunchStoreEnv env;
  env.start = start;
  env.env = vorn::process_env;
  env.bundle = vorn::main_bundle_info();
  env.executable_name = vorn::app_identity();
  env.report = [](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  };
  return env;
}

void prepare_launch_store(PreparedLaunchStore& out, std::string_view grant_text, std::string_view app_identifier,
                          bool at_launch, const LaunchStoreEnv& env) {
  vorn::AppIdentity identity(env.start, env.env, env.bundle);
  std::optional<std::string> home = env_text(env.env, "HOME");
  std::string id = identity.identity_or_name(app_identifier);

  // 1. The agent's stored snapshot first (its failure opens nothing), then
  // the app's stores.
  std::optional<std::string> refused;
  if (at_launch)
    refused = vorn::prepare_agent_store(env.start, env.env, id, home,
                                        vorn::agent_store_seeder(env.start, env.env, std::string(grant_text)));
  if (refused) {
    out.error = *refused;
  } else {
    vorn::AppIoOptions options;
    options.start = env.start;
    options.env = env.env;
    options.home = home;
    options.defaults = env.defaults;
    auto opened = vorn::app_io_context(identity, app_identifier, grant_text, options);
    if (opened)
      out.store = std::make_shared<const vorn::IoContext>(std::move(*opened));
    else
      out.error = opened.error();
  }

  // 3. The kept answers and persisted state, then the test window's state.
  auto agent_root = vorn::agent_group_store_root(env.start, env.env, identity, app_identifier, home);
  if (at_launch && out.store) {
    PreloadSources sources;
    sources.kv = out.store->kv.get();
    sources.kv_grants = out.store->grants.get();
    if (env.preference_state) {
      sources.preferences_domain = identity.preferences_domain(app_identifier);
      sources.preference_state = env.preference_state;
    }
    // Kept secrets stay behind the broker; only answers and state are read.
    StorePreload loaded = store_preload(sources, {});
    for (auto& [key, value] : loaded.entries)
      if (key.starts_with("loram.kept.") || key.starts_with("loram.state."))
        out.entries.emplace_back(key, std::move(value));
    out.loaded = true;
    for (auto& pair : vorn::restore_test_window(env.start, env.env, agent_root, env.report))
      out.entries.push_back(std::move(pair));
  }

  // 5. The secrets store and its lease folder.
  std::string fallback_name =
      usable(env.bundle ? env.bundle->bundle_identifier : std::nullopt).value_or(env.executable_name);
  auto choice = vorn::choose_launch_secrets(env.start, env.env, identity, app_identifier, agent_root, fallback_name,
                                            home);
  out.memory_secrets = choice.memory;
  out.lease_folder = choice.lease_folder;
  vorn::SharedSecretStore backing;
  if (out.store && out.store->secrets)
    backing = out.store->secrets;
  else if (choice.memory)
    backing = std::make_shared<vorn::MemorySecretStore>();
  else
    backing = std::make_shared<vorn::PlatformSecretStore>(choice.keychain_identity.value_or(id));
  auto leases = choice.lease_folder ? secrets::LeaseStore::in_directory(*choice.lease_folder)
                                    : secrets::LeaseStore::in_memory();
  out.secrets = std::make_shared<secrets::SecretSource>(
      secrets::SecretSource{std::move(leases), secrets::store_backend(std::move(backing))});

  // 6. The agent secrets file.
  if (choice.memory && agent_root) out.agent_secrets_file = *agent_root + "/secrets";
}

std::shared_ptr<LaunchCell> LaunchState::register_cell() {
  std::shared_ptr<LaunchCell> cell;
  {
    std::lock_guard guard(cell_lock_);
    cell = std::make_shared<LaunchCell>();
  }
  std::lock_guard guard(cells_list_lock_);
  std::erase_if(cells_, [](const std::weak_ptr<LaunchCell>& weak) { return weak.expired(); });
  cells_.push_back(cell);
  return cell;
}

std::size_t LaunchState::cell_references() const {
  std::lock_guard guard(cells_list_lock_);
  return cells_.size();
}

bool LaunchState::begin_store() {
  std::lock_guard guard(slot_lock_);
  if (slot_ != LaunchSlotState::None) return false;
  slot_ = LaunchSlotState::Preparing;
  return true;
}

void LaunchState::publish(std::unique_ptr<LaunchStoreResult> result) {
  std::unique_ptr<LaunchStoreResult> dropped;
  {
    std::lock_guard guard(slot_lock_);
    if (slot_ == LaunchSlotState::Preparing) {
      slot_ = result ? LaunchSlotState::Ready : LaunchSlotState::Taken;
      result_ = std::move(result);
    } else {
      dropped = std::move(result);
    }
    slot_changed_.notify_all();
  }
  // A result nobody waits for is freed outside the lock.
  dropped.reset();
}

std::unique_ptr<LaunchStoreResult> LaunchState::take() {
  std::unique_lock guard(slot_lock_);
  slot_changed_.wait(guard, [this] { return slot_ != LaunchSlotState::Preparing; });
  bool ready = slot_ == LaunchSlotState::Ready;
  slot_ = LaunchSlotState::Taken;
  if (!ready) return nullptr;
  return std::move(result_);
}

LaunchSlotState LaunchState::slot_state() const {
  std::lock_guard guard(slot_lock_);
  return slot_;
}

std::shared_ptr<LaunchState> process_launch_state() {
  static const auto* state = new std::shared_ptr<LaunchState>(std::make_shared<LaunchState>());
  return *state;
}

std::uint64_t monotonic_raw_ns() {
  struct timespec ts {};
  if (::clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0) return 0;
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

void run_launch_store(LaunchState& state, const LaunchStoreEnv& env, const LaunchPreparation& prepare) {
  // Linux has no quality-of-service classes for threads; the store thread
  // keeps the process's default scheduling.
  std::uint64_t started = monotonic_raw_ns();
  if (started == 0) {
    state.publish(nullptr);
    return;
  }
  vorn::HostDefaults defaults = vorn::host_defaults(env.start, env.env, env.executable_name);
  vorn::AppIdentity identity(env.start, env.env, env.bundle);
  auto result = std::make_unique<LaunchStoreResult>();
  result->grant_text = defaults.grant_text;
  result->app_identifier = defaults.app_identifier;
  result->platform_app_identifier = identity.app_identifier().value_or(defaults.app_identifier);
  result->started_ns = started;
  result->cell = state.register_cell();
  auto generation = widget_store_fingerprint(identity, result->app_identifier);
  if (!generation) {
    result.reset();  // the cell goes with it
    state.publish(nullptr);
    return;
  }
  result->widget_generation = std::move(*generation);
  if (prepare) prepare(result->prepared, result->grant_text, result->app_identifier, true);
  if (!result->prepared.loaded) result.reset();
  state.publish(std::move(result));
}

namespace {

struct StoreThreadStart {
  std::shared_ptr<LaunchState> state;
  LaunchStoreEnv env;
  LaunchPreparation prepare;
};

void* store_thread_main(void* arg) {
  std::unique_ptr<StoreThreadStart> start(static_cast<StoreThreadStart*>(arg));
  ::pthread_setname_np(::pthread_self(), "loram-store");
  run_launch_store(*start->state, start->env, start->prepare);
  return nullptr;
}

}  // namespace

bool start_launch_store(std::shared_ptr<LaunchState> state, LaunchStoreEnv env, LaunchPreparation prepare) {
  if (!state || !state->begin_store()) return false;
  auto* start = new StoreThreadStart{state, std::move(env), std::move(prepare)};
  pthread_attr_t attr;
  bool started = ::pthread_attr_init(&attr) == 0;
  if (started) {
    pthread_t thread;
    started = ::pthread_attr_setstacksize(&attr, 2097152) == 0 &&
              ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
              ::pthread_create(&thread, &attr, store_thread_main, start) == 0;
    ::pthread_attr_destroy(&attr);
  }
  if (!started) {
    delete start;
    state->publish(nullptr);  // a waiting boot opens its store itself
  }
  return started;
}

std::unique_ptr<LaunchStoreResult> take_launch_store(LaunchState& state, std::string_view grant_text,
                                                     std::string_view app_name, const vorn::AppIdentity& identity) {
  auto result = state.take();
  if (!result) return nullptr;
  std::uint64_t now = monotonic_raw_ns();
  bool fresh = now >= result->started_ns && now - result->started_ns <= 5000000000u;
  bool same = result->grant_text == grant_text && result->app_identifier == app_name &&
              identity.identity_or_name(app_name) == result->platform_app_identifier;
  if (!fresh || !same) return nullptr;
  auto generation = widget_store_fingerprint(identity, app_name);
  if (!generation || !same_widget_store_fingerprint(*generation, result->widget_generation)) return nullptr;
  return result;
}

}  // namespace data::kept
