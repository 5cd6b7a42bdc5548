#pragma once
// The SVG presentation values that are more than a keyword: paints, marker
// references, the paint order and dash arrays; and the aspect ratio.

#include <optional>
#include <string_view>

#include "kernel/style/computed.h"

namespace kernel::style {

std::optional<Paint> parse_svg_paint(std::string_view text);
std::optional<MarkerRef> parse_marker_ref(std::string_view text);
std::optional<PaintOrderValue> parse_paint_order(std::string_view text);
std::optional<DashArray> parse_dash_array(std::string_view text);
std::optional<AspectRatio> parse_aspect_ratio(std::string_view text);

void write_paint(std::string& out, const Paint& p);
void write_marker_ref(std::string& out, const MarkerRef& m);
void write_paint_order(std::string& out, const PaintOrderValue& p);
void write_dash_array(std::string& out, const DashArray& d);
void write_aspect_ratio(std::string& out, const AspectRatio& a);

}  // namespace kernel::style
