#include "runner/timing/stream_timing.h"

#include <gtest/gtest.h>

#include <thread>

namespace runner {
namespace {

TEST(StreamTiming, RecordsNothingUntilAMeasurementStarts) {
  StreamTiming timing;
  timing.mark_stream_arrival(1, Instant{1, 0});
  EXPECT_FALSE(timing.enabled());
  EXPECT_EQ(timing.record(1), std::nullopt);
}

TEST(StreamTiming, KeepsOneFifoPerStream) {
  StreamTiming timing;
  timing.start_measurement(Instant{10, 0});
  timing.mark_stream_arrival(1, Instant{10, 1000});
  timing.mark_stream_arrival(2, Instant{10, 5000});
  timing.mark_stream_arrival(1, Instant{10, 9000});
  timing.consume_message(1, Instant{10, 4000});   // waited 3 us
  timing.consume_message(1, Instant{10, 8000});   // arrived at 9000: negative, stored as 0
  timing.consume_message(2, Instant{12, 5000});   // waited 2 s
  auto one = timing.record(1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->to_entry, (std::vector<std::uint32_t>{3, 0}));
  EXPECT_EQ(one->messages, 2u);
  EXPECT_TRUE(one->arrivals.empty());
  EXPECT_EQ(timing.record(2)->to_entry, std::vector<std::uint32_t>{2'000'000});

  timing.mark_stream_arrival(3, Instant{20, 0});
  timing.mark_stream_arrival(3, Instant{21, 0});
  EXPECT_EQ(timing.record(3)->arrivals.size(), 2u);
  timing.start_measurement(Instant{30, 0});
  EXPECT_EQ(timing.record(3), std::nullopt);
}

TEST(StreamTiming, MarksFromManyThreads) {
  StreamTiming timing;
  timing.start_measurement();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i)
        timing.mark_stream_arrival(static_cast<std::uint64_t>(t));
    });
  for (auto& th : threads)
    th.join();
  for (std::uint64_t t = 0; t < 4; ++t)
    EXPECT_EQ(timing.record(t)->arrivals.size(), 100u);
}

TEST(PercentileSummary, WritesMillisecondsWithThreeDecimals) {
  std::vector<std::uint32_t> samples{4000, 1000, 3000, 2000};
  EXPECT_EQ(percentile_summary(samples), R"({"n":4,"p50":2.000,"p95":4.000,"p99":4.000,"max":4.000})");
  EXPECT_EQ(percentile_summary({}), R"({"n":0,"p50":0.000,"p95":0.000,"p99":0.000,"max":0.000})");
  std::vector<std::uint32_t> odd{1234, 5};
  EXPECT_EQ(percentile_summary(odd), R"({"n":2,"p50":0.005,"p95":1.234,"p99":1.234,"max":1.234})");
}

}  // namespace
}  // namespace runner
