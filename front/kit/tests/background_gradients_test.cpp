#include "front/kit/background_gradients.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace front::kit {
namespace {

using core::BatchValue;
using core::Rect;
using core::ValueList;
using core::ValueMap;

struct Fake : BoxGradient {
  std::string name;
  bool layer = true, raster = false;
  std::vector<std::string>* drawn = nullptr;
  Fake(std::string n, bool l, bool r, std::vector<std::string>* d = nullptr)
      : name(std::move(n)), layer(l), raster(r), drawn(d) {}
  bool layerable() const override { return layer; }
  bool rasterisedMask() const override { return raster; }
  void draw(void*, bool dark, const Rect& area) const override {
    drawn->push_back(name + (dark ? " dark " : " light ") + std::to_string(area.width));
  }
};

// Paints strings naming a gradient; "none" paints nothing.
GradientPainter painter(std::vector<std::string>* drawn, std::vector<AccentColor>* accents) {
  return [=](const BatchValue& v, const AccentColor& accent) -> std::shared_ptr<const BoxGradient> {
    accents->push_back(accent);
    if (!v.string() || *v.string() == "none") return nullptr;
    return std::make_shared<Fake>(*v.string(), *v.string() != "raster", *v.string() == "raster", drawn);
  };
}

TEST(BackgroundGradients, GradientsKeepTheirOrderAndDrawLastToFirst) {
  std::vector<std::string> drawn;
  std::vector<AccentColor> accents;
  ValueMap style{{"background_image", BatchValue(ValueList{"a", "none", "b", "c"})}};
  auto g = background::gradients(style, painter(&drawn, &accents), {1, 0, 0, 1});
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(accents.size(), 4u);
  EXPECT_EQ(accents[0], (AccentColor{1, 0, 0, 1}));
  background::draw(g, nullptr, false, true, true, {0, 0, 7, 1});
  EXPECT_EQ(drawn, (std::vector<std::string>{"c dark 7.000000", "b dark 7.000000", "a dark 7.000000"}));
  drawn.clear();
  background::draw(g, nullptr, true, true, false, {});
  background::draw(g, nullptr, false, false, false, {});
  EXPECT_TRUE(drawn.empty());
  // A single value; no painter gives no gradients.
  EXPECT_EQ(background::gradients({{"background_image", BatchValue("a")}}, painter(&drawn, &accents), {}).size(), 1u);
  EXPECT_TRUE(background::gradients(style, nullptr, {}).empty());
  EXPECT_TRUE(background::gradients({}, painter(&drawn, &accents), {}).empty());
}

TEST(BackgroundGradients, PositioningArea) {
  ValueMap borders{{"border_width", BatchValue(2.0)}, {"border_width_left", BatchValue(5.0)}};
  EXPECT_EQ(background::positioning_area(borders, {0, 0, 100, 50}, std::nullopt), (Rect{5, 2, 93, 46}));
  EXPECT_EQ(background::positioning_area(borders, {0, 0, 4, 3}, std::nullopt), (Rect{5, 2, 0, 0}));
  EXPECT_EQ(background::positioning_area({}, {1, 2, 3, 4}, Rect{9, 9, 9, 9}), (Rect{1, 2, 3, 4}));  // not fixed
  ValueMap fixed{{"background_attachment", BatchValue("fixed")}, {"border_width", BatchValue(2.0)}};
  EXPECT_TRUE(background::is_fixed(fixed));
  EXPECT_EQ(background::positioning_area(fixed, {0, 0, 100, 50}, Rect{0, -300, 800, 600}), (Rect{0, -300, 800, 600}));
  EXPECT_EQ(background::positioning_area(fixed, {0, 0, 100, 50}, std::nullopt), (Rect{2, 2, 96, 46}));
  EXPECT_FALSE(background::is_fixed({{"background_attachment", BatchValue("scroll")}}));
}

TEST(BackgroundGradients, MustDraw) {
  auto layer = std::make_shared<Fake>("l", true, false);
  auto raster = std::make_shared<Fake>("r", false, true);
  auto plain = std::make_shared<Fake>("p", false, false);
  struct Case {
    bool fixed;
    Gradients g;
    bool expected;
  };
  const std::vector<Case> cases{
      {false, {layer, layer}, false}, {true, {layer, layer}, true}, {false, {layer, plain}, true},
      {false, {raster}, true},        {false, {plain}, false},      {true, {layer}, false},
      {false, {}, false},             {true, {}, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(background::must_draw(cases[i].fixed, cases[i].g), cases[i].expected) << i;
}

TEST(BackgroundGradients, AppearanceDependentValues) {
  BatchValue pair(ValueList{BatchValue(ValueList{1.0, 2.0, 3.0, 4.0}), BatchValue(ValueList{1.0, 2.0, 3.0, 4.0})});
  const std::vector<std::pair<BatchValue, bool>> cases{
      {pair, true},
      {BatchValue(ValueMap{{"sys", BatchValue("labelColor")}}), true},
      {BatchValue(ValueMap{{"dark", BatchValue(1.0)}}), true},
      {BatchValue(ValueMap{{"css", BatchValue("x")}}), true},
      {BatchValue(ValueMap{{"pd", BatchValue(1.0)}}), true},
      {BatchValue(ValueList{BatchValue(1.0), BatchValue(ValueMap{{"inner", pair}})}), true},
      {BatchValue(ValueList{1.0, 2.0, 3.0, 4.0}), false},
      {BatchValue(ValueMap{{"px", BatchValue(1.0)}}), false},
      {BatchValue("red"), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(background::changes_with_appearance(cases[i].first), cases[i].second) << i;
}


TEST(BackgroundGradients, MaskPlans) {
  const Rect bounds{1, 2, 30, 40};
  const Fake raster("raster", false, true), layered("plain", true, false);
  using Point = std::optional<std::pair<double, double>>;
  struct Case {
    const char* name;
    const Fake* gradient;
    Point onePoint;
    bool dark;
    background::MaskPlan plan;
  };
  using Kind = background::MaskPlan::Kind;
  const Case cases[] = {
      {"rasterised, in no window", &raster, std::nullopt, false, {Kind::image, bounds, 2, false}},
      {"rasterised, one point is 3 by 3 pixels", &raster, Point{{3, 3}}, true, {Kind::image, bounds, 3, true}},
      {"the larger magnitude wins", &raster, Point{{-1.5, 1}}, false, {Kind::image, bounds, 1.5, false}},
      {"a layerable gradient needs no image", &layered, Point{{3, 3}}, true, {Kind::layer, bounds, 2, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(background::mask_plan(*c.gradient, bounds, c.onePoint, c.dark), c.plan);
  }
}

}  // namespace
}  // namespace front::kit
