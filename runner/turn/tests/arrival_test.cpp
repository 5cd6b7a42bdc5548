#include "runner/turn/arrival.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

struct Host : ArrivalHost {
  std::vector<PendingMemberCall> calls;
  std::vector<std::string> log;
  int wakes = 0;
  std::vector<PendingMemberCall> pending_calls() override { return calls; }
  void answer_module_call(std::uint64_t ticket, std::string_view answer) override {
    log.push_back(fmt::format("answer {} {}", ticket, answer));
    std::erase_if(calls, [&](const PendingMemberCall& c) { return c.ticket == ticket; });
  }
  void tag_arrived(std::string_view module, const std::map<std::string, std::string>&, std::string_view tag) override {
    log.push_back(fmt::format("tag {} {}", module, tag));
  }
  void wake() override { ++wakes; }
};

struct Arrival : ::testing::Test {
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  Host host;
  ModuleState state;
  // The record's held device requests.
  std::vector<HeldDeviceRequest>& held = rt->runner->shares.device_requests;
  std::vector<ModuleEntry> modules{
      {"nfc", "reader", std::map<std::string, std::string>{{"write", "write"}, {"scan", "scan"}, {"status", "reader"},
                                                           {"field", "current"}},
       {}},
      {"nfc", "other", std::map<std::string, std::string>{{"scan", "ignored"}}, {}},  // the first one counts
      {"plain", "", std::nullopt, {}},
  };
  void SetUp() override {
    host.calls = {{"nfc", "write", "{}", 1, 101}, {"nfc", "scan", "{}", 2, 102}, {"nfc", "read", "{}", 3, 103}};
    held.push_back({"nfc-write", "", "{}", {}, false, 0, 101, false, false});
    held.push_back({"nfc-scan", "", "{}", {}, false, 0, 102, false, false});
  }
  void TearDown() override { drop_runtime(std::move(rt)); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < rt->runner->logs.timed.size(); ++i) out.push_back(rt->runner->logs.timed.line(i));
    return out;
  }
};

TEST_F(Arrival, UnderASystemReaderSheetScansAreInterrupted) {
  modules[0].seam_facts["readerUI"] = "system";
  module_foreground_changed(*rt, modules, state, host, true);
  EXPECT_EQ(host.log, (std::vector<std::string>{R"(answer 1 {"error":"AbortError","message":"background"})",
                                                R"(answer 2 {"reason":"interrupted","message":"background"})"}));
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(lines(), (std::vector<std::string>{"t=0 nfc.write: aborted, the app left the foreground",
                                               "t=0 device nfc-write 101 retired",
                                               "t=0 nfc.scan: interrupted, the app left the foreground",
                                               "t=0 device nfc-scan 102 retired"}));
  EXPECT_EQ(host.wakes, 1);
}

TEST_F(Arrival, OtherwiseScansAreSuspendedAndResumedWithTheTag) {
  state.entries["nfc.current"] = R"("04:A2")";
  module_foreground_changed(*rt, modules, state, host, false);  // nothing suspended: nothing happens
  EXPECT_EQ(host.wakes, 0);
  module_foreground_changed(*rt, modules, state, host, true);
  EXPECT_EQ(state.suspended_scans, std::set<std::uint64_t>{2});
  EXPECT_EQ(held.size(), 1u);  // the scan's request stays held
  EXPECT_EQ(lines().back(), "t=0 nfc.scan: suspended");
  host.log.clear();
  module_foreground_changed(*rt, modules, state, host, false);
  EXPECT_TRUE(state.suspended_scans.empty());
  EXPECT_EQ(lines().back(), "t=0 nfc: scans resumed");
  EXPECT_EQ(host.log, std::vector<std::string>{"tag nfc 04:A2"});
  EXPECT_EQ(host.wakes, 2);
}

TEST_F(Arrival, HandleLists) {
  auto handles = arrival_handles(modules);
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_TRUE(handle_list(state, handles[0]).empty());
  state.entries["nfc.tags"] = R"([ "a", {"b":[1,2]} ,3])";
  EXPECT_EQ(handle_list(state, handles[0]), (std::vector<std::string>{R"("a")", R"({"b":[1,2]})", "3"}));
  state.entries["nfc.tags"] = R"({"a":1})";
  EXPECT_TRUE(handle_list(state, handles[0]).empty());
}

}  // namespace
}  // namespace runner
