#include "data/kept/host_store_ops.h"

#include <algorithm>
#include <map>

#include "base/utf.h"
#include "vorn/kv.h"

namespace data::kept {
namespace {

constexpr std::string_view kKeptPrefix = "loram.kept.";

std::mutex g_orphan_lock;
std::vector<std::string>& orphan_failures() {
  static std::vector<std::string>* list = new std::vector<std::string>();
  return *list;
}

}  // namespace

KeptShared::~KeptShared() {
  std::lock_guard<std::mutex> guard(failures_lock_);
  if (failures_.empty()) return;
  std::lock_guard<std::mutex> orphans(g_orphan_lock);
  for (auto& text : failures_) orphan_failures().push_back(std::move(text));
}

void KeptShared::written(const std::string& name, std::uint64_t, const std::optional<std::string>& failure) {
  if (!failure) return;
  std::lock_guard<std::mutex> guard(failures_lock_);
  failures_.push_back("store " + std::string(kKeptPrefix) + name + " failed: " + *failure);
}

void KeptShared::declare_kept(std::string name) {
  std::lock_guard<std::mutex> guard(names_lock_);
  kept_names_.insert(std::move(name));
}

bool KeptShared::is_kept(const std::string& name) const {
  std::lock_guard<std::mutex> guard(names_lock_);
  return kept_names_.contains(name);
}

std::vector<std::string> KeptShared::take_failures() {
  std::lock_guard<std::mutex> guard(failures_lock_);
  return std::exchange(failures_, {});
}

StoreEntries reassemble_preloads(const KeptHostStore& store, const StoreEntries& entries) {
  StoreEntries list = store.assemble ? store.assemble(entries) : StoreEntries{};
  for (const auto& entry : entries) {
    const std::string& key = entry.first;
    if (key.size() <= 10 || !key.starts_with(kKeptPrefix)) continue;
    if (!store.kept->is_kept(key.substr(kKeptPrefix.size()))) continue;
    std::erase_if(list, [&key](const auto& e) { return e.first == key; });
    list.push_back(entry);
  }
  if (list.size() > 1)
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return list;
}

KeptAnswers read_kept_answers(const KeptHostStore& store, const StoreEntries& preloads,
                              const std::vector<std::string>& keys) {
  wait_for_kept_writer();
  std::map<std::string, std::string> map;
  for (const auto& [key, value] : preloads) map[key] = value;
  std::size_t total = 0;
  for (const auto& [key, value] : map)
    if (key.starts_with(kKeptPrefix)) total += value.size();
  KeptAnswers out;
  for (const auto& key : keys) {
    if (!key.starts_with(kKeptPrefix)) continue;
    std::string name = key.substr(kKeptPrefix.size());
    if (!vorn::check_kv_access(*store.grants, "loram.kept", name)) {
      out.all_read = false;
      continue;
    }
    auto value = store.kv->read("loram.kept", name);
    if (!value) {
      out.all_read = false;
      continue;
    }
    auto it = map.find(key);
    std::size_t old = it == map.end() ? 0 : it->second.size();
    if (!*value) {
      if (it != map.end()) {
        total -= old;
        map.erase(it);
      }
      continue;
    }
    std::size_t next = total - old + (*value)->size();
    if (next >= kKeptAnswerBudget) {
      out.not_fitting.push_back(key);
      continue;
    }
    map[key] = std::move(**value);
    total = next;
  }
  out.entries.assign(map.begin(), map.end());
  return out;
}

void seed_kept_secrets(const KeptHostStore& store, const StoreEntries& entries) {
  if (!store.seed_secrets || store.seeded->exchange(true)) return;
  if (!store.secret_store) return;
  for (const auto& [key, value] : entries) {
    if (!vorn::check_secret_name(key)) continue;
    (void)vorn::keep_secret(*store.grants, *store.secret_store, key, base::sanitize_utf8(value));
  }
}

std::shared_ptr<secrets::SecretSource> secret_reader_handle(const KeptHostStore& store) {
  if (!store.leases) return nullptr;
  return std::make_shared<secrets::SecretSource>(secrets::SecretSource{store.leases, store.backend});
}

std::vector<std::string> take_write_failures(const KeptHostStore& store) {
  std::vector<std::string> out = store.kept->take_failures();
  std::lock_guard<std::mutex> guard(g_orphan_lock);
  for (auto& text : orphan_failures()) out.push_back(std::move(text));
  orphan_failures().clear();
  return out;
}

}  // namespace data::kept
