#pragma once
// The `loramViewport` value: the fields the plan declares for it, filled
// from the viewport in the declared order.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "plan/value.h"
#include "runner/media/viewport_media.h"

namespace plan {
struct Plan;
}

namespace runner {

struct SegmentRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// What the viewport holds beside its media facts.
struct ViewportExtras {
  std::string gpu_tier;
  bool accessibility_text_size = false;
  std::array<double, 4> safe_area{};  // top, right, bottom, left
  std::vector<SegmentRect> segments;
};

// `record_type` is the record type the plan declares for `loramViewport`.
std::expected<plan::Value, std::string> viewport_fields(const plan::Plan& plan, std::uint32_t record_type,
                                                        const ViewportFacts& facts, const ViewportExtras& extras);

}  // namespace runner
