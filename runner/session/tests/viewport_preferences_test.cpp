#include "runner/session/viewport_preferences.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

TEST(ViewportPreferences, RoundTripEveryCodeInRange) {
  int checked = 0;
  for (std::uint8_t pointer = 0; pointer < 3; ++pointer)
    for (std::uint8_t hover = 0; hover < 2; ++hover)
      for (std::uint8_t any = 0; any < 8; ++any)
        for (std::uint8_t mode = 0; mode < 7; ++mode)
          for (std::uint8_t known = 0; known < 2; ++known) {
            ViewportPreferences p;
            p.pointer = pointer;
            p.hover = hover;
            p.any_pointer = any;
            p.display_mode = mode;
            p.orientation_known = known;
            p.orientation_type = 2;
            p.orientation_angle = 3;
            p.screen_reader = 2;
            p.color_gamut = 2;
            p.update = 1;
            p.contrast = 3;
            p.dark = p.fullscreen = p.flag_14 = p.flag_19 = 1;
            ViewportPreferences expected = p;
            std::uint8_t implied = static_cast<std::uint8_t>(((hover ? 2 : 6) - pointer) & 7);
            expected.any_pointer = static_cast<std::uint8_t>(any & ~implied & 7);
            if (!known) expected.orientation_type = expected.orientation_angle = 0;
            EXPECT_EQ(unpack_preferences(pack_media_features(p)), expected);
            ++checked;
          }
  EXPECT_EQ(checked, 3 * 2 * 8 * 7 * 2);
}

TEST(ViewportPreferences, UnpackingOutOfRangeCodes) {
  EXPECT_EQ(unpack_preferences(7u << 11).display_mode, 0);
  EXPECT_EQ(unpack_preferences(3u << 17).screen_reader, 0);
  EXPECT_EQ(unpack_preferences(3u << 8).color_gamut, 2);
  EXPECT_EQ(unpack_preferences(3u << 15).update, 2);
  EXPECT_EQ(unpack_preferences(3u << 5).pointer, 2);
  EXPECT_EQ(pack_media_features(ViewportPreferences{}) >> 29, 0u);
}

}  // namespace
}  // namespace runner
