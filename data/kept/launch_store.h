#pragma once
// The launch store: the app's stores (its key-value store with kept answers
// and persisted state, the secrets broker, the state of an agent's test
// window) prepared on the thread "loram-store" before the runtime boots, and
// published into the process's launch state, where the boot takes them.
//
// The development switches read here (LORAM_AGENT, LORAM_AGENT_STORAGE,
// LORAM_AGENT_RESTORE_WINDOW, LORAM_STORE) count only in a development or
// automation start.
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/secrets/broker.h"
#include "vorn/context/app_identity.h"
#include "vorn/context/host_stores.h"
#include "vorn/context/io_context.h"

namespace data::kept {

// The widget store's generation as a launch saw it: none without an app
// group; else the group's root, the app inside it and the counter file's
// content (none when the file does not exist).
struct WidgetStoreFingerprint {
  std::string root;
  std::string app;
  std::optional<std::string> content;
};
using WidgetFingerprint = std::optional<WidgetStoreFingerprint>;

// Roots compare by path components ("/a//b/" is "/a/b").
bool same_widget_store_fingerprint(const WidgetFingerprint& a, const WidgetFingerprint& b);

// Any read error other than a missing file is an error (which never equals
// anything).
std::expected<WidgetFingerprint, std::string> widget_store_fingerprint(const vorn::AppIdentity& identity,
                                                                       std::string_view name);

// What the preparation fills.
struct PreparedLaunchStore {
  // The app's opened stores, or none with the reason in `error`.
  std::shared_ptr<const vorn::IoContext> store;
  std::string error;
  // Kept answers ("loram.kept.") and persisted state ("loram.state.") read
  // from the store, then the restored test window's state entries
  // ("loram.state.#window.").
  std::vector<std::pair<std::string, std::string>> entries;
  // The secrets broker's source: the lease folder (or a table in memory)
  // and the secret store behind it.
  std::shared_ptr<secrets::SecretSource> secrets;
  bool memory_secrets = false;
  std::optional<std::string> lease_folder;
  // With the in-memory secrets and an agent storage root: "{root}/secrets".
  std::optional<std::string> agent_secrets_file;
  // Set once the kept answers were read; only then is the output published.
  bool loaded = false;
};

// What the preparation reads of the process, so that tests can give their
// own.
struct LaunchStoreEnv {
  vorn::StartKind start = vorn::StartKind::Normal;
  vorn::EnvReader env = vorn::process_env;
  std::optional<vorn::BundleInfo> bundle;  // the program's bundle: none on Linux
  std::string executable_name;             // the fallback keychain identity
  // The services of a persistent store outside an app group; the platform
  // defaults when absent.
  std::optional<vorn::IoServices> defaults;
  // The persisted state in the platform's preferences. Linux has no such
  // store: without a reader the state comes from the key-value store.
  std::function<std::vector<std::pair<std::string, std::string>>(const std::string& domain)> preference_state;
  // Standard error.
  std::function<void(const std::string&)> report;
};

// The launch environment of this process: a normal start with the real
// environment, the executable's name and standard error.
LaunchStoreEnv process_launch_store_env(vorn::StartKind start);

// `at_launch`: true when the store thread calls it (the agent's stored
// snapshot is checked, the kept answers loaded and a test window restored).
void prepare_launch_store(PreparedLaunchStore& out, std::string_view grant_text, std::string_view app_identifier,
                          bool at_launch, const LaunchStoreEnv& env);

using LaunchPreparation =
    std::function<void(PreparedLaunchStore& out, std::string_view grant_text, std::string_view app_identifier, bool at_launch)>;

// A cell the store thread shares with the runtime it hands over to; the
// launch state keeps a weak reference to each.
struct LaunchCell {
  std::mutex lock;
  std::optional<std::string> value;
};

struct LaunchStoreResult {
  std::string grant_text;
  std::string app_identifier;
  std::string platform_app_identifier;  // else the defaults' identifier
  PreparedLaunchStore prepared;
  WidgetFingerprint widget_generation;
  std::shared_ptr<LaunchCell> cell;
  std::uint64_t started_ns = 0;  // raw monotonic clock
};

enum class LaunchSlotState : std::uint8_t { None = 0, Preparing = 1, Ready = 2, Taken = 3 };

// The launch state's part that the store thread and the boot share. Each
// lock is taken alone, never two at a time.
class LaunchState {
 public:
  // Creates an empty cell and keeps a weak reference to it, dropping those
  // whose cells are gone.
  std::shared_ptr<LaunchCell> register_cell();
  std::size_t cell_references() const;

  // None -> Preparing; false when the slot has left None (the store thread
  // runs once).
  bool begin_store();
  // A slot that is being prepared takes the result (Ready, or Taken without
  // one); in any other state the result is dropped. Waiters wake either way.
  void publish(std::unique_ptr<LaunchStoreResult> result);
  // Waits while the store is being prepared, then leaves the slot Taken; the
  // result when it was Ready.
  std::unique_ptr<LaunchStoreResult> take();
  LaunchSlotState slot_state() const;

 private:
  mutable std::mutex cell_lock_;
  mutable std::mutex cells_list_lock_;
  std::vector<std::weak_ptr<LaunchCell>> cells_;
  mutable std::mutex slot_lock_;
  std::condition_variable slot_changed_;
  LaunchSlotState slot_ = LaunchSlotState::None;
  std::unique_ptr<LaunchStoreResult> result_;
};

// The process's launch state: created on first use, never replaced.
std::shared_ptr<LaunchState> process_launch_state();

// The raw monotonic clock in nanoseconds (0 when it cannot be read).
std::uint64_t monotonic_raw_ns();

// The store thread's body: the grant text and identifier from the host
// defaults, a registered cell, the widget store's generation, the
// preparation, and the result published on every path.
void run_launch_store(LaunchState& state, const LaunchStoreEnv& env, const LaunchPreparation& prepare);

// Starts "loram-store" (a 2 MiB stack) once per launch state. False when it
// ran before or the thread could not start (the slot then holds no result).
bool start_launch_store(std::shared_ptr<LaunchState> state, LaunchStoreEnv env, LaunchPreparation prepare);

// The boot's take: the prepared store only when it was prepared for the
// same grant text, app name and identity, at most 5 s ago, and the widget
// store's generation has not moved since; else none (the boot opens the
// store itself).
std::unique_ptr<LaunchStoreResult> take_launch_store(LaunchState& state, std::string_view grant_text,
                                                     std::string_view app_name, const vorn::AppIdentity& identity);

}  // namespace data::kept
