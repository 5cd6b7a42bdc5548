#include "runner/settlement/fetch_hooks.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace runner {
namespace {

std::string fault_message(const std::function<void()>& body) {
  std::string message;
  base::catch_internal_fault(body, message);
  return message;
}

TEST(FetchHooks, AFixtureHookAnswersOnceAndKeepsNoSecret) {
  FixtureFetchRequest request;
  request.url = "https://api.test/items";
  request.method = "GET";
  request.headers = {{"Authorization", "Bearer secret"}, {"Accept", "application/json"}};
  auto log = std::make_shared<FetchLog>();
  int uses = 0;
  auto hook = fixture_fetch_hook(request, FetchResponse{200, {}, "[]"}, log, [&] { ++uses; });
  auto answer = hook();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, "[]");
  EXPECT_EQ(uses, 1);
  auto entries = log->entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].capture->headers.at("authorization"), std::nullopt);
  EXPECT_EQ(log.use_count(), 1);  // the hook let go of the shared log
  EXPECT_NE(fault_message([&] { (void)hook(); }).find("runs once"), std::string::npos);
}

TEST(FetchHooks, AFaultHookChecksOneGet) {
  FaultRule fail;
  fail.prefix = "https://down.test/";
  auto table = empty_fault_table();
  table.rules->rules = {fail};
  auto failures = std::make_shared<FaultLog>();
  auto hook = fault_get_hook(table, failures);
  EXPECT_EQ(hook("https://down.test/a"), "fetch failed (driver fault): https://down.test/a");
  EXPECT_EQ(failures->lines().size(), 1u);
  EXPECT_NE(fault_message([&] { (void)hook("https://down.test/a"); }).find("runs once"), std::string::npos);
  auto quiet = fault_get_hook(table, failures);
  EXPECT_EQ(quiet("https://up.test/a"), std::nullopt);
}

}  // namespace
}  // namespace runner
