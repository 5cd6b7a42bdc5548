#include "front/kit/navigation_fallback.h"

#include <gtest/gtest.h>

#include <vector>

namespace front::kit {
namespace {

struct FakePresenter {
  bool applying = false;
  std::vector<std::function<void()>> after;
  int placed = 0;
  std::vector<std::set<std::uint32_t>> gated;
  std::vector<std::optional<bool>> answers;  // the runtime's answers, in order
  int asked = 0;

  NavigationPresenter hooks() {
    NavigationPresenter p;
    p.gateInput = [this](const NavigationState& s) { gated.push_back(s.nodes); };
    p.applyingBatch = [this] { return applying; };
    p.afterBatch = [this](std::function<void()> f) { after.push_back(std::move(f)); };
    p.placePopovers = [this] { ++placed; };
    p.oneLocation = [this]() -> std::optional<bool> { return answers.at(static_cast<std::size_t>(asked++)); };
    return p;
  }
  void finish_batch() {
    applying = false;
    auto work = std::move(after);
    after.clear();
    for (auto& f : work) f();
  }
};

TEST(NoNavigation, PopoversArePlacedOncePerBatch) {
  FakePresenter p;
  auto nav = NoNavigation::make(p.hooks());
  p.applying = true;
  nav->apply({{}, {1, 2}});
  nav->apply({{}, {3}});
  EXPECT_EQ(p.gated, (std::vector<std::set<std::uint32_t>>{{1, 2}, {3}}));  // every state gates input
  EXPECT_EQ(p.placed, 0);
  ASSERT_EQ(p.after.size(), 1u);
  p.finish_batch();
  EXPECT_EQ(p.placed, 1);
  // Outside a batch: at once, every time.
  nav->apply({});
  nav->apply_empty();
  EXPECT_EQ(p.placed, 3);
  EXPECT_EQ(p.gated.back(), std::set<std::uint32_t>{});
  // A fallback freed before its batch ends places nothing.
  p.applying = true;
  nav->apply({});
  nav.reset();
  p.finish_batch();
  EXPECT_EQ(p.placed, 3);
}

TEST(NoNavigation, OneLocationIsAskedUntilDefinite) {
  FakePresenter p;
  p.answers = {std::nullopt, true, false};
  auto nav = NoNavigation::make(p.hooks());
  EXPECT_TRUE(nav->more_than_one_location());  // owner busy: true, and asked again
  EXPECT_FALSE(nav->more_than_one_location());  // one location
  EXPECT_FALSE(nav->more_than_one_location());  // kept
  EXPECT_EQ(p.asked, 2);
  nav->forget_one_location();
  EXPECT_TRUE(nav->more_than_one_location());
  EXPECT_EQ(p.asked, 3);
  EXPECT_EQ(NoNavigation::kNoNavigationRoot, "its stack has no navigation root");
}

}  // namespace
}  // namespace front::kit
