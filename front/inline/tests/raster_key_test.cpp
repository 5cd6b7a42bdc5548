#include "front/inline/raster_key.h"

#include <gtest/gtest.h>

#include <cmath>

namespace front::inline_text {
namespace {

TextRasterKey key_of(const std::string& text) {
  TextRasterKey k;
  platform::text::Run run;
  run.text = text;
  k.spec.runs.push_back(run);
  k.width = 100;
  k.height = 20;
  k.box = {0, 0, 100, 20};
  k.scale = 2;
  k.base_hash = 42;
  return k;
}

TEST(TextRasterKey, EqualityAndHash) {
  TextRasterKey a = key_of("hello"), b = key_of("hello");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // A clip at -0 is the clip at 0, in equality and in the hash.
  a.clip = RasterRect{0, 0, 10, 10};
  b.clip = RasterRect{-0.0, 0, 10, 10};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  b.clip.reset();
  EXPECT_FALSE(a == b);
  // The paragraph description decides last, when everything else is equal.
  TextRasterKey c = key_of("hello"), d = key_of("world");
  EXPECT_FALSE(c == d);
  EXPECT_EQ(c.hash(), d.hash());  // the base hash stands for the text
  d = key_of("hello");
  d.room = RasterRect{0, 0, 50, 20};
  EXPECT_FALSE(c == d);
  EXPECT_NE(c.hash(), d.hash());
}

TEST(TextRasterKey, PlainColours) {
  using Space = HostColor::Space;
  EXPECT_TRUE(is_plain_color({Space::srgb, 1, 0, 0.5, 1}));
  EXPECT_TRUE(is_plain_color({Space::extended_srgb, 0, 0, 0, 0.3}));
  EXPECT_FALSE(is_plain_color({Space::extended_srgb, 1.2, 0, 0, 1}));  // needs headroom
  EXPECT_FALSE(is_plain_color({Space::extended_srgb, -0.1, 0, 0, 1}));
  EXPECT_FALSE(is_plain_color({Space::extended_display_p3, 0.5, 0.5, 0.5, 1}));
  EXPECT_FALSE(is_plain_color({Space::srgb, std::nan(""), 0, 0, 1}));
}

}  // namespace
}  // namespace front::inline_text
