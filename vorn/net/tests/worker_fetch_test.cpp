#include "vorn/net/worker_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::net {
namespace {

// Answers every fetch with a fixed body, after the gate opens; a URL ending
// in "/fail" fails after its head arrived.
class GatedTransport final : public BlockingTransport {
 public:
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  mutable bool open = true;
  mutable int running = 0;
  mutable int calls = 0;
  std::string body = "hello";
  HeaderList headers;
  void close_gate() {
    std::lock_guard g(lock);
    open = false;
  }
  void open_gate() {
    std::lock_guard g(lock);
    open = true;
    changed.notify_all();
  }
  void wait_running(int n) const {
    std::unique_lock g(lock);
    changed.wait(g, [&] { return running >= n; });
  }
  SysResult<FetchResponse> fetch(const FetchRequest& request, const AbortSignal& signal) const override {
    {
      std::unique_lock g(lock);
      ++calls;
      ++running;
      changed.notify_all();
      changed.wait(g, [&] { return open; });
      --running;
    }
    if (request.url.ends_with("/fail")) {
      HeaderList h;
      h.append("x-seen", "1");
      (*request.on_response_head)(request.method, request.url, 500, h);
      return std::unexpected(SysError::failed("the response is larger than the limit"));
    }
    return buffered_fetch_response(BufferedResponse{200, headers, request.url, body, false}, signal, 1 << 20);
  }
};

class RecordingSink final : public ExchangeSink {
 public:
  std::mutex lock;
  std::condition_variable done_cv;
  std::vector<std::string> events;
  bool done = false;
  SinkAnswer answer = SinkAnswer::Continue;
  void add(std::string e) {
    std::lock_guard g(lock);
    events.push_back(std::move(e));
  }
  SinkAnswer on_head(std::uint16_t status, const HeaderList&, std::optional<std::uint64_t> length) override {
    add("head " + std::to_string(status) + (length ? " " + std::to_string(*length) : ""));
    return answer;
  }
  SinkAnswer on_data(std::string_view chunk) override {
    add("data " + std::string(chunk));
    return SinkAnswer::Continue;
  }
  void on_complete(std::optional<SysError> failure) override {
    std::lock_guard g(lock);
    events.push_back(failure ? "end " + failure->text() : "end");
    done = true;
    done_cv.notify_all();
  }
  void forward_metrics(const std::string&) override {}
  void observe_head(std::uint16_t status, const HeaderList&) override { add("observed " + std::to_string(status)); }
  std::vector<std::string> wait() {
    std::unique_lock g(lock);
    done_cv.wait(g, [&] { return done; });
    return events;
  }
};

HopRequest hop(std::string url) {
  HopRequest r;
  r.method = "GET";
  r.url = std::move(url);
  return r;
}

TEST(WorkerFetch, StreamsTheResponseIntoTheSink) {
  auto transport = std::make_shared<GatedTransport>();
  transport->headers.append("Content-Length", " +5 ");
  auto pool = std::make_shared<HttpWorkerPool>(4, 2);
  WorkerFetch fetch(transport, pool);
  auto sink = std::make_shared<RecordingSink>();
  auto started = fetch.start_exchange(hop("http://example.test/a"), sink);
  ASSERT_TRUE(started);
  started->start();
  EXPECT_EQ(sink->wait(), (std::vector<std::string>{"head 200 5", "data hello", "end"}));
  pool->retire();
}

TEST(WorkerFetch, AFailureShowsTheHeadThatArrivedFirst) {
  auto pool = std::make_shared<HttpWorkerPool>(4, 1);
  WorkerFetch fetch(std::make_shared<GatedTransport>(), pool);
  auto sink = std::make_shared<RecordingSink>();
  auto started = fetch.start_exchange(hop("http://example.test/fail"), sink);
  ASSERT_TRUE(started);
  started->start();
  EXPECT_EQ(sink->wait(), (std::vector<std::string>{"observed 500", "end the response is larger than the limit"}));
}

TEST(WorkerFetch, StopAnswersAndCancelsEndWithAbortError) {
  auto transport = std::make_shared<GatedTransport>();
  auto pool = std::make_shared<HttpWorkerPool>(4, 1);
  WorkerFetch fetch(transport, pool);
  auto stopper = std::make_shared<RecordingSink>();
  stopper->answer = SinkAnswer::Redirect;
  auto a = fetch.start_exchange(hop("http://example.test/a"), stopper);
  a->start();
  EXPECT_EQ(stopper->wait(), (std::vector<std::string>{"head 200", "end AbortError: The operation was aborted"}));

  int calls = transport->calls;
  auto cancelled = std::make_shared<RecordingSink>();
  auto b = fetch.start_exchange(hop("http://example.test/b"), cancelled);
  b->cancel->cancel();
  b->start();
  EXPECT_EQ(cancelled->wait(), (std::vector<std::string>{"end AbortError: The operation was aborted"}));
  EXPECT_EQ(transport->calls, calls);  // the network was never contacted
}

TEST(WorkerFetch, CapacityBoundsWaitingNotRunning) {
  auto transport = std::make_shared<GatedTransport>();
  transport->close_gate();
  auto pool = std::make_shared<HttpWorkerPool>(2, 2);
  WorkerFetch fetch(transport, pool);
  std::vector<std::shared_ptr<RecordingSink>> sinks;
  auto start = [&] {
    auto sink = std::make_shared<RecordingSink>();
    sinks.push_back(sink);
    auto started = fetch.start_exchange(hop("http://example.test/x"), sink);
    if (started) started->start();
    return started.has_value();
  };
  EXPECT_TRUE(start());
  EXPECT_TRUE(start());
  transport->wait_running(2);  // both workers busy, nothing waiting
  EXPECT_EQ(pool->waiting(), 0u);
  EXPECT_TRUE(start());
  EXPECT_TRUE(start());
  EXPECT_EQ(pool->waiting(), 2u);
  auto refused = fetch.start_exchange(hop("http://example.test/x"), std::make_shared<RecordingSink>());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "HTTP worker capacity exhausted");
  // A start job dropped unrun gives its slot back at once.
  transport->open_gate();
  for (auto& sink : sinks) sink->wait();
  {
    auto unrun = fetch.start_exchange(hop("http://example.test/x"), std::make_shared<RecordingSink>());
    ASSERT_TRUE(unrun);
    EXPECT_EQ(pool->waiting(), 1u);
  }
  EXPECT_EQ(pool->waiting(), 0u);
}

