#pragma once
// The process's launch preload record: one item per launch preload, stamped
// when its answer was handed over, when it completed and when the commit that
// used it happened; and the count of secret writes seen since the record
// exists, so that preloads built on an old secret are not used.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace data::kept {

struct LaunchPreloadItem {
  std::string name;
  double handed = 0;
  double complete = 0;
  double committed = 0;
  std::uint64_t sequence = 0;
  std::uint8_t kind = 0;  // 0: declared or named by the front end; 1: from the plan's resources
};

// One request for the preload worker.
struct PreloadRequest {
  std::array<std::uint32_t, 2> ids{};
  std::string name;
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::vector<std::string> secrets;
};

class LaunchPreloads;

// Reports for the preloads of one kind; holds the record only weakly.
class LaunchPreloadReporter {
 public:
  LaunchPreloadReporter(std::weak_ptr<LaunchPreloads> record, std::uint8_t kind)
      : record_(std::move(record)), kind_(kind) {}
  // Phase 0: handed, 1: complete, 2 and above: bound to commit `sequence`.
  void operator()(const std::string& name, unsigned phase, std::uint64_t sequence) const;

 private:
  std::weak_ptr<LaunchPreloads> record_;
  std::uint8_t kind_;
};

// The executor's preload worker: true when it accepted the batch.
using PreloadWorker = std::function<bool(std::vector<PreloadRequest> batch, const std::string& name,
                                         LaunchPreloadReporter reporter, std::uint8_t kind)>;

class LaunchPreloads : public std::enable_shared_from_this<LaunchPreloads> {
 public:
  static constexpr std::uint8_t kLaunchStarted = 8;

  std::size_t add_item(std::string name, std::uint8_t kind);
  std::optional<LaunchPreloadItem> item(std::size_t index) const;
  std::size_t item_count() const;
  // The index of the item bound to commit `sequence`.
  std::optional<std::size_t> commit_item(std::uint64_t sequence) const;
  // Stamps the item bound to `sequence` as committed at `seconds`.
  void mark_committed(std::uint64_t sequence, double seconds);

  void start_worker(PreloadWorker worker);
  bool worker_started() const { return worker_started_.load(std::memory_order_acquire); }
  bool submit(const PreloadRequest& request, const std::string& name);

  // Secret writes since the record exists. `changed` runs when the record is
  // not yet closed, under the same lock.
  void count_secret_write(const std::string& key);
  std::uint64_t secret_writes(const std::string& key) const;
  // Runs `body` under the secrets lock: a secret write counted later has not
  // reached its store yet.
  void with_secrets_lock(const std::function<void(const std::map<std::string, std::uint64_t>&)>& body) const;
  void set_secret_changed_notice(std::function<void(const std::string& key)> notice);
  void close() { closed_.store(true, std::memory_order_release); }

  std::atomic<std::uint8_t> flags{0};

 private:
  friend class LaunchPreloadReporter;
  mutable std::mutex items_lock_;
  std::vector<LaunchPreloadItem> items_;
  std::map<std::uint64_t, std::size_t> commits_;
  std::atomic<bool> worker_started_{false};
  PreloadWorker worker_;
  // Held across a secret write and its flush, so a hand-over sees either the
  // state before the write or after it.
  mutable std::recursive_mutex secrets_lock_;
  std::map<std::string, std::uint64_t> secret_writes_;
  std::function<void(const std::string&)> secret_changed_;
  std::atomic<bool> closed_{false};

 public:
  std::recursive_mutex& secrets_lock() const { return secrets_lock_; }
};

// Seconds on the host's monotonic clock.
double host_seconds();

// The process's record: created on first use, never destroyed.
std::shared_ptr<LaunchPreloads> launch_preloads();
// The record when it has been created, else nothing.
std::shared_ptr<LaunchPreloads> launch_preloads_if_created();

// The host calls' forms: the four stamps as 32 bytes (zeros for no item or
// no record); and the name copied up to `capacity` bytes, answering its full
// length (0 for none).
std::array<std::uint8_t, 32> launch_item_bytes(const LaunchPreloads* record, std::size_t index);
std::size_t launch_item_name(const LaunchPreloads* record, std::size_t index, char* out, std::size_t capacity);

}  // namespace data::kept
