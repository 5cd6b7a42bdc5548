#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "motion/property_changes.h"

namespace motion {
namespace {

// Records every call, in order, as a short line; a sink operation named in
// `fail` reports an error.
struct Recorder final : MotionSink, MotionChangeTarget {
  std::vector<std::string> log;
  std::string fail;
  std::set<NodeKey> holding, known, entry_list;
  std::map<NodeKey, TranslateSlotState> translate;
  std::vector<RefreshEntry> refreshed;
  bool applying = false;

  std::optional<std::string> maybe(const std::string& op, NodeKey n) {
    log.push_back(op + " " + std::to_string(n));
    if (op == fail) return "refused " + std::to_string(n);
    return std::nullopt;
  }
  std::optional<std::string> refresh_entry(NodeKey n, const RefreshEntry& e) override {
    refreshed.push_back(e);
    return maybe("refresh", n);
  }
  std::optional<std::string> transition_list(NodeKey n, TransitionList) override { return maybe("transitions", n); }
  std::optional<std::string> list_b(NodeKey n, const TransitionList&) override { return maybe("b", n); }
  std::optional<std::string> list_d(NodeKey n, const AnimationList&) override { return maybe("d", n); }
  void list_c(NodeKey n, const std::optional<std::string>&) override { maybe("c", n); }
  void begin(const MotionChanges&) override { log.push_back("begin"); }
  void end() override { log.push_back("end"); }
  void list_e_mode(NodeKey n, std::uint8_t) override { maybe("e-mode", n); }
  void list_e_value(NodeKey n, const std::optional<TimelineBinding>&, std::pair<double, double>) override {
    maybe("e-value", n);
  }
  void list_f(NodeKey n, std::optional<PathList>) override { maybe("f", n); }
  void list_g(NodeKey n, std::optional<FilterList>, bool) override { maybe("g", n); }
  void list_h(NodeKey n, std::uint8_t, const std::optional<ClipValue>&, std::uint8_t) override { maybe("h", n); }
  void list_i(NodeKey n, std::optional<TransformList>, bool) override { maybe("i", n); }

