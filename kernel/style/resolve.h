#pragma once
// Resolution of stored lengths to pixels against a node's environment, and
// the environment values that env() and var() references read.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/style/calc.h"
#include "kernel/style/value.h"

namespace kernel::style {

struct CustomProperty {
  std::shared_ptr<const std::string> name;  // "--" included
  std::optional<CalcNode> value;            // absent: counts as not declared
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

// What a node's lengths are resolved against.
struct ResolveEnv {
  bool document = false;  // the document's own environment: no custom properties
  float viewport_width = 0, viewport_height = 0;
  bool viewport_override = false;
  float override_width = 0, override_height = 0;
  bool has_container = false;
  float container_width = 0, container_height = 0;
  float root_font_size = 16;
  float font_size = 16;
  float safe_area[4] = {0, 0, 0, 0};  // top, right, bottom, left
  bool has_titlebar = false;
  Rect titlebar;
  Rect keyboard;
  bool right_to_left = false;
  std::uint8_t segment_columns = 0, segment_rows = 0;
  std::vector<Rect> segments;
  std::vector<CustomProperty> custom_properties;
};

// LORAM_STRICT_LOCAL_INSETS=1, read once: node-only references resolved
// against the document's environment stop the program instead of falling
// back.
bool strict_local_insets();

// The value of an env() reference, when the environment has one.
std::optional<double> env_value(std::uint8_t kind, std::uint8_t index, const ResolveEnv& env);
const CustomProperty* find_custom_property(const ResolveEnv& env, std::string_view name);
// The tree form of a compact length; nothing for auto, sizing keywords and
// deferred declarations.
std::optional<CalcNode> style_length_to_calc(const StyleLength& length);
// The base of a viewport or container unit.
double relative_unit_base(CalcUnit unit, const ResolveEnv& env);

std::optional<double> eval_calc_px(const CalcNode& node, const ResolveEnv& env,
                                   std::optional<double> base);
std::optional<CalcNode> substitute_calc_refs(const CalcNode& node, const ResolveEnv& env);
struct CalcExtent {
  std::size_t values = 0;
  std::size_t depth = 0;
};
CalcExtent calc_extent(const CalcNode& node);
bool calc_needs_unknown(const CalcNode& node, const ResolveEnv& env);

// Everything the environment fixes; percentages (and calculations holding
// them) stay for the caller. Unresolvable lengths give auto.
StyleLength resolve_length_px(const StyleLength& length, const ResolveEnv& env);
std::optional<double> resolve_length_with_base(const StyleLength& length, const ResolveEnv& env,
                                               std::optional<double> base);

// A deferred declaration rewritten with the node's env() values and parsed
// as its property; a tree handle comes back unchanged.
// True when two pieces joined would read back as other tokens.
bool needs_separator(std::string_view left, std::string_view right);
std::optional<StyleLength> substitute_style_vars(const CalcHandle& handle, const ResolveEnv& env);

}  // namespace kernel::style
