#include "host/apple/calls/host_calls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "data/kept/launch_preloads.h"
#include "vorn/tests/temp_dir.h"

namespace host::apple {
namespace {

// The call protocol as the front end follows it.
std::string documents_call(RuntimeId id, const std::string& argument) {
  std::uint8_t* input = loram_input(id, argument.size());
  if (input) std::memcpy(input, argument.data(), argument.size());
  std::uint32_t length = loram_documents_call(id, input ? argument.size() : 0);
  return std::string(reinterpret_cast<const char*>(loram_reply(id)), length);
}

std::string unknown_document_reply(RuntimeId id) {
  return "{\"error\":\"runtime " + std::to_string(id) + ": no such runtime (destroyed, or never created)\"}";
}

TEST(Registry, IdentifiersAreUniqueAcrossThreadsAndRuntimesStayOnTheirThread) {
  RuntimeId first = loram_create();
  RuntimeId second = loram_create();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(second, first + 1);
  RuntimeId other = 0;
  std::string seen_there;
  std::thread([&] {
    other = loram_create();
    // A runtime of another thread is unknown here.
    seen_there = documents_call(first, "{}");
    loram_destroy(other);
  }).join();
  EXPECT_NE(other, first);
  EXPECT_NE(other, second);
  EXPECT_EQ(seen_there, unknown_document_reply(first));
  EXPECT_EQ(documents_call(other, "{}"), unknown_document_reply(other));
  loram_destroy(first);
  loram_destroy(second);
  EXPECT_EQ(documents_call(first, "{}"), unknown_document_reply(first));
}

TEST(Registry, RefusalsAndTheReplyBuffer) {
  // On a thread that created nothing, identifier 7 is unknown: 68 bytes.
  std::string refused;
  std::thread([&] {
    std::uint32_t length = loram_documents_call(7, 0);
    refused.assign(reinterpret_cast<const char*>(loram_reply(7)), length);
    EXPECT_EQ(loram_input(7, 4), nullptr);
    // The batch form of the same refusal, left by the input request.
    EXPECT_STREQ(reinterpret_cast<const char*>(loram_reply(7)),
                 R"j({"ops":[],"busy":false,"timers":false,"motion":false,"error":"runtime 7: no such runtime (destroyed, or never created)"})j");
  }).join();
  EXPECT_EQ(refused.size(), 68u);
  EXPECT_EQ(refused, unknown_document_reply(7));

  RuntimeId id = loram_create();
  std::uint8_t* empty = loram_input(id, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_NE(loram_reply(id), nullptr);
  EXPECT_EQ(documents_call(id, R"({"op":"keptDocuments"})"), R"({"error":"not booted"})");
  loram_destroy(id);
}

// A booted runtime whose app keeps documents under a temporary root.
struct DocumentsHostCall : ::testing::Test {
  vorn::testing::TempDir root;
  RuntimeId id = 0;
  std::shared_ptr<BootedApp> app = std::make_shared<BootedApp>();
  int drains = 0;
  static inline int serial = 0;

  void SetUp() override {
    ++serial;
    auto& documents = app->documents;
    documents.app = "host.calls.test." + std::to_string(::getpid()) + "." + std::to_string(serial);
    documents.grants_text = "fs.read doc:/\ndoc.keep";
    documents.data_directory = root / "app/data";
    documents.granted = [](std::string_view cap, std::string_view prefix) { return cap == "fs.read" && prefix == "doc:/"; };
    app->drain_log_lines = [this] { ++drains; };
    std::ofstream(root / "notes.txt") << "notes";
    id = loram_create();
    ASSERT_TRUE(attach_booted_app(id, app));
  }
  void TearDown() override { loram_destroy(id); }
  std::string owner() const { return std::to_string(900000000 + ::getpid() * 100 + serial); }
};

TEST_F(DocumentsHostCall, RunsTheOperationNamedByOp) {
  std::string opened = documents_call(id, R"({"op":"openDocument","owner":)" + owner() + R"(,"path":")" + root / "notes.txt" + "\"}");
  EXPECT_TRUE(opened.starts_with(R"({"path":"doc:/)")) << opened;
  EXPECT_EQ(drains, 1);
  EXPECT_EQ(documents_call(id, R"({"op":"keptDocuments","owner":)" + owner() + "}"), R"({"keep":true,"restore":[]})");
  struct Case {
    std::string argument;
    std::string reply;
  };
  const Case cases[] = {
      {R"({"op":"eraseDisk"})", R"({"error":"not a documents operation"})"},
      {R"({"owner":1})", R"({"error":"not a documents operation"})"},
      {R"({"op":7})", R"({"error":"not a documents operation"})"},
      {"not json", R"({"error":"not a documents operation"})"},
      // The argument is read as UTF-8 text: an invalid byte becomes U+FFFD,
      // the path is not a native one and comes back unchanged.
      {"{\"op\":\"openDocument\",\"path\":\"a\xff\"}", "{\"path\":\"a\xEF\xBF\xBD\"}"},
  };
  for (const auto& c : cases) EXPECT_EQ(documents_call(id, c.argument), c.reply) << c.argument;
}

TEST_F(DocumentsHostCall, ReadsNoMoreThanTheInputHolds) {
  std::string argument = R"({"op":"keptRecents","owner":)" + owner() + "}";
  std::uint8_t* input = loram_input(id, argument.size());
  ASSERT_NE(input, nullptr);
  std::memcpy(input, argument.data(), argument.size());
  std::uint32_t length = loram_documents_call(id, argument.size() + 1000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(loram_reply(id)), length), "{}");
  // A shorter count cuts the argument: the object no longer parses, yet "op" is read.
  length = loram_documents_call(id, argument.size() - 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(loram_reply(id)), length), "{}");
}

TEST_F(DocumentsHostCall, ACallFromInsideTheCallIsBusyAndDestroyWaitsForTheCall) {
  std::string inner;
  std::string inner_reply_buffer;
  app->drain_log_lines = [&] {
    inner = documents_call(id, R"({"op":"keptDocuments"})");
    inner_reply_buffer = reinterpret_cast<const char*>(loram_reply(id));
    loram_destroy(id);  // the running call keeps its runtime
  };
  std::string argument = R"({"op":"nothing"})";
  std::memcpy(loram_input(id, argument.size()), argument.data(), argument.size());
  std::uint32_t outer = loram_documents_call(id, argument.size());
  EXPECT_EQ(inner, "{\"error\":\"runtime " + std::to_string(id) + ": busy: a call is already in progress on this runtime\"}");
  EXPECT_EQ(inner_reply_buffer, inner);
  EXPECT_EQ(outer, std::string_view(R"({"error":"not a documents operation"})").size());
  EXPECT_EQ(documents_call(id, "{}"), unknown_document_reply(id));
  EXPECT_FALSE(attach_booted_app(id, app));
}

std::string text_call(std::uint32_t (*entry)(std::uint32_t, std::uint64_t), RuntimeId id) {
  std::uint32_t length = entry(id, 0);
  return std::string(reinterpret_cast<const char*>(loram_reply(id)), length);
}

TEST(PickerStateCall, AnswersForTheBootedAppOnly) {
  vorn::testing::TempDir home;
  RuntimeId id = loram_create();
  EXPECT_EQ(text_call(loram_picker_state, id), R"({"error":"not booted"})");
  auto app = std::make_shared<BootedApp>();
  int drains = 0;
  app->drain_log_lines = [&] { ++drains; };
  app->storage_identity = "notes";
  app->start = vorn::StartKind::Normal;
  std::map<std::string, std::string> env{{"HOME", home.path()}, {"LORAM_AGENT", ""}};
  app->env = [env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  ASSERT_TRUE(attach_booted_app(id, app));
  std::string reply = text_call(loram_picker_state, id);
  // A normal start: the agent switch is not read, the store is the real one.
  EXPECT_TRUE(reply.starts_with(R"({"storage":{"available":true,"store":"real"},"roots":{"data":")")) << reply;
  EXPECT_EQ(drains, 1);
  app->storage_identity = "";
  EXPECT_TRUE(text_call(loram_picker_state, id).starts_with(R"({"storage":{"available":false,"code":"unavailable")"));
  loram_destroy(id);
  EXPECT_EQ(text_call(loram_picker_state, id), unknown_document_reply(id));
}

TEST(LaunchItemCalls, StampsAndNamesOfTheRecordedPreloads) {
  auto record = data::kept::launch_preloads();
  std::uint64_t before = loram_launch_count();
  std::size_t index = record->add_item("feed-of-the-day", 1);
  EXPECT_EQ(loram_launch_count(), before + 1);

  std::uint8_t stamps[32];
  std::memset(stamps, 0xAA, sizeof stamps);
  loram_launch_item(stamps, static_cast<std::uint32_t>(index));
  EXPECT_EQ(std::count(stamps, stamps + 32, 0), 32);  // nothing handed, completed or committed yet
  std::memset(stamps, 0xAA, sizeof stamps);
  loram_launch_item(stamps, static_cast<std::uint32_t>(index + 1));  // past the end
  EXPECT_EQ(std::count(stamps, stamps + 32, 0), 32);

  EXPECT_EQ(loram_launch_copy(static_cast<std::uint32_t>(index), nullptr, 100), 15u);
  char name[4] = {'-', '-', '-', '-'};
  EXPECT_EQ(loram_launch_copy(static_cast<std::uint32_t>(index), reinterpret_cast<std::uint8_t*>(name), 3), 15u);
  EXPECT_EQ(std::string(name, 4), "fee-");
  EXPECT_EQ(loram_launch_copy(static_cast<std::uint32_t>(index + 1), reinterpret_cast<std::uint8_t*>(name), 3), 0u);
}

}  // namespace
}  // namespace host::apple
