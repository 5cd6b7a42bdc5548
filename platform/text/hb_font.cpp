#include "platform/text/hb_font.h"

#include <cmath>

namespace platform::text {

HbFont::HbFont(const Font& f) : font_(hb_font_create(f.face.hb())) {
  const int scale = int(std::lround(f.size * kHbScale));
  hb_font_set_scale(font_, scale, scale);
  if (!f.variations.empty()) {
    std::vector<hb_variation_t> vars;
    for (const auto& [tag, value] : f.variations) vars.push_back({tag, value});
    hb_font_set_variations(font_, vars.data(), unsigned(vars.size()));
  }
}

std::vector<hb_feature_t> hb_features(const Font& font) {
  std::vector<hb_feature_t> features;
  for (const auto& f : font.features) {
    if (f.tag.size() != 4) continue;
    hb_feature_t feature{};
    feature.tag = HB_TAG(f.tag[0], f.tag[1], f.tag[2], f.tag[3]);
    feature.value = f.value;
    feature.start = HB_FEATURE_GLOBAL_START;
    feature.end = HB_FEATURE_GLOBAL_END;
    features.push_back(feature);
  }
  return features;
}

}  // namespace platform::text
