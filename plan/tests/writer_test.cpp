#include <gtest/gtest.h>

#include "plan/plan.h"
#include "plan/testing/sample_plans.h"
#include "plan/writer.h"

namespace plan {
namespace {

using testing::PlanBuilder;
using Image = std::vector<std::uint8_t>;

std::string hex64(char c) {
  return std::string(64, c);
}

// Reads back the image of a plan that holds exactly `texts` (after the empty
// string the builder puts first) and answers its pool.
struct Written {
  Image image;
  Plan plan;
};
Written write_strings(const std::vector<std::string>& texts) {
  PlanBuilder b("");
  for (const auto& t : texts)
    b.plan().strings.append(t);  // not interned
  Image image = b.image();
  auto plan = read_plan(image, std::nullopt);
  EXPECT_TRUE(plan) << error_text(plan.error());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(plan_string(plan->strings, i + 1), texts[i]);
  }
  return {std::move(image), std::move(*plan)};
}

std::size_t pooled_names(const Plan& p) {
  return p.strings.pool() ? p.strings.pool()->names().size() : 0;
}
std::size_t pooled_digests(const Plan& p) {
  return p.strings.pool() ? p.strings.pool()->digests().size() : 0;
}

TEST(WritePlan, PoolsMemberIdentifiers) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::size_t names;
    std::size_t digests;
  };
  const Case cases[] = {
      {"empty member name", {"#" + hex64('a')}, 1, 1},
      {"uppercase digit stays inline", {"m#" + hex64('a').replace(10, 1, "A")}, 0, 0},
      {"no '#' at n - 65", {"m-" + hex64('a')}, 0, 0},
      {"too short", {"#" + hex64('a').substr(1)}, 0, 0},
      {"one name, two digests", {"m#" + hex64('a'), "m#" + hex64('b')}, 1, 2},
      {"two names, one digest", {"m#" + hex64('a'), "n#" + hex64('a')}, 2, 1},
      {"non-ascii name", {"é#" + hex64('0')}, 1, 1},
  };
  for (const auto& c : cases) {
    auto w = write_strings(c.texts);
    EXPECT_EQ(pooled_names(w.plan), c.names) << c.name;
    EXPECT_EQ(pooled_digests(w.plan), c.digests) << c.name;
    EXPECT_EQ(write_plan(w.plan), w.image) << c.name;
  }
}

TEST(WritePlan, SharedNameAndDigestAreWrittenOnce) {
  const std::string a = "member#" + hex64('c');
  auto one = write_strings({a});
  auto two = write_strings({a, a});
  // The repeated entry is two words: no name, no digest.
  EXPECT_EQ(two.image.size(), one.image.size() + 8);
  // A second name over the same digest: two words and the name, no digest.
  EXPECT_EQ(write_strings({a, "other#" + hex64('c')}).image.size(), one.image.size() + 8 + 4 + 5);
}

TEST(WritePlan, PoolBudgetOverflowWritesInline) {
  // A candidate that would take the pooled total past 64 MiB stays inline and
  // does not count; a later, shorter one that fits is pooled.
  const std::string huge = std::string(kMaxLength - 165, 'x') + "#" + hex64('d');
  const std::string small = "s#" + hex64('e');
  const std::string big = std::string(200, 'y') + "#" + hex64('f');
  auto w = write_strings({small, big, small});
  EXPECT_EQ(pooled_names(w.plan), 2u);
  // `huge` leaves 100 bytes of the budget: `big` (265) is written inline and
  // `small` (67) is still pooled.
  auto over = write_strings({huge, big, small});
  EXPECT_EQ(pooled_names(over.plan), 2u);
  EXPECT_EQ(pooled_digests(over.plan), 2u);
  EXPECT_EQ(over.plan.strings.pool()->names()[1], "s");
}

TEST(WritePlan, AppendedStringsBecomeTheImageTable) {
  Plan plan;
  for (int i = 0; i < 8; ++i) {
    plan.stacks.push_back(StackRow{.members = {static_cast<std::uint32_t>(i), 1}});
    plan.stack_members.push_back(StackMemberRow{.kind = StackMemberKind(i + 1)});
  }
  plan.strings.append("b");
  plan.strings.append("a");
  const Image image = write_plan(plan);
  auto back = read_plan(image, std::nullopt);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->strings.image_entry_count(), 2u);
  EXPECT_EQ(plan_string(back->strings, 0), "b");
  EXPECT_EQ(plan_string(back->strings, 1), "a");
}

TEST(WritePlan, ShippedSizePlanRoundTripsInBothModes) {
  auto b = testing::shipped_size_plan();
  const Plan& p = b.plan();
  EXPECT_EQ(p.nodes.size(), 1308u);
  EXPECT_EQ(p.bindings.size(), 8841u);
  EXPECT_EQ(p.strings.size(), 2687u);
  EXPECT_GT(p.code.size(), 35000u);
  const Image image = b.image();
  auto owned = read_plan(image, "shipped");
  ASSERT_TRUE(owned) << error_text(owned.error());
  EXPECT_EQ(write_plan(*owned), image);
  auto borrowed = read_plan(PlanBacking::shared(std::make_shared<const Image>(image)), "shipped");
  ASSERT_TRUE(borrowed) << error_text(borrowed.error());
  EXPECT_EQ(write_plan(*borrowed), image);
  EXPECT_EQ(borrowed->strings.pool()->names().size(), 118u);
}

}  // namespace
}  // namespace plan
