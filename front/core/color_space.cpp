#include "front/core/color_space.h"

#include <array>
#include <cmath>
#include <string>

namespace front::core {
namespace {

double srgb_encode(double linear) {
  double a = std::fabs(linear);
  double e = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
  return std::copysign(e, linear);
}
double srgb_decode(double encoded) {
  double a = std::fabs(encoded);
  double l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return std::copysign(l, encoded);
}

enum class Model { srgb, linear_srgb, display_p3, gray_gamma22, linear_gray };

class NamedSpace final : public ColorSpace {
 public:
  explicit NamedSpace(Model m) : model_(m) {}
  int components() const override {
    return model_ == Model::gray_gamma22 || model_ == Model::linear_gray ? 1 : 3;
  }
  std::optional<std::vector<double>> to_srgb(std::span<const double> v,
                                             RenderingIntent) const override {
    if (static_cast<int>(v.size()) != components() + 1) return std::nullopt;
    double alpha = v.back();
    switch (model_) {
      case Model::srgb:
        return std::vector<double>{v[0], v[1], v[2], alpha};
      case Model::linear_srgb:
        return std::vector<double>{srgb_encode(v[0]), srgb_encode(v[1]), srgb_encode(v[2]), alpha};
      case Model::display_p3: {
        // Display P3 shares sRGB's transfer curve and white point.
        static constexpr std::array<std::array<double, 3>, 3> m{{
            {1.2249401, -0.2249404, 0.0},
            {-0.0420569, 1.0420571, 0.0},
            {-0.0196376, -0.0786361, 1.0982735},
        }};
        double l[3] = {srgb_decode(v[0]), srgb_decode(v[1]), srgb_decode(v[2])};
        std::vector<double> out(4);
        for (int r = 0; r < 3; ++r)
          out[r] = srgb_encode(m[r][0] * l[0] + m[r][1] * l[1] + m[r][2] * l[2]);
        out[3] = alpha;
        return out;
      }
      case Model::gray_gamma22: {
        double g = srgb_encode(std::pow(std::fabs(v[0]), 2.2));
        return std::vector<double>{g, g, g, alpha};
      }
      case Model::linear_gray: {
        double g = srgb_encode(v[0]);
        return std::vector<double>{g, g, g, alpha};
      }
    }
    return std::nullopt;
  }

 private:
  Model model_;
};

struct Named {
  std::string_view name;
  Model model;
};
constexpr Named kNamedSpaces[] = {
    {"kCGColorSpaceSRGB", Model::srgb},
    {"kCGColorSpaceExtendedSRGB", Model::srgb},
    {"kCGColorSpaceLinearSRGB", Model::linear_srgb},
    {"kCGColorSpaceExtendedLinearSRGB", Model::linear_srgb},
    {"kCGColorSpaceDisplayP3", Model::display_p3},
    {"kCGColorSpaceExtendedDisplayP3", Model::display_p3},
    {"kCGColorSpaceGenericGrayGamma2_2", Model::gray_gamma22},
    {"kCGColorSpaceLinearGray", Model::linear_gray},
    {"kCGColorSpaceExtendedLinearGray", Model::linear_gray},
};

}  // namespace

std::shared_ptr<const ColorSpace> named_color_space(std::string_view name) {
  for (const auto& n : kNamedSpaces)
    if (n.name == name) return std::make_shared<const NamedSpace>(n.model);
  return nullptr;
}

}  // namespace front::core
