#include "vorn/net/fetch_async.h"

#include <gtest/gtest.h>

#include <deque>

namespace vorn::net {
namespace {

// A transport whose exchanges the test drives by hand.
struct Exchange {
  HopRequest request;
  std::shared_ptr<ExchangeSink> sink;
  bool started = false;
  bool cancelled = false;
};

class ScriptedTransport : public AsyncTransport {
 public:
  void retire() override {}
  SysResult<StartedExchange> start_exchange(HopRequest request, std::shared_ptr<ExchangeSink> sink) override {
    auto ex = std::make_shared<Exchange>(Exchange{std::move(request), std::move(sink)});
    exchanges.push_back(ex);
    struct Cancel : CancelHandle {
      std::weak_ptr<Exchange> ex;
      void cancel() override {
        if (auto e = ex.lock()) e->cancelled = true;
      }
    };
    auto cancel = std::make_shared<Cancel>();
    cancel->ex = ex;
    return StartedExchange{cancel, [ex] { ex->started = true; }};
  }
  std::vector<std::shared_ptr<Exchange>> exchanges;
};

class RecordingOwner : public FetchOwner {
 public:
  void deliver(SysResult<BufferedResponse> outcome) override { outcomes.push_back(std::move(outcome)); }
  void exchange_finished() override { ++finished; }
  std::vector<SysResult<BufferedResponse>> outcomes;
  int finished = 0;
};

class Destination : public BodyDestination {
 public:
  SysResult<void> write(std::string_view chunk) override {
    written += chunk;
    return {};
  }
  SysResult<void> finish(const BufferedResponse& r) override {
    finished_status = r.status;
    return {};
  }
  std::string written;
  int finished_status = 0;
};

struct AsyncFixture : ::testing::Test {
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
  std::shared_ptr<const grants::GrantTable> table =
      std::make_shared<const grants::GrantTable>(*grants::parse_grants("net.fetch https://h\nnet.fetch https://other"));
  AbortController controller;

  // A transport drops its sinks once their exchanges end; so does this one.
  void TearDown() override {
    for (auto& ex : transport->exchanges) ex->sink.reset();
  }

