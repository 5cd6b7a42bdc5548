#include "front/core/profile_spaces.h"

#include <lcms2.h>
#include <openssl/sha.h>

#include <deque>
#include <map>
#include <mutex>

namespace front::core {
namespace {

// A space built from an ICC profile; converts through Little CMS to sRGB.
class IccSpace final : public ColorSpace {
 public:
  IccSpace(cmsHPROFILE profile, int components, cmsUInt32Number format, double scale)
      : profile_(profile), components_(components), format_(format), scale_(scale) {}
  ~IccSpace() override { cmsCloseProfile(profile_); }
  int components() const override { return components_; }
  std::optional<std::vector<double>> to_srgb(std::span<const double> v,
                                             RenderingIntent intent) const override {
    if (static_cast<int>(v.size()) != components_ + 1) return std::nullopt;
    cmsUInt32Number lcms_intent = INTENT_RELATIVE_COLORIMETRIC;
    switch (intent) {
      case RenderingIntent::perceptual: lcms_intent = INTENT_PERCEPTUAL; break;
      case RenderingIntent::absoluteColorimetric: lcms_intent = INTENT_ABSOLUTE_COLORIMETRIC; break;
      case RenderingIntent::saturation: lcms_intent = INTENT_SATURATION; break;
      case RenderingIntent::relativeColorimetric: break;
    }
    std::lock_guard lock(mutex_);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (!srgb) return std::nullopt;
    cmsHTRANSFORM t = cmsCreateTransform(profile_, format_, srgb, TYPE_RGB_DBL, lcms_intent, 0);
    cmsCloseProfile(srgb);
    if (!t) return std::nullopt;
    double in[4] = {0, 0, 0, 0};
    for (int i = 0; i < components_; ++i) in[i] = v[static_cast<std::size_t>(i)] * scale_;
    double out[3] = {0, 0, 0};
    cmsDoTransform(t, in, out, 1);
    cmsDeleteTransform(t);
    return std::vector<double>{out[0], out[1], out[2], v.back()};
  }

 private:
  cmsHPROFILE profile_;
  int components_;
  cmsUInt32Number format_;
  double scale_;
  mutable std::mutex mutex_;
};

std::shared_ptr<const ColorSpace> icc_space(const std::vector<std::uint8_t>& bytes) {
  cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (!p) return nullptr;
  switch (cmsGetColorSpace(p)) {
    case cmsSigRgbData:
      return std::make_shared<const IccSpace>(p, 3, TYPE_RGB_DBL, 1.0);
    case cmsSigGrayData:
      return std::make_shared<const IccSpace>(p, 1, TYPE_GRAY_DBL, 1.0);
    case cmsSigCmykData:
      return std::make_shared<const IccSpace>(p, 4, TYPE_CMYK_DBL, 100.0);
    default:
      cmsCloseProfile(p);
      return nullptr;
  }
}

struct Cache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const ProfileHandle>> handles;
  std::deque<std::string> order;
};
Cache& cache() {
  static Cache c;
  return c;
}

std::string digest_key(const std::vector<std::uint8_t>& bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), d);
  static const char hex[] = "0123456789abcdef";
  std::string key = "icc-sha256:";
  for (unsigned char c : d) {
    key += hex[c >> 4];
    key += hex[c & 15];
  }
  return key;
}

}  // namespace

namespace profile_spaces {

std::shared_ptr<const ProfileHandle> handle(std::string_view source, AssetSource* assets) {
  if (!source.starts_with("icc:") || !assets) return nullptr;
  auto bytes = assets->asset_bytes(source.substr(4));
  if (!bytes || bytes->size() > kMaxProfileBytes) return nullptr;
  std::string key = digest_key(*bytes);
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  if (auto it = c.handles.find(key); it != c.handles.end()) return it->second;
  auto space = icc_space(*bytes);
  if (!space) return nullptr;
  auto h = std::make_shared<const ProfileHandle>(ProfileHandle{key, std::move(space)});
  if (c.order.size() >= kCacheCapacity) {
    c.handles.erase(c.order.front());
    c.order.pop_front();
  }
  c.handles.emplace(key, h);
  c.order.push_back(std::move(key));
  return h;
}

std::shared_ptr<const ColorSpace> named_space(std::string_view text) {
  if (!text.starts_with("cg:")) return nullptr;
  return named_color_space(text.substr(3));
}

RenderingIntent rendering_intent(const std::optional<std::string>& text) {
  if (!text) return RenderingIntent::relativeColorimetric;
  if (*text == "perceptual") return RenderingIntent::perceptual;
  if (*text == "absolute-colorimetric") return RenderingIntent::absoluteColorimetric;
  if (*text == "saturation") return RenderingIntent::saturation;
  return RenderingIntent::relativeColorimetric;
}

std::size_t cached_count() {
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  return c.handles.size();
}

}  // namespace profile_spaces
}  // namespace front::core
