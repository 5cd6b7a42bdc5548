#pragma once
// The inline boxes of a whole paragraph: every boxed background of the
// paragraph's runs registered once in one shared box list (a box spanning
// several runs or lines has one extent, one padding and one nesting depth),
// and empty inline elements attached to the character before them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "front/inline/inline_fills.h"

namespace front::inline_text {

// The registration state of one paragraph's pass.
struct BoxTable {
  std::vector<InlineBoxes::Box> boxes;
  std::map<std::uint32_t, std::size_t> index;  // box id to position
  bool needs_boxes = false;
};

// Registers a background and its outer chain over `range`; answers the
// positions of the boxes this call created.
std::vector<std::int64_t> collect_inline_boxes(const InlineBackground& background, platform::text::TextRange range,
                                               BoxTable& table);

struct BackgroundSpan {
  platform::text::TextRange range;
  std::shared_ptr<const InlineBackground> background;
};

struct EmptyInline {
  std::int64_t offset = 0;  // where the empty element sits (UTF-16)
  std::shared_ptr<const InlineBackground> background;
  double past = 0;
};

struct AttachedBoxes {
  // The list every boxed background now reads; none when no background needs
  // box geometry (plain colour spans are painted per run).
  std::shared_ptr<const InlineBoxes> boxes;
  // The paragraph's backgrounds, boxed ones replaced by their copies.
  std::vector<BackgroundSpan> backgrounds;
  // Empty elements, on the character before each.
  std::vector<std::pair<platform::text::TextRange, std::vector<EmptyBoxes>>> empty_boxes;
};

// The whole-paragraph pass over `text`; none when no box was registered.
// `edge_room` / `room_run`: some character carries inline edge room or a
// room run. `rtl`: the paragraph's base direction at its first character.
std::optional<AttachedBoxes> attach_inline_boxes(std::u16string_view text, const std::vector<BackgroundSpan>& spans,
                                                 const std::vector<EmptyInline>& empties, bool edge_room,
                                                 bool room_run, bool rtl);

// A colour from the host's components: four sRGB numbers out of 255, or
// nine with a colour-space index (0 extended sRGB, 1 extended Display P3,
// 2 extended linear sRGB) and the colour unscaled in its last four.
struct HostColor {
  enum class Space : std::uint8_t { srgb, extended_srgb, extended_display_p3, extended_linear_srgb };
  Space space = Space::srgb;
  double red = 0, green = 0, blue = 0, alpha = 0;
  bool operator==(const HostColor&) const = default;
};
std::optional<HostColor> color_from_components(const std::vector<double>& components);

}  // namespace front::inline_text