TEST(WorkerFetch, ARetiredPoolRunsWhatWaitsAndAdmitsNothing) {
  auto transport = std::make_shared<GatedTransport>();
  transport->close_gate();
  auto pool = std::make_shared<HttpWorkerPool>(4, 1);
  WorkerFetch fetch(transport, pool);
  auto first = std::make_shared<RecordingSink>();
  auto second = std::make_shared<RecordingSink>();
  auto a = fetch.start_exchange(hop("http://example.test/a"), first);
  a->start();
  transport->wait_running(1);
  auto b = fetch.start_exchange(hop("http://example.test/b"), second);
  b->start();
  fetch.retire();
  auto refused = fetch.start_exchange(hop("http://example.test/c"), std::make_shared<RecordingSink>());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "HTTP workers retired");
  transport->open_gate();
  EXPECT_EQ(first->wait().back(), "end");
  EXPECT_EQ(second->wait().back(), "end");
}

TEST(WorkerFetch, ContentLength) {
  auto length = [](std::string value) {
    HeaderList h;
    h.append("content-length", value);
    return content_length_of(h);
  };
  EXPECT_EQ(length("+12"), 12u);
  EXPECT_EQ(length(" 7 "), 7u);
  EXPECT_EQ(length("12a"), std::nullopt);
  EXPECT_EQ(length("-1"), std::nullopt);
  EXPECT_EQ(length(""), std::nullopt);
  EXPECT_EQ(length("18446744073709551616"), std::nullopt);
  EXPECT_EQ(content_length_of(HeaderList{}), std::nullopt);
}

}  // namespace
}  // namespace vorn::net
