#include "runner/turn/answer_streams.h"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace runner {
namespace {

struct Host : StreamHost, HeldWorkHost {
  std::set<Ticket> gone;
  std::vector<std::string> delivered;
  bool is_request_live(Ticket t) override { return !gone.contains(t); }
  std::optional<bool> driver_accepts(const StreamRequest&) override { return true; }
  TurnResult deliver(Runtime&, Ticket t, StreamDelivery d) override {
    std::string what = std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, StreamMessages>) return fmt::format("messages {}", fmt::join(v.messages, " "));
          if constexpr (std::is_same_v<T, StreamEnded>) return "ended " + v.text;
          if constexpr (std::is_same_v<T, StreamComplete>) return "complete " + v.body;
          if constexpr (std::is_same_v<T, StreamFailure>) return "failed " + v.text;
        },
        d);
    delivered.push_back(fmt::format("{} {}", t, what));
    return std::optional<TurnOutput>{TurnOutput{t, what}};
  }
  // The held-work side, for delayed complete answers.
  bool is_live(Ticket t) override { return !gone.contains(t); }
  bool is_aborted(Ticket) override { return false; }
  bool ticket_listed(Ticket) override { return false; }
  bool in_flight(Ticket) override { return true; }
  void count_fault_hit(std::string_view, const std::optional<std::string>&) override {}
  void mark_error_answer(Ticket) override {}
  TurnResult deliver_reply(Runtime&, Ticket, HeldAnswer) override { return std::optional<TurnOutput>{}; }
  void record_fixture_use(const FixtureUse&, bool) override {}
  void count_stream_use(const StreamUse&) override {}
  void count_keep_hit(std::string_view) override {}
  bool keep_rule_enabled(std::string_view) override { return false; }
};

StreamStep event(std::uint32_t at, std::string data) { return {at, StreamStep::Event{std::move(data), {}, {}}}; }
StreamStep bytes(std::uint32_t at, std::string data) { return {at, StreamStep::Bytes{data, data}}; }
StreamStep end(std::uint32_t at) { return {at, StreamStep::End{}}; }

