#include <gtest/gtest.h>

#include "front/core/batch.h"
#include "front/core/tests/test_support.h"

namespace front::core {
namespace {

using test::decode_text;
using test::read_all;
using test::unreadable;

TEST(Envelope, EmptyObjectIsTheDefaultBatch) {
  Batch b = decode_text("{}");
  EXPECT_TRUE(b.ops.empty());
  EXPECT_FALSE(b.timers || b.motion || b.busy || b.unchanged);
  EXPECT_FALSE(b.error || b.clock || b.nativeTimers || b.rootTabs || b.seq);
}

TEST(Envelope, Members) {
  Batch b = decode_text(R"({"ops":[],"timers":false,"motion":false,"error":"not booted"})");
  EXPECT_EQ(b.error, "not booted");
  EXPECT_FALSE(b.timers);

  EXPECT_TRUE(decode_text(R"({"timers":true,"timers":false})").timers);  // the first occurrence wins
  EXPECT_FALSE(decode_text(R"({"clock":null})").clock);
  EXPECT_FALSE(decode_text(R"({"clock":null,"clock":5})").clock);
  EXPECT_TRUE(unreadable(decode_text(R"({"timers":1})")));
  EXPECT_FALSE(decode_text(R"({"timerDueMs":5})").timerDueMs);
  EXPECT_EQ(decode_text(R"({"timer_due_ms":5})").timerDueMs, 5);
  EXPECT_TRUE(decode_text(R"({"orientationLock":{}})").orientation);
  EXPECT_FALSE(decode_text(R"({"orientation":{}})").orientation);
  EXPECT_FALSE(decode_text(R"({"design":3})").design);
  EXPECT_EQ(decode_text(R"({"design":"dark"})").design, "dark");
  EXPECT_EQ(decode_text(R"({"rides":[1,2]})").rides, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(decode_text(R"({"waits":[1.5]})").timerWaits, std::vector<double>{1.5});
  EXPECT_EQ(decode_text(R"({"alerts":["a"],"journal":["j"]})").journal, std::vector<std::string>{"j"});
  EXPECT_EQ(decode_text(R"({"wakelock":false})").wakelock, false);
  EXPECT_TRUE(unreadable(decode_text(R"({"ops":[]} x)")));
  EXPECT_TRUE(unreadable(decode_text("")));
  EXPECT_TRUE(unreadable(decode_text("[]")));
}

TEST(Envelope, AnUnreadableReplyKeepsNothing) {
  Batch b = decode_text(R"({"timers":true,"ops":[{"op":"destroy","id":1}],"error":"x","motion":7})");
  EXPECT_TRUE(unreadable(b));
  EXPECT_FALSE(b.timers);
  EXPECT_TRUE(b.ops.empty());
}

TEST(Envelope, OperationListIsSizedByItsObjects) {
  // Long enough for the counter's lanes to be summed several times; braces
  // inside strings and nested objects only raise the bound.
  for (int count : {0, 1, 7, 300, 700}) {
    SCOPED_TRACE(count);
    std::string text = R"({"ops":[)";
    int braces = 0;
    for (int i = 0; i < count; ++i) {
      if (i) text += ",";
      if (i % 3 == 0) {
        text += R"({"op":"props","id":1,"set":{"value":"{x}"}})";
        braces += 3;
      } else {
        text += R"({"op":"destroy","id":)" + std::to_string(i) + "}";
        braces += 1;
      }
    }
    text += "]}";
    Batch b = decode_text(text);
    ASSERT_FALSE(unreadable(b));
    ASSERT_EQ(b.ops.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(b.ops.capacity(), static_cast<std::size_t>(braces));
  }
}

TEST(Envelope, NativeTimers) {
  auto timers = [](std::string_view t) {
    return decode_text(std::string(R"({"nativeTimers":[)") + std::string(t) + "]}");
  };
  const char* full = R"({"index":1,"generation":"5","due":0,"interval":10,"tolerance":2,"once":true})";
  Batch ok = timers(full);
  ASSERT_TRUE(ok.nativeTimers);
  EXPECT_EQ((*ok.nativeTimers)[0], (NativeTimerWake{1, 5, 0, 10, 2, true}));
  struct Case {
    const char* json;
    bool ok;
  } cases[] = {
      {R"({"index":1,"generation":5,"due":0,"interval":10,"tolerance":2,"once":true})", false},
      {R"({"index":1,"generation":"18446744073709551616","due":0,"interval":10,"tolerance":2,"once":true})", false},
      {R"({"index":1,"generation":"18446744073709551615","due":0,"interval":10,"tolerance":2,"once":true})", true},
      {R"({"index":1,"generation":"+7","due":0,"interval":10,"tolerance":2,"once":true})", true},
      {R"({"index":1,"generation":"-00","due":0,"interval":10,"tolerance":2,"once":true})", true},
      {R"({"index":1,"generation":"-1","due":0,"interval":10,"tolerance":2,"once":true})", false},
      {R"({"index":1,"generation":"","due":0,"interval":10,"tolerance":2,"once":true})", false},
      {R"({"index":1,"generation":"5","due":0,"interval":0,"tolerance":2,"once":true})", false},
      {R"({"index":1,"generation":"5","due":-1,"interval":1,"tolerance":2,"once":true})", false},
      {R"({"index":1,"generation":"5","due":0,"interval":1,"once":true})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(!unreadable(timers(c.json)), c.ok) << c.json;
}

TEST(Envelope, ChangesViews) {
  Batch b;
  EXPECT_FALSE(b.changesViews());
  b.rootTabs = std::vector<RootTabs>{};
  EXPECT_TRUE(b.changesViews());
  Batch c;
  c.controlReads = std::map<std::uint32_t, ControlRead>{};
  EXPECT_FALSE(c.changesViews());
  (*c.controlReads)[1] = {};
  EXPECT_TRUE(c.changesViews());
}

TEST(EnvelopeRecords, StringMapsOrientationTabsGroupsAndSeq) {
  auto b = decode_text(R"({"windowState":{"a":"x","b":1},"modes":[1]})");
  ASSERT_TRUE(b.windowState);
  EXPECT_EQ(*b.windowState, (StringMap{{"a", "x"}}));
  EXPECT_FALSE(b.modes);

  auto o = decode_text(R"({"orientationLock":{"by":[[7,"player"],[8],"x"],"types":3.9}})").orientation;
  ASSERT_TRUE(o);
  EXPECT_EQ(o->types, 3);
  EXPECT_FALSE(o->natural || o->current);
  EXPECT_EQ(o->holders, std::vector<std::string>{"view 7 \"player\""});

  auto tabs = decode_text(R"({"rootTabs":[{"root":1},{"root":1,"tablist":2,"tabs":[3,"x",4],
      "navigation":[true,1],"footer":5,"accessoryNote":"n"},7]})").rootTabs;
  ASSERT_TRUE(tabs);
  ASSERT_EQ(tabs->size(), 1u);
  EXPECT_EQ((*tabs)[0].tabs, (std::vector<std::uint32_t>{3, 4}));
  EXPECT_EQ((*tabs)[0].navigation, (std::vector<bool>{true, false}));
  EXPECT_EQ((*tabs)[0].footer, 5u);
  EXPECT_EQ((*tabs)[0].accessoryNote, "n");

  auto groups = decode_text(R"({"segmentGroups":[{"id":1,"kind":"segmented "},{"id":2,"kind":"tabBar",
      "members":[1,"a"],"reports":true},{"kind":"tabBar"}]})").segmentGroups;
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->size(), 2u);
  EXPECT_FALSE((*groups)[0].kind);
  EXPECT_EQ((*groups)[1].kind, SegmentGroup::Kind::tabBar);
  EXPECT_EQ((*groups)[1].members, std::vector<std::uint32_t>{1});

  EXPECT_EQ(decode_text(R"({"seq":[3,4]})").seq, (std::pair<std::uint64_t, std::uint64_t>{3, 4}));
  for (const char* none : {R"({"seq":[3]})", R"({"seq":[3,4.5]})", R"({"seq":[-1,4]})"})
    EXPECT_FALSE(decode_text(none).seq) << none;
  EXPECT_TRUE(unreadable(decode_text(R"({"seq":"3"})")));
  EXPECT_TRUE(unreadable(decode_text(R"({"seq":{}})")));
  EXPECT_TRUE(unreadable(decode_text(R"({"routeInspectors":{}})")));
}

TEST(ValueConversions, OptionalFields) {
  auto v = test::value_of;
  auto pad = value_conv::padding(v(R"([1,true,null,"x"])"));
  ASSERT_TRUE(pad);
  EXPECT_EQ(*pad, (std::vector<std::optional<double>>{1, 1, std::nullopt, std::nullopt}));
  EXPECT_FALSE(value_conv::rect(v("[0,0,true,10]")));
  EXPECT_EQ(value_conv::loose_rect(v("[0,0,true,10]")), (Rect{0, 0, 1, 10}));
  EXPECT_EQ(value_conv::uint32(v("-5")), 0u);           // out of range: converted, never refused
  EXPECT_EQ(value_conv::uint32(v("1e12")), 0xFFFFFFFFu);
  EXPECT_EQ(value_conv::int64(v("-2.7")), -2);
  EXPECT_FALSE(value_conv::uint32_list(v("[1,\"a\"]")));
}

}  // namespace
}  // namespace front::core
