#include "data/kept/launch_preloads.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace data::kept {
namespace {

std::mutex g_record_lock;
std::shared_ptr<LaunchPreloads>& record_slot() {
  static std::shared_ptr<LaunchPreloads>* slot = new std::shared_ptr<LaunchPreloads>();
  return *slot;
}

template <typename T>
void put(std::array<std::uint8_t, 32>& out, std::size_t at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);  // little-endian hosts only
}

}  // namespace

double host_seconds() {
  auto ticks = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double>(ticks).count();
}

void LaunchPreloadReporter::operator()(const std::string& name, unsigned phase, std::uint64_t sequence) const {
  auto record = record_.lock();
  if (!record) return;
  double now = host_seconds();
  std::lock_guard<std::mutex> guard(record->items_lock_);
  for (std::size_t i = 0; i < record->items_.size(); ++i) {
    auto& item = record->items_[i];
    if (item.kind != kind_ || item.name != name) continue;
    if (phase == 0)
      item.handed = now;
    else if (phase == 1)
      item.complete = now;
    else
      record->commits_[sequence] = i;
    return;
  }
}

std::size_t LaunchPreloads::add_item(std::string name, std::uint8_t kind) {
  std::lock_guard<std::mutex> guard(items_lock_);
  LaunchPreloadItem item;
  item.name = std::move(name);
  item.kind = kind;
  items_.push_back(std::move(item));
  return items_.size() - 1;
}

std::size_t LaunchPreloads::item_count() const {
  std::lock_guard guard(items_lock_);
  return items_.size();
}

std::optional<LaunchPreloadItem> LaunchPreloads::item(std::size_t index) const {
  std::lock_guard<std::mutex> guard(items_lock_);
  if (index >= items_.size()) return std::nullopt;
  return items_[index];
}

std::optional<std::size_t> LaunchPreloads::commit_item(std::uint64_t sequence) const {
  std::lock_guard<std::mutex> guard(items_lock_);
  auto it = commits_.find(sequence);
  if (it == commits_.end()) return std::nullopt;
  return it->second;
}

void LaunchPreloads::mark_committed(std::uint64_t sequence, double seconds) {
  std::lock_guard<std::mutex> guard(items_lock_);
  auto it = commits_.find(sequence);
  if (it == commits_.end() || it->second >= items_.size()) return;
  items_[it->second].committed = seconds;
  items_[it->second].sequence = sequence;
}

void LaunchPreloads::start_worker(PreloadWorker worker) {
  std::lock_guard<std::mutex> guard(items_lock_);
  if (worker_started_.load()) return;
  worker_ = std::move(worker);
  worker_started_.store(true, std::memory_order_release);
}

bool LaunchPreloads::submit(const PreloadRequest& request, const std::string& name) {
  if (!worker_started()) {
    std::fprintf(stderr, "a launch preload was submitted before the preload worker started\n");
    std::abort();
  }
  LaunchPreloadReporter reporter(weak_from_this(), 0);
  return worker_(std::vector<PreloadRequest>{request}, name, std::move(reporter), 0);
}

void LaunchPreloads::count_secret_write(const std::string& key) {
  std::lock_guard<std::recursive_mutex> guard(secrets_lock_);
  ++secret_writes_[key];
  if (!closed_.load(std::memory_order_acquire) && secret_changed_) secret_changed_(key);
}

std::uint64_t LaunchPreloads::secret_writes(const std::string& key) const {
  std::lock_guard<std::recursive_mutex> guard(secrets_lock_);
  auto it = secret_writes_.find(key);
  return it == secret_writes_.end() ? 0 : it->second;
}

void LaunchPreloads::with_secrets_lock(
    const std::function<void(const std::map<std::string, std::uint64_t>&)>& body) const {
  std::lock_guard<std::recursive_mutex> guard(secrets_lock_);
  body(secret_writes_);
}

void LaunchPreloads::set_secret_changed_notice(std::function<void(const std::string& key)> notice) {
  std::lock_guard<std::recursive_mutex> guard(secrets_lock_);
  secret_changed_ = std::move(notice);
}

std::shared_ptr<LaunchPreloads> launch_preloads() {
  std::lock_guard<std::mutex> guard(g_record_lock);
  auto& slot = record_slot();
  if (!slot) slot = std::make_shared<LaunchPreloads>();
  return slot;
}

std::shared_ptr<LaunchPreloads> launch_preloads_if_created() {
  std::lock_guard<std::mutex> guard(g_record_lock);
  return record_slot();
}

std::array<std::uint8_t, 32> launch_item_bytes(const LaunchPreloads* record, std::size_t index) {
  std::array<std::uint8_t, 32> out{};
  if (record == nullptr) return out;
  auto item = record->item(index);
  if (!item) return out;
  put(out, 0, item->handed);
  put(out, 8, item->complete);
  put(out, 16, item->committed);
  put(out, 24, item->sequence);
  return out;
}

std::size_t launch_item_name(const LaunchPreloads* record, std::size_t index, char* out, std::size_t capacity) {
  if (record == nullptr) return 0;
  auto item = record->item(index);
  if (!item) return 0;
  std::size_t n = std::min(capacity, item->name.size());
  if (n > 0 && out != nullptr) std::memcpy(out, item->name.data(), n);
  return item->name.size();
}

}  // namespace data::kept
