#pragma once
// Readers that other subsystems install once for the property parser: clip
// paths and filters (the SVG scene), transition and animation lists (the
// motion engine) and exclusion shapes (the text-flow engine). Until one is
// installed, its properties are refused with their own error kind.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kernel::style {

enum class ExternalGrammar : std::uint8_t {
  ClipPath,
  Filter,
  Transitions,
  Animations,
  ShapeOutside
};

// The typed value an installed reader gives; the kernel keeps it as it is.
struct ExternalValue {
  std::shared_ptr<const void> value;
  std::string text;  // the value text as read
  friend bool operator==(const ExternalValue& a, const ExternalValue& b) {
    return a.value == b.value && a.text == b.text;
  }
};
using ExternalReader = std::function<std::optional<std::shared_ptr<const void>>(std::string_view)>;

// Once per grammar for the process; a second installation is refused (false).
bool install_external_reader(ExternalGrammar grammar, ExternalReader reader);
const ExternalReader* external_reader(ExternalGrammar grammar);

// The motion engine's readers of scale texts (x and y factors) and of an
// angle with an optional rotation axis.
using ScaleReader = std::function<std::optional<std::pair<double, double>>(std::string_view)>;
struct RotationAxisReading {
  float angle = 0;
  double x = 0, y = 0, z = 1;
};
using RotationAxisReader = std::function<std::optional<RotationAxisReading>(std::string_view)>;
// The motion engine's check of the animation lists of exit_animation and the
// view transitions: true to accept (it also refuses non-empty lists while
// CSS animations are not linked into the program).
using AnimationCheck = std::function<bool(const std::shared_ptr<const void>& list)>;
bool install_animation_check(AnimationCheck check);
const AnimationCheck* animation_check();
bool install_scale_reader(ScaleReader reader);
bool install_rotation_axis_reader(RotationAxisReader reader);
const ScaleReader* scale_reader();
const RotationAxisReader* rotation_axis_reader();

}  // namespace kernel::style
