#include "front/core/batch_value.h"

#include <gtest/gtest.h>

#include <cmath>

#include "front/core/calculated_length.h"
#include "front/core/profile_spaces.h"
#include "front/core/tests/test_support.h"
#include "front/testing/fake_host.h"

namespace front::core {
namespace {

using test::value_of;

TEST(BatchValue, CaseTagsFollowTheFixedOrder) {
  EXPECT_EQ(BatchValue(1.5).tag(), BatchValue::Tag::number);
  EXPECT_EQ(BatchValue("a").tag(), BatchValue::Tag::string);
  EXPECT_EQ(BatchValue(true).tag(), BatchValue::Tag::boolean);
  EXPECT_EQ(BatchValue(ValueList{}).tag(), BatchValue::Tag::array);
  EXPECT_EQ(BatchValue(ValueMap{}).tag(), BatchValue::Tag::object);
  EXPECT_EQ(BatchValue().tag(), BatchValue::Tag::null);
  EXPECT_EQ(static_cast<int>(BatchValue::Tag::null), 7);
}

TEST(BatchValue, NumberArray) {
  EXPECT_EQ(value_of("[]").number_array(), std::vector<double>{});
  EXPECT_EQ(value_of("[1,2]").number_array(), (std::vector<double>{1, 2}));
  EXPECT_FALSE(value_of("[1,\"a\"]").number_array());
  EXPECT_FALSE(value_of("3").number_array());
}

TEST(BatchValue, LengthAgainstAReference) {
  struct Case {
    const char* json;
    std::optional<double> want;
  } cases[] = {
      {R"({"pct":50})", 100}, {R"({"px":4,"pct":"x"})", 4}, {"{}", 0},
      {R"({"px":2,"pct":25})", 52}, {"7", 7}, {"\"10px\"", std::nullopt}, {"[1]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of(c.json).length(200), c.want) << c.json;
}

TEST(BatchValue, Equality) {
  BatchValue nan(std::nan(""));
  EXPECT_FALSE(nan.is_equal(nan));
  EXPECT_TRUE(BatchValue(0.0).is_equal(BatchValue(-0.0)));
  EXPECT_TRUE(value_of(R"({"a":1,"b":[true,null]})").is_equal(value_of(R"({"b":[true,null],"a":1})")));
  EXPECT_FALSE(value_of(R"({"a":1})").is_equal(value_of(R"({"a":1,"b":2})")));
  EXPECT_FALSE(BatchValue(1.0).is_equal(BatchValue("1")));
  auto p1 = std::make_shared<const ProfileHandle>(ProfileHandle{"icc-sha256:ab", nullptr});
  auto p2 = std::make_shared<const ProfileHandle>(ProfileHandle{"icc-sha256:ab", nullptr});
  EXPECT_TRUE(BatchValue(p1).is_equal(BatchValue(p2)));
}

TEST(BatchValue, CanonicalText) {
  EXPECT_EQ(value_of(R"({"b":1,"a":[true,null]})").canonical_text(), R"({"a":[true,null],"b":1.0})");
  EXPECT_EQ(value_of("[0.5,250]").canonical_text(), "[0.5,250.0]");
  EXPECT_EQ(BatchValue(std::string("q\"\\\n")).canonical_text(), R"("q\"\\\u000a")");
  auto p = std::make_shared<const ProfileHandle>(ProfileHandle{"icc-sha256:ab", nullptr});
  EXPECT_EQ(BatchValue(p).canonical_text(), "@\"icc-sha256:ab\"");
}

TEST(BatchValue, CalculationsShowTheirObjectForm) {
  testing::FakeHost::install();
  auto calc = CalculatedLength::init(*value_of(R"j({"calc":"calc(50% + 4px)","env":[4,50]})j").object());
  ASSERT_TRUE(calc);
  BatchValue v(calc);
  EXPECT_EQ(v.canonical_text(), R"j({"calc":"calc(50% + 4px)","env":[4.0,50.0]})j");
  EXPECT_EQ(v.length(200), 104);
}

TEST(BatchValue, SrgbChannels) {
  using V = std::optional<std::vector<double>>;
  struct Case {
    const char* json;
    bool dark;
    V want;
  } cases[] = {
      {"[10,20,30,255]", false, V({10, 20, 30, 255})},
      {"[[0,0,0,255],[255,255,255,255]]", true, V({255, 255, 255, 255})},
      {"[[0,0,0,255],[255,255,255,255]]", false, V({0, 0, 0, 255})},
      {R"({"c":[1,2,3,4]})", true, V({1, 2, 3, 4})},
      {R"({"sys":"labelColor"})", false, std::nullopt},
      {R"({"cs":[{"s":"cg:kCGColorSpaceSRGB","v":[1,0,0.5,1]}]})", false, V({255, 0, 128, 255})},
      {R"({"cs":[{"s":"cg:kCGColorSpaceSRGB","v":[1,0,0.5,1]}]})", true, V({255, 0, 128, 255})},
      {R"({"cs":[{"s":"cg:kCGColorSpaceSRGB","v":[0,0,0,1]},{"s":"cg:kCGColorSpaceSRGB","v":[1,1,1,1]}]})", true,
       V({255, 255, 255, 255})},
      {R"({"cs":[{"s":"cg:kCGColorSpaceSRGB","v":[1,0,1]}]})", false, std::nullopt},
      {R"({"cs":[{"s":"cg:NoSuchSpace","v":[1,0,0,1]}]})", false, std::nullopt},
      {R"({"cs":[{"s":"kCGColorSpaceSRGB","v":[1,0,0,1]}]})", false, std::nullopt},
      {"[1,2,3]", false, std::nullopt},
      {"\"red\"", false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(value_of(c.json).srgb_channels(c.dark), c.want) << c.json;
}

TEST(BatchValue, DisplayP3RedLiesOutsideSrgb) {
  auto red = value_of(R"({"cs":[{"s":"cg:kCGColorSpaceDisplayP3","v":[1,0,0,1]}]})").srgb_channels(false);
  ASSERT_TRUE(red);
  EXPECT_GT((*red)[0], 255);
  EXPECT_LT((*red)[1], 0);
}

TEST(BatchValue, ColourTests) {
  struct Case {
    const char* json;
    bool dynamic, system, named;
  } cases[] = {
      {R"({"cs":[{"s":"cg:x","v":[]}]})", false, false, true},
      {R"({"cs":[{},{}]})", true, false, true},
      {"[[0,0,0,255],[1,1,1,255]]", true, false, true},
      {"[0,0,0,255]", false, false, true},
      {R"({"sys":"named:systemRed"})", true, true, true},
      {R"({"sys":"labelColor"})", true, true, false},
      {R"({"sys":3})", true, false, true},
      {R"([1,{"x":{"sys":"a"}}])", false, true, true},
      {"3", false, false, true},
  };
  for (const auto& c : cases) {
    auto v = value_of(c.json);
    EXPECT_EQ(v.is_dynamic_color(), c.dynamic) << c.json;
    EXPECT_EQ(v.contains_system_color(), c.system) << c.json;
    EXPECT_EQ(v.sys_color_is_named(), c.named) << c.json;
  }
  EXPECT_TRUE(value_of(R"({"cs":[]})").has_color_space());
  EXPECT_FALSE(value_of(R"({"c":[]})").has_color_space());
}

}  // namespace
}  // namespace front::core
