#include "vorn/net/http_lane.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace vorn::net {
namespace {

// Answers "ok" for every URL; a fetch of ".../wait" blocks until aborted.
class FakeTransport final : public BlockingTransport {
 public:
  mutable std::mutex lock;
  mutable int calls = 0;
  SysResult<FetchResponse> fetch(const FetchRequest& request, const AbortSignal& signal) const override {
    {
      std::lock_guard g(lock);
      ++calls;
    }
    if (request.url.ends_with("/many")) {
      HeaderList many;
      for (int i = 0; i < 5000; ++i) many.append("x-" + std::to_string(i), "v");
      return buffered_fetch_response(BufferedResponse{200, many, request.url, "ok", false}, signal, 1 << 20);
    }
    if (request.url.ends_with("/wait")) {
      while (!signal.aborted()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return std::unexpected(SysError::failed("AbortError: The operation was aborted"));
    }
    return buffered_fetch_response(BufferedResponse{200, {}, request.url, "ok", false}, signal, 1 << 20);
  }
};

class Sink final : public ExchangeSink {
 public:
  std::mutex lock;
  std::condition_variable cv;
  std::optional<std::string> end;
  std::string body;
  SinkAnswer on_head(std::uint16_t, const HeaderList&, std::optional<std::uint64_t>) override {
    return SinkAnswer::Continue;
  }
  SinkAnswer on_data(std::string_view chunk) override {
    body.append(chunk);
    return SinkAnswer::Continue;
  }
  void on_complete(std::optional<SysError> failure) override {
    std::lock_guard g(lock);
    end = failure ? failure->text() : "done";
    cv.notify_all();
  }
  void forward_metrics(const std::string&) override {}
  void observe_head(std::uint16_t, const HeaderList&) override {}
  std::string wait() {
    std::unique_lock g(lock);
    cv.wait(g, [&] { return end.has_value(); });
    return *end;
  }
  bool ended() {
    std::lock_guard g(lock);
    return end.has_value();
  }
};

HopRequest hop(std::string method, std::string url) {
  HopRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  return r;
}

TEST(HttpLane, NativeLaneOnFirstExchangeAndKinds) {
  auto transport = std::make_shared<FakeTransport>();
  HttpLane lane(transport, 0);
  EXPECT_EQ(lane.max_per_host(), 0u);
  EXPECT_EQ(HttpLane(transport, 1).max_per_host(), 32u);
  EXPECT_FALSE(lane.has_native_lane());
  auto sink = std::make_shared<Sink>();
  auto started = lane.start_exchange(hop("GET", "http://example.test/a"), sink);
  ASSERT_TRUE(started);
  EXPECT_TRUE(lane.has_native_lane());
  EXPECT_FALSE(sink->ended());  // prepared, not sent
  EXPECT_EQ(transport->calls, 0);
  started->start();
  EXPECT_EQ(sink->wait(), "done");
  EXPECT_EQ(sink->body, "ok");
}

TEST(HttpLane, InvalidRequestsEndWhenActivated) {
  auto transport = std::make_shared<FakeTransport>();
  HttpLane lane(transport, 0);
  auto check = [&](HopRequest request) {
    auto sink = std::make_shared<Sink>();
    auto started = lane.start_exchange(std::move(request), sink);
    EXPECT_TRUE(started);
    started->start();
    return sink->wait();
  };
  const std::string invalid = "TypeError: invalid method, URL or header value";
  EXPECT_EQ(check(hop("GE T", "http://example.test/")), invalid);
  HopRequest bad_name = hop("GET", "http://example.test/");
  bad_name.headers.append("X A", "1");
  EXPECT_EQ(check(bad_name), invalid);
  HopRequest bad_value = hop("GET", "http://example.test/");
  bad_value.headers.append("X-A", "1\n2");
  EXPECT_EQ(check(bad_value), invalid);
  HopRequest euro = hop("GET", "http://example.test/");
  euro.headers.append("X-A", "\xE2\x82\xAC");
  EXPECT_EQ(check(euro), invalid);
  HopRequest latin = hop("GET", "http://example.test/");
  latin.headers.append("X-A", "caf\xC3\xA9");
  EXPECT_EQ(check(latin), "done");
  EXPECT_EQ(check(hop("GET", "not a url")), "TypeError: Failed to fetch \xE2\x80\x94 invalid URL");
  EXPECT_EQ(transport->calls, 1);
}

TEST(HttpLane, TooManyHeaderFields) {
  HttpLane lane(std::make_shared<FakeTransport>(), 0);
  auto sink = std::make_shared<Sink>();
  auto started = lane.start_exchange(hop("GET", "http://example.test/many"), sink);
  started->start();
  EXPECT_EQ(sink->wait(), "HTTP headers exceed native transport limit");
  EXPECT_EQ(sink->body, "");
}

TEST(HttpLane, HeaderText) {
  HeaderList h;
  h.append("Accept", "*/*");
  h.append("X-A", "1");
  EXPECT_EQ(header_text(h), "accept: */*\nx-a: 1");  // header lists keep names in lower case
  EXPECT_EQ(header_text(HeaderList{}), "");
}

TEST(HttpLane, CancelAndRetire) {
  auto transport = std::make_shared<FakeTransport>();
  HttpLane lane(transport, 0);
  auto cancelled = std::make_shared<Sink>();
  auto a = lane.start_exchange(hop("GET", "http://example.test/a"), cancelled);
  a->cancel->cancel();
  a->start();
  EXPECT_EQ(cancelled->wait(), "TypeError: Failed to fetch \xE2\x80\x94 cancelled");
  EXPECT_EQ(transport->calls, 0);

  auto prepared = std::make_shared<Sink>();
  auto running = std::make_shared<Sink>();
  auto p = lane.start_exchange(hop("GET", "http://example.test/p"), prepared);
  auto r = lane.start_exchange(hop("GET", "http://example.test/wait"), running);
  r->start();
  while (true) {
    std::lock_guard g(transport->lock);
    if (transport->calls == 1) break;
  }
  lane.retire();
  EXPECT_EQ(prepared->wait(), "TypeError: Failed to fetch \xE2\x80\x94 session retired");
  EXPECT_EQ(running->wait(), "TypeError: Failed to fetch \xE2\x80\x94 cancelled");
  p->start();  // activating after the end changes nothing
  auto refused = lane.start_exchange(hop("GET", "http://example.test/x"), std::make_shared<Sink>());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "HTTP lane retired");
}

TEST(HttpLane, ALaneWithoutExchangesRetiresQuietly) {
  HttpLane lane(std::make_shared<FakeTransport>(), 1);
  lane.retire();
  EXPECT_FALSE(lane.has_native_lane());
}

}  // namespace
}  // namespace vorn::net
