// The data object: tickets before the store exists, the start task, the
// three methods, and where the data directory is.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "orvanel/data/store/data_object.h"
#include "orvanel/data/testing/temp_dir.h"

namespace orvanel::store {
namespace {

namespace fs = std::filesystem;

// Sets (or unsets) an environment variable for one scope.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvScope() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, Resolution) {
  EnvScope agent("LORAM_AGENT", nullptr);
  {
    EnvScope dir("ORVANEL_DATA_DIR", "   ");
    EnvScope home("HOME", "/home/ana");
    EXPECT_EQ(resolve_data_dir(std::nullopt), fs::path("/home/ana/Library/Application Support/Orvanel"));
  }
  {
    EnvScope dir("ORVANEL_DATA_DIR", "  /data/orvanel  ");
    EXPECT_EQ(resolve_data_dir(std::nullopt), fs::path("/data/orvanel"));
  }
  {
    EnvScope dir("ORVANEL_DATA_DIR", nullptr);
    EnvScope home("HOME", nullptr);
    EXPECT_EQ(resolve_data_dir(std::nullopt), fs::path("/tmp/Library/Application Support/Orvanel"));
  }
  {
    EnvScope dir("ORVANEL_DATA_DIR", nullptr);
    EnvScope on("LORAM_AGENT", "");
    EXPECT_EQ(resolve_data_dir(std::nullopt), std::nullopt);
    EXPECT_EQ(resolve_data_dir(fs::path("/host")), fs::path("/host/Orvanel"));
  }
}

TEST(DataObject, TicketsAndStartTask) {
  testing::TempDir tmp;
  const fs::path dir = tmp.path() / "a" / "Orvanel";
  EnvScope agent("LORAM_AGENT", nullptr);
  EnvScope data("ORVANEL_DATA_DIR", dir.c_str());
  OrvanelData data_object;

  EXPECT_EQ(data_object.call("dispatchAction", {std::string("noop")}).text, "store not initialized");
  CallReply none = data_object.request("", {});
  EXPECT_EQ(none.kind, CallReply::Kind::NoSuchMethod);
  EXPECT_EQ(none.text, "");
  CallReply first = data_object.request("loadSnapshot", {});
  CallReply second = data_object.request("loadSnapshot", {});
  ASSERT_EQ(first.kind, CallReply::Kind::Deferred);
  EXPECT_EQ(first.ticket, 1u);
  EXPECT_EQ(second.ticket, 2u);

  auto task = data_object.take_start_task(1);
  ASSERT_TRUE(task);
  EXPECT_FALSE(data_object.take_start_task(1));
  (*task)();
  // The data directory and its missing parents are private to the user.
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(dir.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second start task changes nothing.
  (*data_object.take_start_task(2))();

  int changes = 0;
  data_object.add_change_listener([&] { ++changes; });
  CallReply made = data_object.call("dispatchAction", {std::string("create_folder"), std::string(" Work ")});
  ASSERT_EQ(made.kind, CallReply::Kind::Value);
  EXPECT_EQ(std::get<ActionReply>(made.value), ActionReply::ok("Work"));
  EXPECT_EQ(changes, 1);
  CallReply unknown = data_object.call("dispatchAction", {std::string("fly")});
  EXPECT_EQ(std::get<ActionReply>(unknown.value).error, "Unknown action 'fly'.");

  CallReply snap = data_object.request("loadSnapshot", {1.0e12});
  ASSERT_EQ(snap.kind, CallReply::Kind::Value);
  const AppSnapshot& a = std::get<AppSnapshot>(snap.value);
  ASSERT_EQ(a.folders.size(), 1u);
  EXPECT_EQ(a.folders[0].name, "Work");
  EXPECT_TRUE(fs::exists(dir / "Meetings" / "folders.json"));

  CallReply detail = data_object.call("loadMeetingDetail", {std::string("nothing")});
  EXPECT_FALSE(std::get<MeetingDetailView>(detail.value).found);
  EXPECT_EQ(data_object.call("saveEverything", {}).kind, CallReply::Kind::NoSuchMethod);
}

TEST(DataObject, AutomationWithoutHostDirectoryWritesNothing) {
  EnvScope agent("LORAM_AGENT", "1");
  EnvScope data("ORVANEL_DATA_DIR", nullptr);
  OrvanelData data_object;
  (*data_object.take_start_task(data_object.request("loadSnapshot", {}).ticket))();
  bool in_memory = false;
  data_object.with_store([&](OrvanelStore& s) { in_memory = !s.data_dir.has_value(); });
  EXPECT_TRUE(in_memory);
  CallReply r = data_object.call("dispatchAction", {std::string("record_start"), std::string("note")});
  EXPECT_TRUE(std::get<ActionReply>(r.value).success);
}

}  // namespace
}  // namespace orvanel::store
