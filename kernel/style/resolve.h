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

// A raw safe area of a native target.
struct TargetSafeArea {
  bool available = false;
  float insets[4] = {0, 0, 0, 0};  // top, right, bottom, left
};
struct TargetInfo {
  struct NativeEntry {
    std::uint8_t near_kinds = 0;  // bit k: stands for near target k (owner 0 ... column 5)
    TargetSafeArea safe_area;
  };
  struct FarEntry {
    std::uint8_t kind = 0;  // presenter 0 ... screen 6
    TargetSafeArea safe_area;
  };
  std::vector<NativeEntry> native_chain;  // entry 1 is the node's owner
  std::vector<FarEntry> far_targets;
  std::vector<std::pair<std::string, TargetSafeArea>> named_targets;
};
// The insets the host observes for a box: per inset family and physical edge.
struct ObservedInsets {
  std::optional<float> values[11][4];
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
  std::optional<ObservedInsets> observed;  // node-only
  std::optional<TargetInfo> targets;       // node-only
};

// LORAM_STRICT_LOCAL_INSETS=1, read once: node-only references resolved
// against the document's environment stop the program instead of falling
// back.
bool strict_local_insets();

// The value of an env() reference, when the environment has one.
std::optional<double> env_value(std::uint8_t kind, std::uint8_t index, const ResolveEnv& env);
// The built-in inset and segment properties of var().
std::optional<double> observation_var_value(const ResolveEnv& env, const CalcNode& node);
std::optional<TargetSafeArea> target_safe_area(const TargetInfo& targets, const CalcNode& node);
std::optional<double> segment_var_value(const ResolveEnv& env, const CalcNode& node);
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
// Declaration text rewritten with a node's values (or, without an
// environment, only checked): em becomes px at the font size, env() the
// value the environment knows or its fallback, var() the custom property's
// value or its fallback. needs_node tells that the text holds var() or an
// env() with a fallback.
struct Substituted {
  std::string text;
  bool needs_node = false;
};
std::optional<Substituted> substitute_calc_text(std::string_view text, const ResolveEnv* env);

// True when two pieces joined would read back as other tokens.
bool needs_separator(std::string_view left, std::string_view right);
std::optional<StyleLength> substitute_style_vars(const CalcHandle& handle, const ResolveEnv& env);

}  // namespace kernel::style