  MotionSink& sink() override { return *this; }
  void set_applying(bool a) override { applying = a; }
  bool holds_anything(NodeKey n) const override { return holding.contains(n); }
  bool holds_node(NodeKey n) const override { return known.contains(n); }
  void property_snapshot(NodeKey n) override { log.push_back("snapshot " + std::to_string(n)); }
  void remove_property_motion(NodeKey n, AnimatedProperty) override { log.push_back("remove " + std::to_string(n)); }
  void apply_hold(NodeKey n, const MotionValue&) override { log.push_back("hold " + std::to_string(n)); }
  void flush() override { log.push_back("flush"); }
  bool entry_list_empty() const override { return entry_list.empty(); }
  bool in_entry_list(NodeKey n) const override { return entry_list.contains(n); }
  std::optional<TranslateSlotState> translate_slot(NodeKey n) const override {
    auto it = translate.find(n);
    if (it == translate.end()) return std::nullopt;
    return it->second;
  }
  void drain_pending() override { log.push_back("drain"); }
};

using Log = std::vector<std::string>;

RefreshEntry at(NodeKey node, bool done = false) {
  RefreshEntry e;
  e.node = node;
  e.done = done;
  return e;
}

TransitionSpec tr(std::uint8_t property, double duration, double delay, bool spring = false) {
  TransitionSpec t;
  t.property = property;
  t.duration = duration;
  t.delay = delay;
  if (spring) t.timing = Spring{};
  return t;
}

TEST(MotionChanges, EmptyRecordEndsTwiceAndFlushesTwice) {
  Recorder r;
  EXPECT_FALSE(apply_motion_changes(r, {}));
  EXPECT_EQ(r.log, (Log{"begin", "end", "flush", "end", "flush"}));
  EXPECT_FALSE(r.applying);
}

TEST(MotionChanges, PhasesRunInTheirFixedOrder) {
  Recorder r;
  MotionChanges c;
  c.nodes = {9};
  c.removals = {{8, AnimatedProperty::Opacity}};
  c.holds = {{7, {}}};
  c.transitions = {{1, {}}};
  c.list_b = {{2, {}}};
  c.list_c = {{3, std::nullopt}};
  c.list_d = {{4, {}}};
  c.list_e = {{5, kModeUnset, std::nullopt, {}}, {6, 0, std::nullopt, {}}};
  c.refresh = {at(10)};
  c.list_f = {{11, std::nullopt}};
  c.list_g = {{12, std::nullopt, false}};
  c.list_h = {{13, kAbsentKind, std::nullopt, 0}};
  c.list_i = {{14, std::nullopt, false}};
  EXPECT_FALSE(apply_motion_changes_after_drain(r, c));
  EXPECT_EQ(r.log, (Log{"drain", "begin", "snapshot 9", "remove 8", "hold 7", "transitions 1", "b 2", "c 3",
                        "e-mode 5", "e-mode 6", "e-value 5", "e-value 6", "d 4", "end", "flush", "refresh 10", "f 11",
                        "g 12", "h 13", "i 14", "end", "flush"}));
}

TEST(MotionChanges, TransitionListsCountByTheirTiming) {
  struct Case {
    TransitionList list;
    bool counts;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{tr(3, 0, 0), tr(33, 0, 0)}, false},
      {{tr(3, 0, 0.1)}, true},
      {{tr(3, -1, 0.05)}, true},
      {{tr(3, -1, 0.5), tr(3, 0, -1)}, true},
      {{tr(3, nan, 0)}, false},
      {{tr(3, nan, 0.2)}, true},
      {{tr(3, 0, 0, true)}, true},
      {{}, false},
  };
  for (const Case& k : cases) {
    MotionChanges c;
    c.transitions = {{5, k.list}};
    EXPECT_EQ(touched_nodes(c).size(), k.counts ? 1u : 0u);
  }
}

TEST(MotionChanges, TouchedNodesAreSortedAndKeepDuplicates) {
  MotionChanges c;
  c.list_b = {{30, {tr(0, 1, 0)}}, {31, {}}};
  c.list_c = {{20, "t"}, {21, std::nullopt}};
  c.list_d = {{10, {AnimationSpec{}}}};
  c.list_e = {{30, kModeUnset, std::nullopt, {}}, {40, 1, std::nullopt, {}}, {41, kModeUnset, TimelineBinding{}, {}}};
  c.list_f = {{50, PathList{}}, {51, std::nullopt}};
  c.list_g = {{60, FilterList{}, true}, {61, std::nullopt, true}};
  c.list_h = {{70, 1, std::nullopt, 0}, {71, 127, std::nullopt, 0}, {72, 128, std::nullopt, 0},
              {73, 0, std::nullopt, 0}, {74, kAbsentKind, std::nullopt, 0}};
  c.list_i = {{80, TransformList{}, false}};
  EXPECT_EQ(touched_nodes(c), (std::vector<NodeKey>{10, 20, 30, 40, 41, 50, 70, 71}));
  c.list_d.push_back({30, {AnimationSpec{}}});
  EXPECT_EQ(touched_nodes(c), (std::vector<NodeKey>{10, 20, 30, 30, 40, 41, 50, 70, 71}));
}

TEST(MotionChanges, DroppedNodeWithoutStateIsSkipped) {
  Recorder r;
  MotionChanges c;
  c.nodes = {1, 2, 3, 4};
  c.dropped = {1, 2, 3};
  r.holding = {2};                           // 2 still runs something
  c.list_c = {{3, std::string("timeline")}};  // 3 is named by a counting entry
  EXPECT_FALSE(apply_motion_changes(r, c));
  EXPECT_EQ(std::vector<std::string>(r.log.begin() + 1, r.log.begin() + 4),
            (Log{"snapshot 2", "snapshot 3", "snapshot 4"}));
}

TEST(MotionChanges, LastTranslateOrAllEntryDecidesSpringStart) {
  struct Case {
    TransitionList list;
    bool known;
    bool spring_started;
  };
  const Case cases[] = {
      {{tr(0, 0, 0, true)}, false, true},
      {{tr(33, 0, 0, true), tr(3, 1, 0)}, false, true},  // a single other property does not decide
      {{tr(0, 0, 0, true), tr(33, 1, 0)}, false, false}, // the last deciding entry is eased
      {{tr(3, 0, 0, true), tr(35, 0, 0, true)}, false, false},
      {{tr(0, 0, 0, true)}, true, false},  // the engine already holds the node
  };
  for (const Case& k : cases) {
    Recorder r;
    if (k.known) r.known.insert(1);
    r.translate[1] = {{1, 2}, {3, 4}, 0};
    MotionChanges c;
    c.transitions = {{1, k.list}};
    c.refresh = {RefreshEntry{1, 1, 0, {1, 2}, {3, 4}, {}, false}};
    EXPECT_FALSE(apply_motion_changes(r, c));
    ASSERT_EQ(r.refreshed.size(), 1u);
    // Only a node that is not spring-started has its refresh settled.
    EXPECT_EQ(r.refreshed[0].first_mode, k.spring_started ? 1 : kModeUnset);
  }
}

TEST(MotionChanges, RefreshSettlesOnlyAnExactTranslateMatch) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    TranslateSlotState slot;
    RefreshEntry entry;
    bool settled;
  };
  const Case cases[] = {
      {{{1, 2}, {3, 4}, 0}, {7, 1, 0, {1, 2}, {3, 4}, {}, false}, true},
      {{{1, 2}, {3, 4}, 0}, {7, 1, 1, {1, 2}, {3, 4}, {}, false}, false},          // modes differ
      {{{1, 2}, {3, 4}, kModeUnset}, {7, 1, kModeUnset, {1, 2}, {3, 4}, {}, false}, false},  // unset mode
      {{{1, 2}, {3, 5}, 0}, {7, 1, 0, {1, 2}, {3, 4}, {}, false}, false},
      {{{nan, 2}, {3, 4}, 0}, {7, 1, 0, {nan, 2}, {3, 4}, {}, false}, false},       // NaN never matches
      {{{1, 2}, {3, 4}, 0}, {7, 1, 0, {1, 2}, {3, 4}, {}, true}, false},           // done
  };
  for (const Case& k : cases) {
    Recorder r;
    r.translate[7] = k.slot;
    MotionChanges c;
    c.refresh = {k.entry};
    EXPECT_FALSE(apply_motion_changes(r, c));
    ASSERT_EQ(r.refreshed.size(), 1u);
    EXPECT_EQ(r.refreshed[0].first_mode, k.settled ? kModeUnset : 1);
  }
}

