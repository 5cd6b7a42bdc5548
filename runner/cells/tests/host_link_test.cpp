#include "runner/cells/host_link.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

ExtensionHandler handler(std::string answer) {
  return std::make_shared<const std::function<std::string(std::string_view)>>(
      [answer](std::string_view) { return answer; });
}

TEST(HostLink, HandlerLookupsInBothOrders) {
  HostLink link;
  auto base = handler("base");
  link.set_base_sink(base);
  EXPECT_EQ(link.shared_cell_current(), base);
  EXPECT_EQ(link.shared_cell_current_base_first(), base);
  auto scoped = handler("scoped");
  auto override_handler = handler("override");
  link.set_scoped_sink(scoped, override_handler);
  EXPECT_EQ(link.shared_cell_current(), override_handler);
  EXPECT_EQ(link.shared_cell_current_base_first(), base);
  link.set_base_sink(nullptr);
  EXPECT_EQ(link.shared_cell_current_base_first(), override_handler);
}

TEST(HostLink, WakeRunsOutsideTheLockAndMayReenter) {
  HostLink link;
  link.shared_cell_wake("nobody");  // no callback: nothing happens
  std::string got;
  link.set_waker(std::make_shared<const std::function<void(std::string_view)>>([&](std::string_view hint) {
    got = std::string(hint);
    link.set_waker(nullptr);  // re-entering the cell does not deadlock
  }));
  link.shared_cell_wake(kDocWatchHint);
  EXPECT_EQ(got, "doc-watch:doc:/");
}

TEST(HostLink, BusyStopwatchCountsFromTheFirstStart) {
  HostLink link;
  auto t0 = HostLink::Clock::time_point{} + std::chrono::seconds(100);
  link.busy_mark(true, t0);
  link.busy_mark(true, t0 + std::chrono::seconds(1));
  EXPECT_EQ(link.busy_elapsed(t0 + std::chrono::milliseconds(1500)), (BusyTime{1, 500'000'000}));
  link.busy_mark(false, t0 + std::chrono::seconds(2));
  EXPECT_EQ(link.busy_elapsed(t0 + std::chrono::seconds(50)), (BusyTime{2, 0}));
  link.busy_mark(true, t0 + std::chrono::seconds(10));
  link.busy_mark(false, t0 + std::chrono::seconds(5));  // the clock went backwards: adds nothing
  EXPECT_EQ(link.busy_elapsed(t0 + std::chrono::seconds(60)), (BusyTime{2, 0}));
}

TEST(HostLink, ExtensionCallsAnsweredFromTheTable) {
  HostLink link;
  auto real = handler("real");
  const std::string notsup = R"({"error":"NotSupportedError"})";
  EXPECT_EQ(link.intercept_extension_call(real, R"({"extension":"a","sync":"b"})"), notsup);  // no table
  EXPECT_EQ(link.intercept_extension_call(real, "not json"), "real");
  EXPECT_EQ(link.intercept_extension_call(real, R"({"extension":"a","sync":1})"), "real");
  link.set_extension_answers(ExtensionAnswers{});
  EXPECT_TRUE(link.has_extension_answers());
  EXPECT_EQ(link.intercept_extension_call(real, R"({"extension":"a","sync":"b"})"), notsup);
  link.set_extension_answers(ExtensionAnswers{{"a.b#c", "canned"}, {"a.b", std::nullopt}});
  EXPECT_EQ(link.intercept_extension_call(real, R"({"extension":"a","sync":"b","owner":"c"})"), "canned");
  EXPECT_EQ(link.intercept_extension_call(real, R"({"extension":"a","sync":"b","owner":null})"), "real");
  link.set_extension_answers(std::nullopt);
  EXPECT_FALSE(link.has_extension_answers());
}

}  // namespace
}  // namespace runner
