#include "data/kept/kept_entries.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "grants/grant_table.h"

namespace data::kept {
namespace {

class RecordingStore final : public vorn::KvStore {
 public:
  mutable std::mutex mutex;
  mutable std::vector<std::string> log;
  vorn::SysResult<std::optional<std::string>> read(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  vorn::SysResult<void> write(std::string_view scope, std::string_view key, std::string_view value) const override {
    std::lock_guard g(mutex);
    log.push_back(std::string(scope) + "/" + std::string(key) + "=" + std::string(value));
    return {};
  }
  vorn::SysResult<void> remove(std::string_view scope, std::string_view key) const override {
    std::lock_guard g(mutex);
    log.push_back(std::string(scope) + "/" + std::string(key) + " removed");
    return {};
  }
  vorn::SysResult<std::vector<std::string>> list(std::string_view) const override {
    return std::vector<std::string>{};
  }
};

class VersionLedger : public KeptLedger {
 public:
  void written(const std::string& name, std::uint64_t version, const std::optional<std::string>&) override {
    std::lock_guard g(mutex);
    versions.push_back(name + "#" + std::to_string(version));
  }
  std::mutex mutex;
  std::vector<std::string> versions;
};

TEST(KeptEntries, QueuesEveryKeptEntryInKeyOrder) {
  auto store = std::make_shared<RecordingStore>();
  auto ledger = std::make_shared<VersionLedger>();
  KeptWriteHandles handles{901, store,
                           std::make_shared<const grants::GrantTable>(*grants::parse_grants("storage.kv loram.kept")),
                           ledger};
  KeptEntries entries;
  entries.persist(handles);  // nothing kept, nothing queued
  for (const char* key : {"b", "a", "c", "d"}) entries.mark_kept(key);
  entries.set("c", std::string("3"), 7);
  entries.set("a", std::string("1"), 5);
  entries.set("b", std::nullopt, 6);
  entries.set("not-kept", std::string("x"), 1);
  entries.persist(handles);
  wait_for_kept_writer();
  EXPECT_EQ(store->log, (std::vector<std::string>{"loram.kept/a=1", "loram.kept/b removed", "loram.kept/c=3"}));
  EXPECT_EQ(ledger->versions, (std::vector<std::string>{"a#5", "b#6", "c#7"}));
  // Nothing is removed: a second call queues the writes again.
  entries.persist(handles);
  wait_for_kept_writer();
  EXPECT_EQ(store->log.size(), 6u);
  ASSERT_TRUE(entries.entry("a"));
  EXPECT_EQ(entries.entry("a")->version, 5u);
}

}  // namespace
}  // namespace data::kept