TEST(MotionChanges, RefreshEntriesOfListedNodesGoFirst) {
  Recorder r;
  r.entry_list = {2};
  MotionChanges c;
  c.refresh = {at(1), at(2), at(3),
               at(2, true)};
  EXPECT_FALSE(apply_motion_changes(r, c));
  EXPECT_EQ(r.log, (Log{"begin", "end", "refresh 2", "flush", "refresh 1", "refresh 3", "refresh 2", "end", "flush"}));
}

TEST(MotionChanges, SinkErrorEndsTheApplicationButClosesTheEngine) {
  MotionChanges c;
  c.transitions = {{1, {tr(0, 1, 0)}}, {2, {tr(0, 1, 0)}}};
  c.list_b = {{3, {}}};
  c.list_d = {{4, {}}};
  c.refresh = {at(5), at(6)};
  c.list_f = {{7, std::nullopt}};
  struct Case {
    std::string fail;
    Log log;
  };
  const Case cases[] = {
      {"transitions", {"begin", "transitions 1", "end", "flush"}},
      {"b", {"begin", "transitions 1", "transitions 2", "b 3", "end", "flush"}},
      {"d", {"begin", "transitions 1", "transitions 2", "b 3", "d 4", "end", "flush"}},
      {"refresh",
       {"begin", "transitions 1", "transitions 2", "b 3", "d 4", "end", "flush", "refresh 5", "end", "flush"}},
  };
  for (const Case& k : cases) {
    Recorder r;
    r.fail = k.fail;
    auto err = apply_motion_changes(r, c);
    ASSERT_TRUE(err) << k.fail;
    const std::string& failed = k.log[k.log.size() - 3];
    EXPECT_EQ(*err, "refused " + failed.substr(failed.find(' ') + 1));
    EXPECT_EQ(r.log, k.log) << k.fail;
    EXPECT_FALSE(r.applying);
  }
}

}  // namespace
}  // namespace motion
