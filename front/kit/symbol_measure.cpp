#include "front/kit/symbol_measure.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "base/utf.h"

namespace front::kit {
namespace symbol_measure {
namespace {

constexpr std::string_view kIconAssetPrefix = "icon-asset:";

std::mutex& sources_lock() {
  static std::mutex m;
  return m;
}

SymbolSources& installed() {
  static SymbolSources s;
  return s;
}

}  // namespace

SymbolConfiguration configuration(double point_size, double weight) {
  SymbolConfiguration c;
  c.pointSize = point_size > 0 ? point_size : 1;
  double index = std::round(weight / 100) - 1;  // halves away from zero
  c.weight = static_cast<SymbolWeight>(static_cast<int>(std::clamp(index, 0.0, 8.0)));
  return c;
}

std::string icon_resource_name(std::string_view icon) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(icon.data()), icon.size(), d);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "LoramIcon-";
  for (unsigned char b : d) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::optional<SymbolSize> size(std::string_view name, const SymbolSources& sources, double point_size,
                               double weight) {
  if (!(point_size > 0)) return std::nullopt;
  if (name.starts_with(kIconAssetPrefix)) {
    std::string resource = icon_resource_name(name.substr(kIconAssetPrefix.size()));
    auto image = sources.iconAsset ? sources.iconAsset(resource) : std::nullopt;
    if (!image) return std::nullopt;
    double scale = point_size / std::max({image->width, image->height, 1.0});
    return SymbolSize{image->width * scale, image->height * scale};
  }
  SymbolConfiguration config = configuration(point_size, weight);
  if (!name.empty() && sources.systemSymbol) {
    if (auto s = sources.systemSymbol(name, config)) return s;
  }
  return SymbolSize{point_size, point_size};
}

void install_sources(SymbolSources sources) {
  std::lock_guard lock(sources_lock());
  installed() = std::move(sources);
}

extern "C" bool hook(void*, const std::uint8_t* name, std::size_t length, std::uint16_t weight, float* answer,
                     float point_size) {
  if (!answer) return false;
  std::string text;
  if (name && length > 0) text = base::sanitize_utf8({reinterpret_cast<const char*>(name), length});
  SymbolSources sources;
  {
    std::lock_guard lock(sources_lock());
    sources = installed();
  }
  auto s = size(text, sources, point_size, weight).value_or(SymbolSize{});
  answer[0] = static_cast<float>(s.width);
  answer[1] = static_cast<float>(s.height);
  return true;
}

}  // namespace symbol_measure

namespace system_color_names {
namespace {

constexpr std::array<std::string_view, 15> kBasic{
    "blackColor", "blueColor",      "brownColor",   "clearColor",  "cyanColor",
    "darkGrayColor", "grayColor",   "greenColor",   "lightGrayColor", "magentaColor",
    "orangeColor", "purpleColor",   "redColor",     "whiteColor",  "yellowColor",
};

constexpr std::array<std::string_view, 54> kSemantic{
    "systemRedColor", "systemOrangeColor", "systemYellowColor", "systemGreenColor", "systemMintColor",
    "systemTealColor", "systemCyanColor", "systemBlueColor", "systemIndigoColor", "systemPurpleColor",
    "systemPinkColor", "systemBrownColor", "systemGrayColor", "labelColor", "secondaryLabelColor",
    "tertiaryLabelColor", "quaternaryLabelColor", "quinaryLabelColor", "linkColor", "placeholderTextColor",
    "windowFrameTextColor", "selectedMenuItemTextColor", "alternateSelectedControlTextColor", "headerTextColor",
    "separatorColor", "gridColor", "windowBackgroundColor", "underPageBackgroundColor", "controlBackgroundColor",
    "selectedContentBackgroundColor", "unemphasizedSelectedContentBackgroundColor", "findHighlightColor",
    "textColor", "textBackgroundColor", "textInsertionPointColor", "selectedTextColor",
    "selectedTextBackgroundColor", "unemphasizedSelectedTextBackgroundColor", "unemphasizedSelectedTextColor",
    "controlColor", "controlTextColor", "selectedControlColor", "selectedControlTextColor",
    "disabledControlTextColor", "keyboardFocusIndicatorColor", "scrubberTexturedBackgroundColor",
    "systemFillColor", "secondarySystemFillColor", "tertiarySystemFillColor", "quaternarySystemFillColor",
    "quinarySystemFillColor", "controlAccentColor", "highlightColor", "shadowColor",
};

}  // namespace

std::optional<std::string_view> color_named(std::string_view name) {
  for (auto n : kBasic)
    if (n == name) return n;
  for (auto n : kSemantic)
    if (n == name) return n;
  return std::nullopt;
}

}  // namespace system_color_names
}  // namespace front::kit
