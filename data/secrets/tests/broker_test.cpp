#include "data/secrets/broker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

#include "vorn/tests/temp_dir.h"

namespace data::secrets {
namespace {

class MapBackend : public SecretBackend {
 public:
  std::variant<std::optional<std::string>, std::string> read(std::string_view name) override {
    std::lock_guard g(mutex);
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  std::optional<std::string> write(std::string_view name, const std::optional<std::string>& value) override {
    std::lock_guard g(mutex);
    if (fail_writes) return "the backend refused";
    if (value)
      values[std::string(name)] = *value;
    else
      values.erase(std::string(name));
    return std::nullopt;
  }
  std::mutex mutex;
  std::map<std::string, std::string> values;
  bool fail_writes = false;
};

class Waiter : public ReplyNotifier {
 public:
  void notify() override {
    std::lock_guard g(mutex);
    ++count;
    cv.notify_all();
  }
  // Waits for the reply's outcome (notified, then taken).
  SecretOutcome wait(PendingSecretReply& reply) {
    for (int i = 0; i < 500; ++i) {
      if (auto o = reply.take()) return *o;
      std::unique_lock lock(mutex);
      cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    return std::string("(no outcome)");
  }
  std::mutex mutex;
  std::condition_variable cv;
  int count = 0;
};

std::shared_ptr<SecretTransaction> transaction(const SecretOutcome& o) {
  if (auto* t = std::get_if<std::shared_ptr<SecretTransaction>>(&o)) return *t;
  ADD_FAILURE() << std::get<std::string>(o);
  return nullptr;
}

std::optional<std::string> value_of(SecretTransaction& t) {
  auto v = t.get();
  return std::holds_alternative<std::optional<std::string>>(v) ? std::get<std::optional<std::string>>(v)
                                                               : std::optional<std::string>("(error)");
}

class Broker : public ::testing::TestWithParam<bool> {
 protected:
  vorn::testing::TempDir dir;
  SecretSource source;
  std::shared_ptr<MapBackend> backend = std::make_shared<MapBackend>();
  void SetUp() override {
    source.leases = GetParam() ? LeaseStore::in_memory() : LeaseStore::in_directory(dir / "leases");
    source.backend = backend;
  }
};

TEST_P(Broker, CommittedAndAbandonedWrites) {
  auto w = std::make_shared<Waiter>();
  {
    auto reply = begin_secret_transaction(source, "token", w);
    auto t = transaction(w->wait(reply));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->epoch(), 1u);
    EXPECT_EQ(value_of(*t), std::nullopt);
    EXPECT_EQ(t->put(std::string("v1")), std::nullopt);
    EXPECT_EQ(t->commit(), std::nullopt);
    EXPECT_EQ(t->commit(), "secret transaction already finished");
  }
  {
    auto reply = begin_secret_transaction(source, "token", w);
    auto t = transaction(w->wait(reply));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->epoch(), 2u);
    EXPECT_EQ(value_of(*t), "v1");
    EXPECT_EQ(t->put(std::string("v2")), std::nullopt);  // never committed
  }
  auto reply = begin_secret_transaction(source, "token", w);
  auto t = transaction(w->wait(reply));
  ASSERT_TRUE(t);
  EXPECT_EQ(value_of(*t), std::nullopt);  // rolled back when this one began
  EXPECT_EQ(t->epoch(), 3u);
}

TEST_P(Broker, BusyNamesWaitTheirTurn) {
  auto w = std::make_shared<Waiter>();
  auto first_reply = begin_secret_transaction(source, "s", w);
  auto first = transaction(w->wait(first_reply));
  ASSERT_TRUE(first);
  auto second_reply = begin_secret_transaction(source, "s", w);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(second_reply.take());  // still busy
  first.reset();
  auto second = transaction(w->wait(second_reply));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->epoch(), 2u);
}

TEST_P(Broker, FailuresStick) {
  auto w = std::make_shared<Waiter>();
  auto reply = begin_secret_transaction(source, "f", w);
  auto t = transaction(w->wait(reply));
  ASSERT_TRUE(t);
  backend->fail_writes = true;
  EXPECT_EQ(t->put(std::string("x")), "the backend refused");
  EXPECT_EQ(t->commit(), "secret transaction failed");
  EXPECT_EQ(std::get<std::string>(t->get()), "secret transaction failed");
  backend->fail_writes = false;
}

INSTANTIATE_TEST_SUITE_P(DirectoryAndMemory, Broker, ::testing::Values(false, true));

TEST(BrokerLimits, AtMost256Outstanding) {
  SecretSource source{LeaseStore::in_memory(), std::make_shared<MapBackend>()};
  auto w = std::make_shared<Waiter>();
  std::vector<std::shared_ptr<SecretTransaction>> held;
  for (int i = 0; i < 256; ++i) {
    auto reply = begin_secret_transaction(source, "n" + std::to_string(i), w);
    held.push_back(transaction(w->wait(reply)));
  }
  int before = w->count;
  auto refused = begin_secret_transaction(source, "one-more", w);
  EXPECT_EQ(w->count, before + 1);  // notified before returning
  auto outcome = refused.take();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<std::string>(*outcome), "too many shared secret transactions");
  held.pop_back();
  auto accepted = begin_secret_transaction(source, "one-more", w);
  EXPECT_TRUE(transaction(w->wait(accepted)));
}

}  // namespace
}  // namespace data::secrets
