// HarfBuzz handles for a resolved font: a sized font with its variations,
// a buffer, and the font's features as HarfBuzz features.
#pragma once

#include <vector>

#include <hb.h>

#include "platform/text/fonts.h"

namespace platform::text {

// HarfBuzz positions are kept in 1/1024 point.
inline constexpr double kHbScale = 1024.0;

class HbFont {
 public:
  explicit HbFont(const Font& f);
  HbFont(const HbFont&) = delete;
  HbFont& operator=(const HbFont&) = delete;
  ~HbFont() { hb_font_destroy(font_); }
  hb_font_t* get() const { return font_; }

 private:
  hb_font_t* font_;
};

class HbBuffer {
 public:
  HbBuffer() = default;
  HbBuffer(const HbBuffer&) = delete;
  HbBuffer& operator=(const HbBuffer&) = delete;
  ~HbBuffer() { hb_buffer_destroy(buffer_); }
  hb_buffer_t* get() const { return buffer_; }

 private:
  hb_buffer_t* buffer_ = hb_buffer_create();
};

std::vector<hb_feature_t> hb_features(const Font& font);

}  // namespace platform::text
