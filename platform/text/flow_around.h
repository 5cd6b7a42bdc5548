// Text flow around exclusion shapes: the text as shaped here (one advance
// per grapheme cluster) goes to the text-flow library once per shaped text;
// each flow places line fragments in the free bands beside the shapes, and
// the fragments become the lines of a paragraph with their own origins.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/text/layout.h"

namespace platform::text {

struct TextFlowShape {
  std::uint32_t kind = 0;  // 0 circle, 1 ellipse, 2 rounded rectangle, 3 polygon, 4 spans, 5 even-odd polygon
  float x = 0, y = 0, a = 0, b = 0, radius = 0;
  std::vector<std::pair<float, float>> pairs;
  bool operator==(const TextFlowShape&) const = default;

  using Property = std::variant<double, std::string, std::vector<std::vector<double>>>;
  // A shape from a node's shape value; none for an unknown kind.
  static std::optional<TextFlowShape> from_properties(const std::map<std::string, Property>& properties);
  TextFlowShape offset(float dx, float dy) const;
};

// The text a flow works on: runs of collapsible white space become one space
// and zero width spaces (the length stays), unless white space is kept.
std::u16string collapse_for_flow(std::u16string_view text, int white_space);

// Lays a shaped text out around shapes at a width. When the flow cannot be
// made, the plain paragraph with `flow_incomplete` set.
Paragraph flow_paragraph(FontSet& fonts, const std::shared_ptr<const ShapedText>& shape,
                         const std::vector<TextFlowShape>& shapes, double width);

}  // namespace platform::text
