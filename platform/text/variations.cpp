#include "platform/text/variations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "platform/text/fonts.h"

namespace platform::text {

namespace {

std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t(b[at]) << 8) | b[at + 1];
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (be16(b, at) << 16) | be16(b, at + 2);
}
double fixed(std::span<const std::uint8_t> b, std::size_t at) {
  const auto v = std::int32_t(be32(b, at));
  return std::trunc(double(v) / 65536.0 * 10000.0) / 10000.0;
}

}  // namespace

bool is_marker(const FontAxis& axis) {
  return axis.tag == kOpticalSizingOff.tag && std::isinf(axis.value) && axis.value < 0;
}

bool optical_sizing_off(std::span<const FontAxis> axes) {
  return !axes.empty() && is_marker(axes.front());
}

std::vector<FontAxis> axes_of_record(std::span<const std::uint8_t> record) {
  std::vector<FontAxis> out;
  if (record.size() < 113) return out;
  if (record[112] != 0) out.push_back(kOpticalSizingOff);
  const unsigned count = std::min<unsigned>(record[44], 8);
  for (unsigned i = 0; i < count; ++i) {
    FontAxis axis;
    std::memcpy(&axis.tag, record.data() + 48 + 4 * i, 4);
    std::memcpy(&axis.value, record.data() + 80 + 4 * i, 4);
    out.push_back(axis);
  }
  return out;
}

std::string axis_text(std::span<const FontAxis> axes) {
  std::string out;
  for (const auto& a : axes) {
    if (!out.empty()) out += ',';
    std::string value = fmt::format("{}", a.value);
    if (value.find_first_of(".enai") == std::string::npos) value += ".0";
    out += fmt::format("{}={}", a.tag, value);
  }
  return out;
}

std::optional<std::vector<VariationAxis>> axes_of_fvar(std::span<const std::uint8_t> t) {
  if (t.size() < 16 || be16(t, 0) != 1) return std::nullopt;
  const std::size_t offset = be16(t, 4);
  const std::size_t count = be16(t, 8);
  const std::size_t size = be16(t, 10);
  if (size < 20 || offset < 16 || t.size() < offset + size * count) return std::nullopt;
  std::vector<VariationAxis> axes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = offset + size * i;
    axes.push_back({be32(t, at), float(fixed(t, at + 4)), float(fixed(t, at + 8)),
                    float(fixed(t, at + 12))});
  }
  return axes;
}

AxisValues varied_values(const RegisteredFace& face, int weight, std::span<const FontAxis> axes,
                         double stretch, double size) {
  AxisValues v;
  if (face.weights.first < face.weights.second)
    v[tag_of("wght")] = float(std::clamp(weight, face.weights.first, face.weights.second));
  if (face.stretches.first < face.stretches.second)
    v[tag_of("wdth")] = float(std::clamp(stretch, face.stretches.first, face.stretches.second));
  AxisValues e;
  if (face.pinned_weight) e[tag_of("wght")] = *face.pinned_weight;
  if (v.empty() && e.empty() && axes.empty()) return {};
  const bool off = optical_sizing_off(axes);
  if (!off && face.optical_size) v[tag_of("opsz")] = float(size);
  for (const auto& a : axes)
    if (!is_marker(a)) v[a.tag] = a.value;
  for (const auto& [tag, value] : v) e[tag] = value;
  return e;
}

std::optional<AxisValues> applied_values(const Font& font, std::span<const FontAxis> axes,
                                         double stretch, double size) {
  if (stretch == 100 && axes.empty()) return std::nullopt;
  const auto& info = font.face.info();
  AxisValues d = font.variations;
  const bool off = optical_sizing_off(axes);
  if (off) d.erase(tag_of("opsz"));
  if (stretch != 100 && info.axis(tag_of("wdth")) != nullptr) d[tag_of("wdth")] = float(stretch);
  for (const auto& a : axes)
    if (!is_marker(a) && info.axis(a.tag) != nullptr) d[a.tag] = a.value;
  if (!off && info.axis(tag_of("opsz")) != nullptr && !d.contains(tag_of("opsz")))
    d[tag_of("opsz")] = float(size);
  if (!off && d.empty()) return std::nullopt;
  return d;
}

AxisValues axis_values(const Font& font) {
  AxisValues out;
  for (const auto& a : font.face.info().axes) out[a.tag] = a.def;
  for (const auto& [tag, value] : font.variations) out[tag] = value;
  return out;
}

std::optional<WeightAxis> weight_axis(const Font& font) {
  const auto* axis = font.face.info().axis(tag_of("wght"));
  if (axis == nullptr) return std::nullopt;
  const auto it = font.variations.find(tag_of("wght"));
  return WeightAxis{it != font.variations.end() ? it->second : axis->def, axis->min, axis->max};
}

std::optional<int> css_weight(const Font& font, std::span<const float> stops) {
  const auto axis = weight_axis(font);
  if (!axis) return std::nullopt;
  const double v = axis->value;
  for (std::size_t k = 0; k < stops.size(); ++k)
    if (std::abs(stops[k] - v) <= 3) return int(100 * (k + 1));
  for (std::size_t k = 0; k < stops.size(); ++k) {
    if (!(v < stops[k])) continue;
    if (k == 0) return int(std::round(std::max(v - 1, 0.0) / (stops[0] - 1) * 99)) + 1;
    return int(100 * k) + int(std::round((v - stops[k - 1]) / (stops[k] - stops[k - 1]) * 100));
  }
  return 900;
}

Font interpolated_font(int weight, const std::function<Font(int)>& make) {
  const int bucket = weight < 200 ? 0 : std::min(weight / 100 - 1, 8);
  const int named = 100 * (bucket + 1);
  Font base = make(named);
  if (weight == named) return base;
  const auto axis = weight_axis(base);
  if (!axis) return base;
  AxisValues d = axis_values(base);
  const AxisValues original = d;
  const std::uint32_t wght = tag_of("wght");
  if (weight < named) {
    d[wght] = axis->value + float(100 - weight) / 99.0f * (axis->min - axis->value);
  } else if (named == 900) {
    d[wght] = axis->value + float(weight - 900) / 100.0f * (axis->max - axis->value);
  } else {
    const Font next = make(named + 100);
    if (!weight_axis(next)) return base;
    const AxisValues n = axis_values(next);
    const float t = float(weight - named) / 100.0f;
    for (auto& [tag, value] : d)
      if (auto it = n.find(tag); it != n.end()) value += t * (it->second - value);
  }
  if (d == original) return base;
  base.variations = std::move(d);
  return base;
}

}  // namespace platform::text
