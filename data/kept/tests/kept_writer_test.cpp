#include "data/kept/kept_writer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace data::kept {
namespace {

// A store whose writes wait until the test lets them go, and which records them.
class GatedStore final : public vorn::KvStore {
 public:
  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  mutable bool open = false;
  mutable std::vector<std::string> log;
  void release() {
    std::lock_guard g(mutex);
    open = true;
    cv.notify_all();
  }
  vorn::SysResult<std::optional<std::string>> read(std::string_view, std::string_view) const override { return std::nullopt; }
  vorn::SysResult<void> write(std::string_view, std::string_view key, std::string_view value) const override {
    std::unique_lock g(mutex);
    cv.wait(g, [&] { return open; });
    log.push_back(std::string(key) + "=" + std::string(value));
    return {};
  }
  vorn::SysResult<void> remove(std::string_view, std::string_view key) const override {
    std::unique_lock g(mutex);
    cv.wait(g, [&] { return open; });
    log.push_back(std::string(key) + " removed");
    return {};
  }
  vorn::SysResult<std::vector<std::string>> list(std::string_view) const override { return std::vector<std::string>{}; }
};

class Ledger : public KeptLedger {
 public:
  void written(const std::string& name, std::uint64_t generation, const std::optional<std::string>& failure) override {
    std::lock_guard g(mutex);
    outcomes.push_back(name + "#" + std::to_string(generation) + (failure ? " " + *failure : ""));
  }
  std::mutex mutex;
  std::vector<std::string> outcomes;
};

TEST(KeptWriter, CoalescesWaitingWritesAndKeepsOrder) {
  auto store = std::make_shared<GatedStore>();
  auto ledger = std::make_shared<Ledger>();
  auto table = std::make_shared<const grants::GrantTable>(*grants::parse_grants("storage.kv loram.kept"));
  auto write = [&](std::string name, std::optional<std::string> bytes, std::uint64_t gen) {
    enqueue_kept_write(KeptKey{1, std::move(name)}, KeptWrite{std::move(bytes), store, table, ledger, gen});
  };
  write("blocker", "0", 0);  // taken by the writer at once; it waits at the gate
  while (kept_writes_waiting() != 0) std::this_thread::yield();
  write("n1", "a", 1);
  write("n2", "b", 2);
  write("n1", "c", 3);   // replaces the waiting n1 and moves behind n2
  write("gone", "x", 4);
  write("gone", std::nullopt, 5);  // a removal replaces the waiting write
  enqueue_kept_write(KeptKey{2, "n1"}, KeptWrite{std::string("other ledger"), store, table, ledger, 6});
  EXPECT_EQ(kept_writes_waiting(), 4u);
  EXPECT_FALSE(wait_for_kept_writer_at_exit(std::chrono::milliseconds(50)));  // the wait has a limit
  store->release();
  wait_for_kept_writer();
  EXPECT_EQ(store->log, (std::vector<std::string>{"blocker=0", "n2=b", "n1=c", "gone removed", "n1=other ledger"}));
  EXPECT_TRUE(wait_for_kept_writer_at_exit(std::chrono::milliseconds(50)));
}

TEST(KeptWriter, TheGrantIsCheckedBeforeEachWrite) {
  auto store = std::make_shared<GatedStore>();
  store->release();
  auto ledger = std::make_shared<Ledger>();
  auto none = std::make_shared<const grants::GrantTable>();
  enqueue_kept_write(KeptKey{3, "x"}, KeptWrite{std::string("v"), store, none, ledger, 9});
  wait_for_kept_writer();
  ASSERT_EQ(ledger->outcomes.size(), 1u);
  EXPECT_EQ(ledger->outcomes[0], "x#9 denied: storage.kv");
  EXPECT_TRUE(store->log.empty());
}

}  // namespace
}  // namespace data::kept
