#include <gtest/gtest.h>

#include "kernel/chrome/filter_text.h"
#include "kernel/style/color_text.h"

namespace kernel::chrome {
namespace {

FilterFunction f(FilterFunction::Kind k, float v) {
  FilterFunction r;
  r.kind = k;
  r.value = v;
  return r;
}

TEST(FilterText, Lists) {
  EXPECT_EQ(filter_list_css({}, true), "none");
  EXPECT_EQ(filter_list_css({f(FilterFunction::Blur, 2), f(FilterFunction::Opacity, 0.5f)}, true),
            "blur(2px) opacity(0.5)");
  EXPECT_EQ(filter_list_css({f(FilterFunction::Sepia, 0.1f)}, true), "sepia(0.10000000149011612)");
  FilterFunction shadow = f(FilterFunction::DropShadow, 1);
  shadow.y = 2;
  shadow.blur = 3;
  EXPECT_EQ(filter_list_css({shadow}, true), "drop-shadow(1px 2px 3px)");
  shadow.color = style::Color::from_rgba(0xFF0000FF);
  std::string red;
  style::write_color_css(red, *shadow.color, false);
  EXPECT_EQ(filter_list_css({shadow}, true), "drop-shadow(1px 2px 3px " + red + ")");
  FilterFunction url;
  url.kind = FilterFunction::Url;
  url.id = "glow";
  EXPECT_EQ(filter_list_css({url, f(FilterFunction::HueRotate, 90), f(FilterFunction::Invert, 1)}, false),
            "url(#glow) hue-rotate(90deg) invert(1)");
  EXPECT_EQ(filter_list_css({f(FilterFunction::Brightness, 2), f(FilterFunction::Contrast, 3),
                             f(FilterFunction::Grayscale, 1), f(FilterFunction::Saturate, 0)},
                            true),
            "brightness(2) contrast(3) grayscale(1) saturate(0)");
}

TEST(FilterText, DragTimeline) {
  EXPECT_EQ(drag_timeline_css(std::nullopt), "none");
  EXPECT_EQ(drag_timeline_css(DragTimeline{"--pan", true}), "--pan y");
  EXPECT_EQ(drag_timeline_css(DragTimeline{"--pan", false}), "--pan x");
}

}  // namespace
}  // namespace kernel::chrome
