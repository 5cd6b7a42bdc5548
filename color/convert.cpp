// Conversion between colour spaces, with linear-light sRGB as the pivot.
// The formulas and matrices are those of the CSS Color 4 sample code; every
// transfer function mirrors negative values.
#include <algorithm>
#include <cmath>

#include "color/color.h"

namespace color {
namespace {

using M3 = double[3][3];

constexpr M3 kXyz65ToLinSrgb = {{3.2409699419045226, -1.537383177570094, -0.4986107602930034},
                                {-0.9692436362808796, 1.8759675015077202, 0.04155505740717559},
                                {0.05563007969699366, -0.20397695888897652, 1.0569715142428786}};
constexpr M3 kLinSrgbToXyz65 = {{0.41239079926595934, 0.357584339383878, 0.1804807884018343},
                                {0.21263900587151027, 0.715168678767756, 0.07219231536073371},
                                {0.01933081871559182, 0.11919477979462598, 0.9505321522496607}};
constexpr M3 kLinP3ToXyz65 = {{0.4865709486482162, 0.26566769316909306, 0.1982172852343625},
                              {0.2289745640697488, 0.6917385218365064, 0.079286914093745},
                              {0.0, 0.04511338185890264, 1.043944368900976}};
constexpr M3 kXyz65ToLinP3 = {{2.493496911941425, -0.9313836179191239, -0.40271078445071684},
                              {-0.8294889695615747, 1.7626640603183463, 0.023624685841943577},
                              {0.03584583024378447, -0.07617238926804182, 0.9568845240076872}};
constexpr M3 kLinA98ToXyz65 = {{0.5766690429101305, 0.1855582379065463, 0.1882286462349947},
                               {0.29734497525053605, 0.6273635662554661, 0.07529145849399788},
                               {0.02703136138641234, 0.07068885253582723, 0.9913375368376388}};
constexpr M3 kXyz65ToLinA98 = {{2.0415879038107465, -0.5650069742788596, -0.34473135077832956},
                               {-0.9692436362808795, 1.8759675015077202, 0.04155505740717557},
                               {0.013444280632031142, -0.11836239223101838, 1.0151749943912054}};
constexpr M3 kLinRec2020ToXyz65 = {{0.6369580483012914, 0.14461690358620832, 0.1688809751641721},
                                   {0.2627002120112671, 0.6779980715188708, 0.05930171646986196},
                                   {0.000000000000000, 0.028072693049087428, 1.060985057710791}};
constexpr M3 kXyz65ToLinRec2020 = {{1.716651187971268, -0.355670783776392, -0.253366281373660},
                                   {-0.666684351832489, 1.616481236634939, 0.0157685458139111},
                                   {0.017639857445311, -0.042770613257809, 0.942103121235474}};
constexpr M3 kLinProphotoToXyz50 = {{0.7977666449006423, 0.13518129740053308, 0.0313477341283922},
                                    {0.2880748288194013, 0.711835234241873, 0.00008993693872564},
                                    {0.0, 0.0, 0.8251046025104602}};
constexpr M3 kXyz50ToLinProphoto = {{1.3457868816471583, -0.25557208737979464, -0.05110186497554526},
                                    {-0.5446307051249019, 1.5082477428451468, 0.02052744743642139},
                                    {0.0, 0.0, 1.2119675456389452}};
constexpr M3 kD50ToD65 = {{0.955473421488075, -0.02309845494876471, 0.06325924320057072},
                          {-0.0283697093338637, 1.0099953980813041, 0.021041441191917323},
                          {0.012314014864481998, -0.020507649298898964, 1.330365926242124}};
constexpr M3 kD65ToD50 = {{1.0479297925449969, 0.022946870601609652, -0.05019226628920524},
                          {0.02962780877005599, 0.9904344267538799, -0.017073799063418826},
                          {-0.009243040646204504, 0.015055191490298152, 0.7518742814281371}};

struct V3 {
  double x, y, z;
};

V3 mul(const M3& m, V3 v) {
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

template <typename F>
V3 each(V3 v, F f) {
  return {f(v.x), f(v.y), f(v.z)};
}

template <typename F>
double mirrored(double v, F f) {
  double a = std::fabs(v);
  double r = f(a);
  return v < 0 ? -r : r;
}

double a98_decode(double v) { return mirrored(v, [](double a) { return std::pow(a, 563.0 / 256.0); }); }
double a98_encode(double v) { return mirrored(v, [](double a) { return std::pow(a, 256.0 / 563.0); }); }
double prophoto_decode(double v) {
  return mirrored(v, [](double a) { return a <= 1.0 / 32 ? a / 16 : std::pow(a, 1.8); });
}
double prophoto_encode(double v) {
  return mirrored(v, [](double a) { return a < 1.0 / 512 ? 16 * a : std::pow(a, 1 / 1.8); });
}
constexpr double kRecAlpha = 1.09929682680944;
constexpr double kRecBeta = 0.018053968510807;
double rec2020_decode(double v) {
  return mirrored(v, [](double a) {
    return a < 0.08124285829863151 ? a / 4.5 : std::pow((a + kRecAlpha - 1) / kRecAlpha, 1 / 0.45);
  });
}
double rec2020_encode(double v) {
  return mirrored(v, [](double a) { return a < kRecBeta ? 4.5 * a : kRecAlpha * std::pow(a, 0.45) - (kRecAlpha - 1); });
}
double pq_decode(double v) {
  if (!(v > 0)) v = 0;
  constexpr double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  double p = std::pow(v, 1 / m2);
  double y = std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1);
  return y * 10000 / 203;
}
double hlg_decode(double v) {
  double r = mirrored(v, [](double a) {
    return a <= 0.5 ? a * a / 3 : (std::exp((a - 0.55991073) / 0.17883277) + 0.28466892) / 12;
  });
  return r / 0.26496255978640015;
}

constexpr double kKappa = 24389.0 / 27;
constexpr double kEpsilon = 216.0 / 24389;
constexpr double kD50X = 0.3457 / 0.3585;
constexpr double kD50Z = (1.0 - 0.3457 - 0.3585) / 0.3585;

V3 lab_to_xyz50(V3 lab) {
  double fy = (lab.x + 16) / 116;
  double fx = lab.y / 500 + fy;
  double fz = fy - lab.z / 200;
  double x = fx * fx * fx > kEpsilon ? fx * fx * fx : (116 * fx - 16) / kKappa;
  double y = lab.x > kKappa * kEpsilon ? fy * fy * fy : lab.x / kKappa;
  double z = fz * fz * fz > kEpsilon ? fz * fz * fz : (116 * fz - 16) / kKappa;
  return {x * kD50X, y, z * kD50Z};
}

V3 xyz50_to_lab(V3 xyz) {
  auto f = [](double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16) / 116; };
  double fx = f(xyz.x / 0.9642956764295677), fy = f(xyz.y), fz = f(xyz.z / 0.8251046025104602);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

V3 oklab_to_lin_srgb(V3 lab) {
  double l = lab.x + 0.3963377774 * lab.y + 0.2158037573 * lab.z;
  double m = lab.x - 0.1055613458 * lab.y - 0.0638541728 * lab.z;
  double s = lab.x - 0.0894841775 * lab.y - 1.2914855480 * lab.z;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

V3 lin_srgb_to_oklab(V3 c) {
  double l = std::cbrt(0.4122214708 * c.x + 0.5363325363 * c.y + 0.0514459929 * c.z);
  double m = std::cbrt(0.2119034982 * c.x + 0.6806995451 * c.y + 0.1073969566 * c.z);
  double s = std::cbrt(0.0883024619 * c.x + 0.2817188376 * c.y + 0.6299787005 * c.z);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

constexpr double kDegToRad = 0.017453292519943295;

V3 polar_to_rect(V3 lch) { return {lch.x, lch.y * std::cos(lch.z * kDegToRad), lch.y * std::sin(lch.z * kDegToRad)}; }
V3 rect_to_polar(V3 lab) {
  return {lab.x, std::sqrt(lab.y * lab.y + lab.z * lab.z), reduce_hue(std::atan2(lab.z, lab.y) / kDegToRad)};
}

Rgb to_rgb(V3 v) { return {v.x, v.y, v.z}; }
V3 to_v3(const Rgb& c) { return {c.r, c.g, c.b}; }

// Hue, saturation and lightness (percent) of gamma-encoded sRGB.
std::array<double, 3> srgb_to_hsl(V3 c) {
  double mx = std::max({c.x, c.y, c.z}), mn = std::min({c.x, c.y, c.z});
  double l = (mx + mn) / 2, d = mx - mn, h = 0, s = 0;
  if (d != 0) {
    s = (l == 0 || l == 1) ? 0 : d / (1 - std::fabs(2 * l - 1));
    if (mx == c.x) {
      h = std::fmod((c.y - c.z) / d, 6.0);
      if (h < 0) h += 6;
    } else if (mx == c.y) {
      h = (c.z - c.x) / d + 2;
    } else {
      h = (c.x - c.y) / d + 4;
    }
    h *= 60;
    if (s < 0) {
      h += 180;
      s = -s;
    }
  }
  return {reduce_hue(h), s * 100, l * 100};
}

std::array<double, 3> srgb_to_hwb(V3 c) {
  double mx = std::max({c.x, c.y, c.z}), mn = std::min({c.x, c.y, c.z});
  double d = mx - mn, h = 0;
  if (d != 0) {
    if (mx == c.x) {
      h = std::fmod((c.y - c.z) / d, 6.0);
      if (h < 0) h += 6;
    } else if (mx == c.y) {
      h = (c.z - c.x) / d + 2;
    } else {
      h = (c.x - c.y) / d + 4;
    }
    h *= 60;
  }
  return {reduce_hue(h), mn * 100, (1 - mx) * 100};
}

}  // namespace

double srgb_decode(double v) {
  return mirrored(v, [](double a) { return a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4); });
}
double srgb_encode(double v) {
  return mirrored(v, [](double a) { return a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1 / 2.4) - 0.055; });
}

Rgb convert_color(const AbsoluteColor& c) {
  V3 v{c.c0, c.c1, c.c2};
  switch (c.space) {
    case ColorSpace::Srgb: return to_rgb(each(v, srgb_decode));
    case ColorSpace::SrgbLinear: return to_rgb(v);
    case ColorSpace::DisplayP3: return to_rgb(mul(kXyz65ToLinSrgb, mul(kLinP3ToXyz65, each(v, srgb_decode))));
    case ColorSpace::DisplayP3Linear: return to_rgb(mul(kXyz65ToLinSrgb, mul(kLinP3ToXyz65, v)));
    case ColorSpace::A98Rgb: return to_rgb(mul(kXyz65ToLinSrgb, mul(kLinA98ToXyz65, each(v, a98_decode))));
    case ColorSpace::ProphotoRgb:
      return to_rgb(mul(kXyz65ToLinSrgb, mul(kD50ToD65, mul(kLinProphotoToXyz50, each(v, prophoto_decode)))));
    case ColorSpace::Rec2020: return to_rgb(mul(kXyz65ToLinSrgb, mul(kLinRec2020ToXyz65, each(v, rec2020_decode))));
    case ColorSpace::XyzD50: return to_rgb(mul(kXyz65ToLinSrgb, mul(kD50ToD65, v)));
    case ColorSpace::XyzD65: return to_rgb(mul(kXyz65ToLinSrgb, v));
    case ColorSpace::Lab: return to_rgb(mul(kXyz65ToLinSrgb, mul(kD50ToD65, lab_to_xyz50(v))));
    case ColorSpace::Lch: return to_rgb(mul(kXyz65ToLinSrgb, mul(kD50ToD65, lab_to_xyz50(polar_to_rect(v)))));
    case ColorSpace::Oklab: return to_rgb(oklab_to_lin_srgb(v));
    case ColorSpace::Oklch: return to_rgb(oklab_to_lin_srgb(polar_to_rect(v)));
    case ColorSpace::Rec2100Pq: return to_rgb(mul(kXyz65ToLinSrgb, mul(kLinRec2020ToXyz65, each(v, pq_decode))));
    case ColorSpace::Rec2100Hlg: return to_rgb(mul(kXyz65ToLinSrgb, mul(kLinRec2020ToXyz65, each(v, hlg_decode))));
    case ColorSpace::Rec2100Linear: return to_rgb(mul(kXyz65ToLinSrgb, mul(kLinRec2020ToXyz65, v)));
    case ColorSpace::Hsl: return to_rgb(each(to_v3(hsl_to_srgb(c.c0, c.c1 / 100, c.c2 / 100)), srgb_decode));
    case ColorSpace::Hwb: return to_rgb(each(to_v3(hwb_to_srgb(c.c0, c.c1 / 100, c.c2 / 100)), srgb_decode));
  }
  return {};
}

std::array<double, 3> convert_from_linear_srgb(const Rgb& linear, InterpolationSpace space) {
  V3 v = to_v3(linear);
  auto arr = [](V3 r) { return std::array<double, 3>{r.x, r.y, r.z}; };
  switch (space) {
    case InterpolationSpace::Srgb: return arr(each(v, srgb_encode));
    case InterpolationSpace::SrgbLinear: return arr(v);
    case InterpolationSpace::DisplayP3: return arr(each(mul(kXyz65ToLinP3, mul(kLinSrgbToXyz65, v)), srgb_encode));
    case InterpolationSpace::DisplayP3Linear: return arr(mul(kXyz65ToLinP3, mul(kLinSrgbToXyz65, v)));
    case InterpolationSpace::A98Rgb: return arr(each(mul(kXyz65ToLinA98, mul(kLinSrgbToXyz65, v)), a98_encode));
    case InterpolationSpace::ProphotoRgb:
      return arr(each(mul(kXyz50ToLinProphoto, mul(kD65ToD50, mul(kLinSrgbToXyz65, v))), prophoto_encode));
    case InterpolationSpace::Rec2020:
      return arr(each(mul(kXyz65ToLinRec2020, mul(kLinSrgbToXyz65, v)), rec2020_encode));
    case InterpolationSpace::Lab: return arr(xyz50_to_lab(mul(kD65ToD50, mul(kLinSrgbToXyz65, v))));
    case InterpolationSpace::Oklab: return arr(lin_srgb_to_oklab(v));
    case InterpolationSpace::XyzD50: return arr(mul(kD65ToD50, mul(kLinSrgbToXyz65, v)));
    case InterpolationSpace::XyzD65: return arr(mul(kLinSrgbToXyz65, v));
    case InterpolationSpace::Hsl: return srgb_to_hsl(each(v, srgb_encode));
    case InterpolationSpace::Hwb: return srgb_to_hwb(each(v, srgb_encode));
    case InterpolationSpace::Lch: return arr(rect_to_polar(xyz50_to_lab(mul(kD65ToD50, mul(kLinSrgbToXyz65, v)))));
    case InterpolationSpace::Oklch: return arr(rect_to_polar(lin_srgb_to_oklab(v)));
  }
  return {};
}

Rgb interpolation_space_to_linear_srgb(const std::array<double, 3>& c, InterpolationSpace space) {
  switch (space) {
    case InterpolationSpace::Srgb: return {srgb_decode(c[0]), srgb_decode(c[1]), srgb_decode(c[2])};
    case InterpolationSpace::SrgbLinear: return {c[0], c[1], c[2]};
    case InterpolationSpace::Hsl:
    case InterpolationSpace::Hwb: {
      Rgb e = space == InterpolationSpace::Hsl ? hsl_to_srgb(c[0], c[1] / 100, c[2] / 100)
                                               : hwb_to_srgb(c[0], c[1] / 100, c[2] / 100);
      return {srgb_decode(e.r), srgb_decode(e.g), srgb_decode(e.b)};
    }
    default:
      return convert_color(
          AbsoluteColor{c[0], c[1], c[2], 1, interpolation_space_info(space).color_space, {}});
  }
}

Rgba8 color_to_srgb8(const AbsoluteColor& c) {
  Rgb lin = convert_color(c);
  auto byte = [](double linear) {
    double e = srgb_encode(linear);
    if (!(e >= 0)) e = 0;  // NaN as well
    if (e > 1) e = 1;
    double r = std::round(e * 255);
    return static_cast<std::uint8_t>(r > 255 ? 255 : r);
  };
  double a = c.alpha;
  if (!(a >= 0)) a = 0;
  if (a > 1) a = 1;
  return Rgba8{byte(lin.r), byte(lin.g), byte(lin.b), std::round(a * 255) / 255};
}

}  // namespace color
