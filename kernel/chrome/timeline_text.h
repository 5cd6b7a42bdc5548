// Scroll-driven animation settings and grid placements written back as CSS
// text, with the style-text conventions (canonical output, shortest
// single-precision numbers). Timeline names are written as stored; grid line
// names as CSS identifiers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kernel::chrome {

using TimelineName = std::optional<std::string>;

struct TimelineScope {
  enum Kind : std::uint8_t { None = 0, All = 1, Name = 2 };
  Kind kind = None;
  std::string name;
};

// Range names: 0 cover, 1 contain, 2 entry, 3 exit, 4 entry-crossing,
// 5 exit-crossing; 255 none.
inline constexpr std::uint8_t kNoRangeName = 255;
struct AnimationRange {
  std::uint32_t start_kind = 1;  // 0 px, 1 percent, 2 the whole value is normal
  float start = 0;
  std::uint8_t start_name = kNoRangeName;
  std::uint32_t end_kind = 1;  // 0 px, 1 percent
  float end = 100;
  std::uint8_t end_name = kNoRangeName;
};

struct ViewTimelineInset {
  std::uint32_t start_kind = 2;  // 0 px, 1 percent, 2 auto
  float start = 0;
  std::uint32_t end_kind = 2;
  float end = 0;
};

struct GridLine {
  enum Kind : std::uint16_t { Auto = 0, Line = 1, Named = 2, Span = 3, NamedSpan = 4 };
  Kind kind = Auto;
  std::uint16_t number = 0;  // signed for Line; 0 means none for Named and NamedSpan
  std::string name;
};
struct GridPlacement {
  GridLine start, end;
};

std::string animation_timeline_css(const TimelineName& name);
std::string timeline_scope_css(const TimelineScope& scope);
std::string timeline_name_css(const TimelineName& name);
std::string animation_range_css(const AnimationRange& range);
std::string view_timeline_inset_css(const ViewTimelineInset& inset);
std::string grid_line_css(const GridLine& line);
std::string grid_placement_css(const GridPlacement& placement);

}  // namespace kernel::chrome
