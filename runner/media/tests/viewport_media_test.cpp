#include "runner/media/viewport_media.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

std::string feature(const ViewportFacts& f, std::string_view name) {
  auto v = media_feature_value(f, name);
  return v ? plan::value_debug_string(*v) : "none";
}

TEST(MediaFeatures, OrientationFromTheSize) {
  ViewportFacts f;
  f.width = 390;
  f.height = 844;
  EXPECT_EQ(feature(f, "orientationType"), "Str(\"portrait-primary\")");
  EXPECT_EQ(feature(f, "orientationAngle"), "Number(0.0)");
  std::swap(f.width, f.height);
  EXPECT_EQ(feature(f, "orientationType"), "Str(\"landscape-primary\")");
  f.orientation_known = true;
  f.orientation_type = 2;
  f.orientation_quarter_turns = 2;
  EXPECT_EQ(feature(f, "orientationType"), "Str(\"portrait-secondary\")");
  EXPECT_EQ(feature(f, "orientationAngle"), "Number(180.0)");
}

TEST(MediaFeatures, PointersAndHover) {
  ViewportFacts f;
  f.pointer = 1;
  f.any_pointer = 2;
  EXPECT_EQ(feature(f, "anyPointer"), "List([Str(\"coarse\"), Str(\"fine\")])");
  f.pointer = 2;
  f.any_pointer = 0;
  EXPECT_EQ(feature(f, "anyPointer"), "List([])");
  f.hover_none = true;
  f.any_pointer = 4;
  EXPECT_EQ(feature(f, "hover"), "Str(\"none\")");
  EXPECT_EQ(feature(f, "anyHover"), "Str(\"hover\")");
  EXPECT_EQ(feature(f, "pointer"), "Str(\"none\")");
  f.pointer = 9;
  EXPECT_EQ(feature(f, "pointer"), "Str(\"none\")");
}

TEST(MediaFeatures, WordsOptionsAndUnknownNames) {
  ViewportFacts f;
  EXPECT_EQ(feature(f, "devicePixelRatio"), "Option(None)");
  f.device_pixel_ratio = 2;
  EXPECT_EQ(feature(f, "devicePixelRatio"), "Option(Some(Number(2.0)))");
  f.display_mode = 9;
  EXPECT_EQ(feature(f, "displayMode"), "Str(\"tabbed\")");
  f.prefers_dark = true;
  EXPECT_EQ(feature(f, "prefersColorScheme"), "Str(\"dark\")");
  EXPECT_EQ(feature(f, "Width"), "none");
  EXPECT_EQ(feature(f, "any-pointer"), "none");
}

TEST(OrientationLock, Json) {
  OrientationLock lock;
  lock.types = 12;
  lock.by.push_back({3, "main"});
  EXPECT_EQ(write_orientation_lock_json(lock),
            R"({"types":12,"orientations":["landscape-primary","landscape-secondary"],"natural":false,"current":false,"by":[[3,"main"]]})");
  lock.by[0].word = "a\"b";
  EXPECT_EQ(write_orientation_lock_json(lock).substr(103), R"("by":[[3,"a\"b"]]})");
  OrientationLock odd;
  odd.types = 16;
  EXPECT_EQ(write_orientation_lock_json(odd), R"({"types":16,"orientations":[],"natural":false,"current":false,"by":[]})");
}

}  // namespace
}  // namespace runner
