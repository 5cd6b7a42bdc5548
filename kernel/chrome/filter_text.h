// The `filter` list and `drag_timeline` written back as CSS text, with the
// style-text conventions (widened number text, `resolve_roles` for colours).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/style/color.h"

namespace kernel::chrome {

struct FilterFunction {
  // In code order.
  enum Kind : std::uint8_t {
    Url = 0, Blur, Brightness, Contrast, DropShadow, Grayscale, HueRotate, Invert, Opacity, Saturate, Sepia,
  };
  Kind kind = Blur;
  std::string id;                    // Url: the element id without "#"
  float value = 0;                   // radius, amount or angle; DropShadow: offset x
  float y = 0, blur = 0;             // DropShadow
  std::optional<style::Color> color; // DropShadow, when declared
};

struct DragTimeline {
  std::string name;
  bool y_axis = false;
};

std::string filter_list_css(const std::vector<FilterFunction>& items, bool resolve_roles);
std::string drag_timeline_css(const std::optional<DragTimeline>& value);

}  // namespace kernel::chrome
