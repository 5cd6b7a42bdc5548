#pragma once
// Colour spaces that colour values in a batch may name: the spaces known by
// name ("cg:" followed by the name) and the spaces built from ICC profiles.
// Each converts its components to sRGB on 0..1 (alpha last).

#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace front::core {

enum class RenderingIntent { perceptual, relativeColorimetric, absoluteColorimetric, saturation };

class ColorSpace {
 public:
  virtual ~ColorSpace() = default;
  // Colour components, alpha not counted.
  virtual int components() const = 0;
  // Components followed by alpha, to red, green, blue, alpha in sRGB; none
  // when the conversion fails.
  virtual std::optional<std::vector<double>> to_srgb(std::span<const double> values,
                                                     RenderingIntent intent) const = 0;
};

// A space known by its platform name (for example "kCGColorSpaceDisplayP3"),
// or none.
std::shared_ptr<const ColorSpace> named_color_space(std::string_view name);

}  // namespace front::core
