#include "runner/text_checks/host_records.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(OutstandingWork, Report) {
  EXPECT_EQ(write_outstanding_work({}),
            R"({"clear":true,"dataReady":false,"poisoned":false,"requests":[],"streams":[],"awaiting":[],"oneShots":[],"failed":[],"busy":[]})");
  OutstandingWork failed_only;
  failed_only.failed = {"x"};
  EXPECT_TRUE(write_outstanding_work(failed_only).starts_with(R"({"clear":true,)"));
  OutstandingWork one;
  one.requests = {"a\"b"};
  one.data_ready = true;
  EXPECT_EQ(write_outstanding_work(one),
            R"({"clear":false,"dataReady":true,"poisoned":false,"requests":["a\"b"],"streams":[],"awaiting":[],"oneShots":[],"failed":[],"busy":[]})");
}

std::string payload(std::string_view first, int flag, std::string_view second = "", std::string_view extra = "") {
  auto u32 = [](std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
  };
  std::string out = u32(1) + u32(static_cast<std::uint32_t>(first.size())) + std::string(first);
  if (flag >= 0) out += static_cast<char>(flag);
  if (flag == 1) out += u32(static_cast<std::uint32_t>(second.size())) + std::string(second);
  return out + std::string(extra);
}

TEST(ReorderEvent, Payloads) {
  auto one = decode_reorder_event(payload("row-1", 0));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->first, "row-1");
  EXPECT_FALSE(one->second);
  EXPECT_FALSE(decode_reorder_event(payload("row-1", 0, "", "x")));
  auto empty_second = decode_reorder_event(payload("a", 1, ""));
  ASSERT_TRUE(empty_second);
  EXPECT_EQ(empty_second->second, "");
  EXPECT_FALSE(decode_reorder_event(payload("a", 2)));
  EXPECT_FALSE(decode_reorder_event(payload("a", -1)));
  EXPECT_FALSE(decode_reorder_event(payload("\xff", 0)));
  EXPECT_FALSE(decode_reorder_event("\x01\x00\x00"));
  std::string big = std::string("\x01\x00\x00\x00", 4) + std::string("\x01\x00\x00\x04", 4);  // 67108865
  std::size_t pos = 4;
  EXPECT_FALSE(read_prefixed_text(big, pos));
  EXPECT_EQ(pos, 4u);
}

TEST(SignalQueue, DuplicatesAndTheEventBound) {
  SignalQueue q;
  queue_signal(q, "loram-wake:1", 0, 0);
  q.entries.push_back({4, "", 0, 0});
  queue_signal(q, "loram-wake:1", 0, 0);
  EXPECT_EQ(q.entries.size(), 2u);
  queue_signal(q, "app-tick", 1, 5);
  queue_signal(q, "loram-wake:1", 0, 0);
  EXPECT_EQ(q.entries.size(), 4u);
  queue_signal(q, "app-tick", 1, 6);
  EXPECT_EQ(q.entries.size(), 4u);

  SignalQueue events;
  for (int i = 0; i < 256; ++i) queue_signal(events, "loram-event:" + std::to_string(i), 0, 0);
  EXPECT_EQ(events.event_count, 256u);
  queue_signal(events, "loram-event:new", 0, 0);
  EXPECT_EQ(events.dropped, 1u);
  EXPECT_EQ(events.event_count, 256u);
  EXPECT_EQ(events.entries.front().name, "loram-event:1");
  SignalQueue bare;
  queue_signal(bare, "loram-event:", 0, 0);
  EXPECT_EQ(bare.event_count, 1u);
  queue_signal(bare, "loram-wake:", 0, 0);
  EXPECT_EQ(bare.event_count, 1u);
}

}  // namespace
}  // namespace runner
