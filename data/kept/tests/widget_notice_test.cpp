#include "data/kept/widget_notice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "data/kept/kept_writer.h"

namespace data::kept {
namespace {

namespace fs = std::filesystem;

class Container {
 public:
  Container() {
    std::string pattern = (fs::temp_directory_path() / "widget-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Container() { fs::remove_all(path); }
  std::string read(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path + "/" + name, std::ios::binary) << text;
  }
  std::string path;
};

struct Posted {
  std::mutex lock;
  std::vector<std::string> names;
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> g(lock);
    return std::exchange(names, {});
  }
};

Posted& install_poster() {
  static Posted posted;
  set_widget_notice_poster([](const std::string& name) {
    std::lock_guard<std::mutex> g(posted.lock);
    posted.names.push_back(name);
  });
  (void)posted.take();
  return posted;
}

TEST(WidgetNotice, NextGeneration) {
  EXPECT_EQ(next_widget_generation(std::nullopt), 1u);
  EXPECT_EQ(next_widget_generation("41"), 42u);
  EXPECT_EQ(next_widget_generation("41\n"), 1u);
  EXPECT_EQ(next_widget_generation(" 41"), 1u);
  EXPECT_EQ(next_widget_generation("+7"), 8u);
  EXPECT_EQ(next_widget_generation("++7"), 1u);
  EXPECT_EQ(next_widget_generation("+"), 1u);
  EXPECT_EQ(next_widget_generation("-"), 1u);
  EXPECT_EQ(next_widget_generation("-3"), 1u);
  EXPECT_EQ(next_widget_generation(""), 1u);
  EXPECT_EQ(next_widget_generation("007"), 8u);
  EXPECT_EQ(next_widget_generation("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(next_widget_generation("18446744073709551614"), 18446744073709551615u);
  EXPECT_EQ(next_widget_generation("18446744073709551616"), 1u);
  EXPECT_EQ(next_widget_generation("99999999999999999999999"), 1u);
}

TEST(WidgetNotice, BumpsTheCounterAndPosts) {
  Posted& posted = install_poster();
  Container c;
  EXPECT_TRUE(bump_widget_store_generation(c.path, "com.example.notes"));
  EXPECT_EQ(c.read("widget-store-generation"), "1");
  c.write("widget-store-generation", "41");
  EXPECT_TRUE(bump_widget_store_generation(c.path, "com.example.notes"));
  EXPECT_EQ(c.read("widget-store-generation"), "42");
  c.write("widget-store-generation", "18446744073709551615");
  EXPECT_TRUE(bump_widget_store_generation(c.path, "com.example.notes"));
  EXPECT_EQ(c.read("widget-store-generation"), "18446744073709551615");
  EXPECT_EQ(posted.take(), (std::vector<std::string>(3, "com.example.notes.widget-store")));
  // A name with a NUL byte is not posted, but the counter still moves.
  EXPECT_TRUE(bump_widget_store_generation(c.path, std::string("a\0b", 3)));
  EXPECT_TRUE(posted.take().empty());
  EXPECT_FALSE(fs::exists(c.path + "/.widget-store-" + std::to_string(::getpid())));
}

TEST(WidgetNotice, AFolderThatCannotBeWrittenGivesUpAfterThreeTries) {
  Posted& posted = install_poster();
  Container c;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(bump_widget_store_generation(c.path + "/missing", "app"));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_TRUE(posted.take().empty());
}

TEST(WidgetNotice, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
  install_poster();
  Container c;
  Container outside;
  outside.write("victim", "keep");
  std::string temporary = c.path + "/.widget-store-" + std::to_string(::getpid());
  ASSERT_EQ(::symlink((outside.path + "/victim").c_str(), temporary.c_str()), 0);
  ASSERT_EQ(::symlink((outside.path + "/victim").c_str(), (c.path + "/widget-store-generation").c_str()), 0);
  EXPECT_TRUE(bump_widget_store_generation(c.path, "app"));
  EXPECT_EQ(outside.read("victim"), "keep");
  // The counter behind a link is not read either: it starts again.
  EXPECT_EQ(c.read("widget-store-generation"), "1");
  EXPECT_FALSE(fs::is_symlink(c.path + "/widget-store-generation"));
}

TEST(WidgetNotice, QueuedRequestsRunInOrderOnTheNoticeThread) {
  Posted& posted = install_poster();
  Container c;
  post_widget_notice(c.path, "first");
  post_widget_notice(c.path, "second");
  wait_for_widget_notices();
  EXPECT_EQ(c.read("widget-store-generation"), "2");
  EXPECT_EQ(posted.take(), (std::vector<std::string>{"first.widget-store", "second.widget-store"}));
}

// A store that holds each write until the test lets it go.
class HeldStore final : public vorn::KvStore {
 public:
  mutable std::mutex mutex;
  mutable std::condition_variable cv;
  mutable bool open = false;
  void release() {
    std::lock_guard g(mutex);
    open = true;
    cv.notify_all();
  }
  vorn::SysResult<std::optional<std::string>> read(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  vorn::SysResult<void> write(std::string_view, std::string_view, std::string_view) const override {
    std::unique_lock g(mutex);
    cv.wait(g, [&] { return open; });
    return {};
  }
  vorn::SysResult<void> remove(std::string_view, std::string_view) const override { return {}; }
  vorn::SysResult<std::vector<std::string>> list(std::string_view) const override {
    return std::vector<std::string>{};
  }
};

class QuietLedger : public KeptLedger {
 public:
  void written(const std::string&, std::uint64_t, const std::optional<std::string>&) override {}
};

TEST(WidgetNotice, WaitsForKeptAnswersSubmittedBefore) {
  install_poster();
  Container c;
  auto store = std::make_shared<HeldStore>();
  auto table = std::make_shared<const grants::GrantTable>(*grants::parse_grants("storage.kv loram.kept"));
  enqueue_kept_write(KeptKey{77, "held"},
                     KeptWrite{std::string("v"), store, table, std::make_shared<QuietLedger>(), 1});
  post_widget_notice(c.path, "app");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(c.path + "/widget-store-generation"));
  store->release();
  wait_for_widget_notices();
  EXPECT_EQ(c.read("widget-store-generation"), "1");
}

}  // namespace
}  // namespace data::kept