struct Streams : ::testing::Test {
  std::unique_ptr<Runtime> rt = std::move(*create_runtime(RunnerSetup{}, nullptr));
  FaultTable table = empty_fault_table();
  HeldWork held{AutomationStart{true}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  AnswerStreams streams;
  Host host;
  FiredList fired;
  void TearDown() override { drop_runtime(std::move(rt)); }
  void fixture(StreamAnswer answer, std::optional<std::string> method = std::nullopt, std::string prefix = "https://a.test/") {
    FaultRule rule;
    rule.prefix = std::move(prefix);
    rule.method = std::move(method);
    rule.family = RuleFamily::Stream;
    rule.stream = std::make_shared<const StreamAnswer>(std::move(answer));
    table.rules->rules.push_back(std::move(rule));
  }
  StreamAnswer schedule(StreamAnswer::Mode mode, std::vector<StreamStep> steps) {
    return StreamAnswer{StreamAnswer::Streaming{200, {}, mode, std::move(steps)}};
  }
  StreamStart start(StreamRequest req) { return start_answer_stream(*rt, streams, table, held, host, host, req); }
  std::vector<std::string> pump_at(double t) {
    rt->runner->turn.clock = t;
    host.delivered.clear();
    while (*pump_answer_streams(*rt, streams, table, host, t, fired) == StreamPump::StepDone) {
    }
    return host.delivered;
  }
  void take_up() {
    for (auto& s : streams.running) s.started->store(true);
  }
};

using Lines = std::vector<std::string>;

TEST_F(Streams, SchemesAndLimits) {
  fixture(StreamAnswer{StreamAnswer::Buffered{200, {}, "body", 0}});
  EXPECT_TRUE(std::holds_alternative<StreamImmediate>(start({1, "HTTPS://a.test/x"})));
  EXPECT_TRUE(std::holds_alternative<StreamNotHandled>(start({1, "ftp://a.test/x"})));
  EXPECT_TRUE(std::holds_alternative<StreamNotHandled>(start({1, "https://b.test/x"})));
  for (double bad : {0.0, 67108865.0}) {
    StreamRequest r{1, "https://a.test/x"};
    r.max_response_bytes = bad;
    EXPECT_EQ(std::get<StreamFailure>(start(r)).text, "independent HTTP response limit must be 1..=64 MiB");
  }
  StreamRequest small{1, "https://a.test/x"};
  small.max_response_bytes = 3;
  EXPECT_EQ(std::get<StreamFailure>(start(small)).text, "answer stream exceeds the request's maxResponseBytes");
  small.max_response_bytes = 67108864;
  EXPECT_TRUE(std::holds_alternative<StreamImmediate>(start(small)));
}

TEST_F(Streams, TheBestFixtureWins) {
  fixture(StreamAnswer{StreamAnswer::Buffered{201, {}, "a", 0}}, "GET");
  fixture(StreamAnswer{StreamAnswer::Buffered{202, {}, "b", 0}});
  fixture(StreamAnswer{StreamAnswer::Buffered{203, {}, "c", 0}}, "GET");
  EXPECT_EQ(std::get<StreamImmediate>(start({1, "https://a.test/x", "GET"})).head.status, 203);
}

TEST_F(Streams, AScheduleThatEndsAtOnceAnswersWithoutAStream) {
  fixture(schedule(StreamAnswer::Mode::Events, {event(0, "a"), event(0, "b"), end(0), }));
  auto r = std::get<StreamingResponse>(start({1, "https://a.test/x"}));
  EXPECT_EQ(r.messages.size(), 2u);
  ASSERT_TRUE(r.finish);
  EXPECT_EQ(std::get<StreamEnded>(*r.finish).text, "the event stream ended");
  EXPECT_TRUE(streams.running.empty());
}

TEST_F(Streams, BytesAsMessagesOrAsOneBody) {
  fixture(schedule(StreamAnswer::Mode::Bytes, {bytes(10, "ab"), bytes(10, "cd"), bytes(20, "ef"), end(30)}));
  StreamRequest messages{1, "https://a.test/x"};
  messages.bytes_as_messages = true;
  start(messages);
  start({2, "https://a.test/y"});
  EXPECT_TRUE(pump_at(100).empty());  // not taken up yet
  take_up();
  EXPECT_EQ(pump_at(10), (Lines{R"(1 messages {"bytes":"ab"} {"bytes":"cd"})"}));
  EXPECT_EQ(pump_at(20), (Lines{R"(1 messages {"bytes":"ef"})"}));
  EXPECT_EQ(pump_at(30), (Lines{"1 ended the byte stream ended", "2 complete abcdef"}));
  EXPECT_TRUE(streams.running.empty());
}

TEST_F(Streams, ASourceThatEndsWithoutAnEndMarkerIsEnded) {
  fixture(schedule(StreamAnswer::Mode::Events, {event(10, "a")}));
  start({1, "https://a.test/x"});
  fixture(schedule(StreamAnswer::Mode::Bytes, {bytes(10, "zz")}), std::nullopt, "https://b.test/");
  start({2, "https://b.test/x"});
  take_up();
  EXPECT_EQ(pump_at(10), (Lines{R"(1 messages {"data":"a"})", "1 ended the event stream ended", "2 complete zz"}));
  EXPECT_TRUE(streams.running.empty());
  // Also when every step came at once.
  fixture(schedule(StreamAnswer::Mode::Events, {event(0, "a")}), std::nullopt, "https://c.test/");
  auto r = std::get<StreamingResponse>(start({3, "https://c.test/x"}));
  ASSERT_TRUE(r.finish);
  EXPECT_TRUE(std::holds_alternative<StreamEnded>(*r.finish));
}

TEST_F(Streams, QuietLimitsAndOrderOfDueStreams) {
  fixture(schedule(StreamAnswer::Mode::Events, {event(10, "a")}));
  StreamRequest quiet{1, "https://a.test/x"};
  quiet.idle_timeout = 500;
  start(quiet);
  start({2, "https://a.test/y"});
  take_up();
  rt->runner->turn.clock = 10;
  host.delivered.clear();
  ASSERT_EQ(*pump_answer_streams(*rt, streams, table, host, 10, fired), StreamPump::StepDone);
  EXPECT_EQ(host.delivered, (Lines{R"(1 messages {"data":"a"})"}));  // the earlier stream first
  EXPECT_EQ(pump_at(10), (Lines{R"(2 messages {"data":"a"})", "2 ended the event stream ended"}));
  EXPECT_TRUE(pump_at(509).empty());
  EXPECT_EQ(pump_at(510), (Lines{"1 failed nothing arrived for 500 ms"}));
  EXPECT_TRUE(streams.running.empty());
}

TEST_F(Streams, GoneRequestsArePruned) {
  fixture(schedule(StreamAnswer::Mode::Events, {event(10, "a")}));
  start({1, "https://a.test/x"});
  take_up();
  host.gone.insert(1);
  EXPECT_TRUE(pump_at(10).empty());
  EXPECT_TRUE(streams.running.empty());
}

}  // namespace
}  // namespace runner
