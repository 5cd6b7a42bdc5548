#include "host/apple/calls/host_calls.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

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

}  // namespace
}  // namespace host::apple
