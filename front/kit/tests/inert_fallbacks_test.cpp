#include "front/kit/inert_fallbacks.h"

#include <gtest/gtest.h>

#include "base/fault.h"

namespace front::kit::inert {
namespace {

Function counting(int& calls) { return std::make_shared<const std::function<void()>>([&calls] { ++calls; }); }

TEST(InertFallbacks, ConstantAnswers) {
  const Json emptyList{core::BatchValue(core::ValueList{})};
  const Json emptyDictionary{core::BatchValue(core::ValueMap{})};
  struct Case {
    Fallback fallback;
    int operation;
    Value expected;
  };
  const Case cases[] = {
      {Fallback::NoBoxAnimations, 4, false},
      {Fallback::NoBoxAnimations, 6, false},
      {Fallback::NoContentRegions, 7, emptyDictionary},
      {Fallback::NoControlKinds, 3, ZeroSizes{}},
      {Fallback::NoControlKinds, 6, false},
      {Fallback::NoSegments, 5, None{}},
      {Fallback::NoSegments, 6, None{}},
      {Fallback::NoFlights, 1, true},
      {Fallback::NoFlights, 13, emptyList},
      {Fallback::NoFlights, 14, false},
      {Fallback::NoLists, 3, EmptyRecord{}},
      {Fallback::NoLists, 14, EmptySet{}},
      {Fallback::NoLists, 19, EmptyCollection{}},
      {Fallback::NoLists, 21, emptyList},
      {Fallback::NoLists, 69, true},
      {Fallback::NoLists, 76, false},
      {Fallback::NoWebViews, 4, std::string("none")},
      {Fallback::NoWebViews, 15, emptyDictionary},
      {Fallback::NoNotifications, 4, false},
      {Fallback::NoNativeModule, 6, true},
      {Fallback::NoNativeModule, 21, EmptySet{}},
      {Fallback::NoNativeModule, 65, EmptyCollection{}},
      {Fallback::NoNativeModule, 69, false},
      {Fallback::NoNativeModule, 72, Json{core::BatchValue(core::ValueMap{{"error", core::BatchValue("no native module")}})}},
      {Fallback::NoElementHatches, 16, emptyDictionary},
      {Fallback::NoElementHatches, 21, emptyList},
      {Fallback::NoReorders, 3, false},
      {Fallback::NoReorders, 10, None{}},
      {Fallback::NoStickies, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << row(c.fallback).name << " operation " << c.operation);
    InertFallback fallback(c.fallback);
    EXPECT_EQ(fallback.call(c.operation, {}, true), c.expected);
  }
}

TEST(InertFallbacks, UnlistedOperationsHandBackTheirArgument) {
  const Value argument = std::string("kept");
  const Value arguments[] = {std::string("first"), std::string("second"), true};
  struct Case {
    Fallback fallback;
    int operation;
    bool wantsResult;
    Value expected;
  };
  const Case cases[] = {
      {Fallback::NoAudioOutput, 1, false, None{}},
      {Fallback::NoAudioOutput, 2, true, std::string("first")},
      {Fallback::NoLists, 17, true, std::string("first")},
      {Fallback::NoLists, 17, false, None{}},
      // Listed as handing back an argument.
      {Fallback::NoNativeModule, 55, true, true},
      {Fallback::NoNativeModule, 67, true, std::string("first")},
      {Fallback::NoElementHatches, 17, true, std::string("first")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << row(c.fallback).name << " operation " << c.operation);
    InertFallback fallback(c.fallback);
    EXPECT_EQ(fallback.call(c.operation, arguments, c.wantsResult), c.expected);
  }
  InertFallback hatches(Fallback::NoElementHatches);
  EXPECT_EQ(hatches.call(17, {&argument, 1}), argument);
}

TEST(InertFallbacks, OperationsOutsideTheCapabilityAreFaults) {
  for (const auto& r : inert_table()) {
    SCOPED_TRACE(r.name);
    InertFallback fallback(r.fallback);
    EXPECT_THROW(fallback.call(0), base::InternalFault);
    EXPECT_THROW(fallback.call(r.operations + 1), base::InternalFault);
    EXPECT_NO_THROW(fallback.call(r.operations));
  }
  EXPECT_EQ(row(Fallback::NoLists).operations, 76);
  EXPECT_EQ(row(Fallback::NoNativeModule).operations, 72);
}

TEST(InertFallbacks, StoredFunctionsAreKeptAndNeverCalled) {
  InertFallback lists(Fallback::NoLists);
  int calls = 0;
  const Value drain = counting(calls);
  // drain is the eighth field: read 63, write 64, update 65.
  EXPECT_EQ(lists.call(63), Value(None{}));
  lists.call(64, {&drain, 1});
  EXPECT_EQ(lists.call(63), drain);
  // The other fields stay empty.
  EXPECT_EQ(lists.call(42), Value(None{}));
  EXPECT_EQ(lists.call(66), Value(None{}));
  // Updating reads and writes the same field.
  lists.update(65, [&](Value& v) {
    EXPECT_EQ(v, drain);
    v = None{};
  });
  EXPECT_EQ(lists.call(63), Value(None{}));
  EXPECT_EQ(calls, 0);
  EXPECT_THROW(lists.update(63, [](Value&) {}), base::InternalFault);

  InertFallback natives(Fallback::NoNativeModule);
  EXPECT_EQ(natives.call(14), Value(false));  // ownsWindow
  const Value yes = true;
  natives.call(18, {&yes, 1});  // ownsProcess
  EXPECT_EQ(natives.call(17), Value(true));
  EXPECT_EQ(natives.call(14), Value(false));
}

TEST(InertFallbacks, SessionsAreHeldWeakly) {
  for (auto [fallback, read, write] : {std::tuple{Fallback::NoWebViews, 1, 2}, std::tuple{Fallback::NoNativeModule, 1, 2}}) {
    SCOPED_TRACE(row(fallback).name);
    InertFallback f(fallback);
    auto session = std::make_shared<int>(7);
    f.call(write, std::vector<Value>{Object(session)});
    EXPECT_EQ(f.call(read), Value(Object(session)));
    std::weak_ptr<int> watch = session;
    session.reset();
    // The fallback keeps no session alive.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(f.call(read), Value(None{}));
  }
}

TEST(InertFallbacks, NotificationsCallTheCompletionAtOnce) {
  InertFallback notifications(Fallback::NoNotifications);
  int calls = 0;
  const Value arguments[] = {std::string("request"), counting(calls)};
  EXPECT_EQ(notifications.call(1, arguments), Value(None{}));
  EXPECT_EQ(calls, 1);
  // Other operations never call what they are given.
  notifications.call(2, arguments, false);
  EXPECT_EQ(calls, 1);
}

TEST(InertFallbacks, ObjectsMadeByFallbacks) {
  InertFallback reorders(Fallback::NoReorders), other(Fallback::NoReorders);
  const Value mouse = reorders.call(11);
  ASSERT_TRUE(std::holds_alternative<Object>(mouse));
  // Made with the fallback, the same on every ask, its own per fallback.
  EXPECT_EQ(reorders.call(11), mouse);
  EXPECT_NE(other.call(11), mouse);

  InertFallback kinds(Fallback::NoControlKinds);
  const Value first = kinds.call(1), second = kinds.call(1);
  ASSERT_TRUE(std::holds_alternative<Object>(first));
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace front::kit::inert