  std::shared_ptr<FetchHandle> start(FetchRequest r) {
    return start_fetch(transport, table, nullptr, std::move(r), nullptr, controller.signal(), owner);
  }
  HeaderList headers(std::initializer_list<std::pair<std::string, std::string>> list) {
    HeaderList h;
    for (const auto& [k, v] : list) h.append(k, v);
    return h;
  }
  std::string error() {
    EXPECT_EQ(owner->outcomes.size(), 1u);
    return owner->outcomes.empty() || owner->outcomes[0] ? "(none)" : owner->outcomes[0].error().text();
  }
};

TEST_F(AsyncFixture, BuffersAResponse) {
  FetchRequest r = new_request("https://h/a");
  r.method = "POST";
  r.body = "payload";
  auto handle = start(r);
  ASSERT_EQ(transport->exchanges.size(), 1u);
  auto& ex = *transport->exchanges[0];
  EXPECT_TRUE(ex.started);
  EXPECT_EQ(*ex.request.body, "payload");
  EXPECT_EQ(ex.sink->on_head(200, headers({{"content-type", "text/plain"}}), 5), SinkAnswer::Continue);
  EXPECT_EQ(ex.sink->on_data("hel"), SinkAnswer::Continue);
  EXPECT_EQ(ex.sink->on_data("lo"), SinkAnswer::Continue);
  ex.sink->on_complete(std::nullopt);
  ASSERT_EQ(owner->outcomes.size(), 1u);
  ASSERT_TRUE(owner->outcomes[0]);
  EXPECT_EQ(owner->outcomes[0]->body, "hello");
  EXPECT_EQ(owner->outcomes[0]->status, 200);
  EXPECT_FALSE(owner->outcomes[0]->redirected);
  EXPECT_EQ(owner->finished, 1);
}

TEST_F(AsyncFixture, Limits) {
  FetchRequest r = new_request("https://h/a");
  r.max_bytes = 10;
  start(r);
  EXPECT_EQ(transport->exchanges[0]->sink->on_head(200, {}, 10), SinkAnswer::Continue);
  FetchRequest over = new_request("https://h/b");
  over.max_bytes = 10;
  start(over);
  EXPECT_EQ(transport->exchanges[1]->sink->on_head(200, {}, 11), SinkAnswer::Stop);
  EXPECT_EQ(owner->outcomes.back().error().text(),
            "TypeError: Failed to fetch \xE2\x80\x94 response exceeded the 10-byte limit");
  FetchRequest head = new_request("https://h/c");
  head.method = "HEAD";
  head.max_bytes = 10;
  start(head);
  EXPECT_EQ(transport->exchanges[2]->sink->on_head(200, {}, 1000), SinkAnswer::Continue);
  EXPECT_EQ(transport->exchanges[2]->sink->on_head(304, {}, 1000), SinkAnswer::Continue);
  owner->outcomes.clear();
  FetchRequest chunked = new_request("https://h/d");
  chunked.max_bytes = 10;
  start(chunked);
  auto& ex = *transport->exchanges[3];
  ex.sink->on_head(200, {}, std::nullopt);
  EXPECT_EQ(ex.sink->on_data("0123456789"), SinkAnswer::Continue);
  EXPECT_EQ(ex.sink->on_data("x"), SinkAnswer::Stop);
  EXPECT_EQ(error(), "TypeError: Failed to fetch \xE2\x80\x94 response exceeded the 10-byte limit");
  ex.sink->on_complete(std::nullopt);
  EXPECT_EQ(owner->outcomes.size(), 1u);  // settled once
}

TEST_F(AsyncFixture, HeaderLimits) {
  start(new_request("https://h/a"));
  HeaderList many;
  for (int i = 0; i < 1024; ++i) many.append("x-" + std::to_string(i), "v");
  EXPECT_EQ(transport->exchanges[0]->sink->on_head(200, many, std::nullopt), SinkAnswer::Continue);
  start(new_request("https://h/b"));
  many.append("x-last", "v");
  EXPECT_EQ(transport->exchanges[1]->sink->on_head(200, many, std::nullopt), SinkAnswer::Stop);
  EXPECT_EQ(error(), "HTTP headers exceed limit");
  owner->outcomes.clear();
  start(new_request("https://h/c"));
  EXPECT_EQ(transport->exchanges[2]->sink->on_head(200, headers({{"big", std::string(65536, 'v')}}), std::nullopt),
            SinkAnswer::Stop);
  EXPECT_EQ(error(), "HTTP headers exceed limit");
}

TEST_F(AsyncFixture, DestinationTakesA2xxBody) {
  auto destination = std::make_shared<Destination>();
  FetchRequest r = new_request("https://h/a");
  r.destination = destination;
  r.error_body_limit = 4;
  start(r);
  auto& ok = *transport->exchanges[0];
  ok.sink->on_head(200, {}, std::nullopt);
  ok.sink->on_data("streamed");
  ok.sink->on_complete(std::nullopt);
  EXPECT_EQ(destination->written, "streamed");
  EXPECT_EQ(destination->finished_status, 200);
  ASSERT_TRUE(owner->outcomes[0]);
  EXPECT_EQ(owner->outcomes[0]->body, "");
  owner->outcomes.clear();
  start(r);
  auto& missing = *transport->exchanges[1];
  missing.sink->on_head(404, {}, std::nullopt);
  EXPECT_EQ(missing.sink->on_data("nope"), SinkAnswer::Continue);
  EXPECT_EQ(missing.sink->on_data("!"), SinkAnswer::Stop);  // past the error body cap
}

TEST_F(AsyncFixture, RedirectsHopByHop) {
  FetchRequest r = new_request("https://h/a");
  r.headers.set("Authorization", "Bearer t");
  start(r);
  auto& first = *transport->exchanges[0];
  EXPECT_EQ(first.sink->on_head(302, headers({{"location", "https://other/b"}}), 0), SinkAnswer::Redirect);
  first.sink->on_complete(std::nullopt);
  ASSERT_EQ(transport->exchanges.size(), 2u);
  auto& second = *transport->exchanges[1];
  EXPECT_EQ(second.request.url, "https://other/b");
  EXPECT_FALSE(second.request.headers.lookup("authorization"));
  // A late chunk of the first exchange is refused.
  EXPECT_EQ(first.sink->on_data("late"), SinkAnswer::Stop);
  second.sink->on_head(200, {}, std::nullopt);
  second.sink->on_complete(std::nullopt);
  ASSERT_TRUE(owner->outcomes[0]);
  EXPECT_TRUE(owner->outcomes[0]->redirected);
  EXPECT_EQ(owner->outcomes[0]->url, "https://other/b");
  owner->outcomes.clear();
  start(new_request("https://h/c"));
  auto& third = *transport->exchanges[2];
  third.sink->on_head(301, headers({{"location", "https://elsewhere/"}}), 0);
  third.sink->on_complete(std::nullopt);
  EXPECT_EQ(error(), "denied: net.fetch, redirected to https://elsewhere");
}

TEST_F(AsyncFixture, AbortsOnceAndCancels) {
  start(new_request("https://h/a"));
  auto& ex = *transport->exchanges[0];
  controller.abort();
  EXPECT_EQ(error(), "AbortError: The operation was aborted");
  EXPECT_TRUE(ex.cancelled);
  ex.sink->on_complete(std::nullopt);
  EXPECT_EQ(owner->outcomes.size(), 1u);
  // Already fired: delivered before start_fetch returns, no exchange.
  owner->outcomes.clear();
  start(new_request("https://h/b"));
  EXPECT_EQ(transport->exchanges.size(), 1u);
  EXPECT_EQ(error(), "AbortError: The operation was aborted");
}

TEST_F(AsyncFixture, RefusedBeforeAnyExchange) {
  FetchRequest huge = new_request("https://h/a");
  huge.max_bytes = 1ull << 63;
  start(huge);
  EXPECT_EQ(error(), "invalid argument: asynchronous fetch requires finite allocation limits");
  owner->outcomes.clear();
  start(new_request("https://nope/"));
  EXPECT_EQ(error(), "denied: net.fetch");
  EXPECT_TRUE(transport->exchanges.empty());
  owner->outcomes.clear();
  start(new_request("https://h/x"));
  transport->exchanges[0]->sink->on_complete(std::nullopt);
  EXPECT_EQ(error(), "TypeError: Failed to fetch \xE2\x80\x94 no response");
}

}  // namespace
}  // namespace vorn::net
