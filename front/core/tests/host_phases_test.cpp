#include "front/core/host_phases.h"

#include <gtest/gtest.h>

#include "front/core/owner.h"
#include "platform/dispatch/main_queue.h"

namespace front::core {
namespace {

using P = HostPhases::Phase;

struct Clock {
  double now = 0;
};

TEST(HostPhases, InactiveDoesNothing) {
  Clock c;
  HostPhases h([&] { return c.now; }, [] { return true; });
  EXPECT_FALSE(h.begin(P::apply));
  h.count(HostPhases::Operation::ownerSync, 1);
  EXPECT_EQ(h.counted(HostPhases::Operation::ownerSync), 0);
  EXPECT_FALSE(h.report(0, 1));
  HostPhases off_main([&] { return c.now; }, [] { return false; });
  off_main.set_sampling(true);
  EXPECT_FALSE(off_main.begin(P::apply));
}

TEST(HostPhases, NestedPhasesSplitTheOuterOne) {
  Clock c;
  HostPhases h([&] { return c.now; }, [] { return true; });
  h.set_sampling(true);
  bool outer = h.begin(P::apply);
  c.now = 0.1;
  bool inner = h.begin(P::text);
  c.now = 0.3;
  h.end(inner);
  c.now = 0.4;
  h.end(outer);
  ASSERT_EQ(h.ring().size(), 3u);
  EXPECT_EQ(h.ring()[0].phase, P::apply);
  EXPECT_EQ(h.ring()[0].end, 0.1);
  EXPECT_EQ(h.ring()[1].phase, P::text);
  EXPECT_EQ(h.ring()[2].start, 0.3);
  auto r = h.report(0.05, 0.35);
  ASSERT_TRUE(r);
  auto phases = r->find("phases")->array();
  ASSERT_EQ(phases->size(), 2u);  // in phase order: apply, then text
  EXPECT_EQ(*(*phases)[0].object()->find("phase")->string(), "apply");
  EXPECT_EQ(*(*phases)[0].object()->find("ms")->number(), 100);  // 50 + 50 ms from two segments
  EXPECT_EQ(*(*phases)[0].object()->find("segments")->number(), 2);
  EXPECT_EQ(*(*phases)[1].object()->find("ms")->number(), 200);
  EXPECT_EQ(*r->find("unattributed")->number(), 0);
  EXPECT_FALSE(r->contains("coverage"));
}

TEST(HostPhases, RingOverwriteAndCoverage) {
  Clock c;
  HostPhases h([&] { return c.now; }, [] { return true; });
  c.now = 1;
  h.set_sampling(true);
  auto before = h.report(0.5, 2);
  ASSERT_TRUE(before);
  EXPECT_EQ(*before->find("coverage")->string(), "partial");
  EXPECT_TRUE(before->find("phases")->array()->empty());
  EXPECT_EQ(*before->find("unattributed")->number(), 1500);
  for (std::size_t i = 0; i <= HostPhases::kRingSize; ++i) {
    bool b = h.begin(P::draw);
    c.now += 1;
    h.end(b);
  }
  EXPECT_EQ(h.ring().size(), HostPhases::kRingSize);
  EXPECT_EQ(h.ring()[0].start, 1 + 2048.0);  // the 2049th overwrote the first
  EXPECT_TRUE(h.report(1.5, 3)->contains("coverage"));  // starts before the overwritten segment ended
  EXPECT_FALSE(h.report(2, 3)->contains("coverage"));
  bool z = h.begin(P::rows);
  h.end(z);  // zero length: not kept
  EXPECT_EQ(h.ring()[1].phase, P::draw);
  h.hold(false);
  h.hold(false);  // holds never go below zero
}

TEST(HostPhases, MainThreadRuntimeCallsAreCounted) {
  ASSERT_TRUE(platform::dispatch::adopt_main_thread());
  auto& h = HostPhases::shared();
  h.hold(true);
  auto before = h.counted(HostPhases::Operation::ownerSync);
  Owner::shared().perform_void([] {});
  EXPECT_EQ(h.counted(HostPhases::Operation::ownerSync), before + 1);
  h.hold(false);
}

}  // namespace
}  // namespace front::core
