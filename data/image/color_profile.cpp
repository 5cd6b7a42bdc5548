#include "data/image/color_profile.h"

#include <lcms2.h>
#include <libheif/heif.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "data/image/codec.h"

namespace data::image {
namespace {

constexpr std::string_view kJpegIcc{"ICC_PROFILE\0", 12};
// A profile larger than this is not read (a compressed chunk could claim
// any size).
constexpr std::size_t kProfileLimit = 16 * 1024 * 1024;

std::uint32_t be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::string be32_text(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The APP2 chunks in order of their sequence numbers; all of them must be there.
std::optional<std::string> jpeg_icc(std::string_view b) {
  std::vector<std::pair<int, std::string_view>> chunks;
  int count = 0;
  walk_jpeg_segments(b, [&](unsigned char marker, std::string_view payload) {
    if (marker == 0xE2 && payload.starts_with(kJpegIcc) && payload.size() >= 14) {
      chunks.emplace_back(static_cast<unsigned char>(payload[12]), payload.substr(14));
      count = static_cast<unsigned char>(payload[13]);
    }
    return false;
  });
  if (chunks.empty() || static_cast<int>(chunks.size()) != count) return std::nullopt;
  std::sort(chunks.begin(), chunks.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::string icc;
  for (int i = 0; i < count; ++i) {
    if (chunks[static_cast<std::size_t>(i)].first != i + 1) return std::nullopt;
    icc.append(chunks[static_cast<std::size_t>(i)].second);
  }
  return icc;
}

std::optional<std::string> inflate_profile(std::string_view compressed) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16384];
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    int rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (out.size() > kProfileLimit) return std::nullopt;
    if (rc == Z_STREAM_END) return out;
    if (rc != Z_OK) return std::nullopt;
    if (z.avail_in == 0 && z.avail_out != 0) return std::nullopt;  // the stream breaks off
  }
}

std::optional<std::string> png_icc(std::string_view b) {
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    std::uint64_t length = be32(b, at);
    std::string_view type = b.substr(at + 4, 4);
    if (at + 12 + length > b.size() || type == "IDAT" || type == "IEND") break;
    if (type == "iCCP") {
      std::string_view data = b.substr(at + 8, length);
      std::size_t name_end = data.find('\0');
      if (name_end == std::string_view::npos || name_end + 2 > data.size() || data[name_end + 1] != 0)
        return std::nullopt;
      return inflate_profile(data.substr(name_end + 2));
    }
    at += 12 + length;
  }
  return std::nullopt;
}

std::optional<std::string> webp_icc(std::string_view b) {
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    std::uint64_t length = le32(b, at + 4);
    if (at + 8 + length > b.size()) break;
    if (b.substr(at, 4) == "ICCP") return std::string(b.substr(at + 8, length));
    at += 8 + length + (length & 1);
  }
  return std::nullopt;
}

// An ICC profile standing for a HEIC's colour description (primaries and
// transfer function in code points of ITU-T H.273), so that the colours
// mean the same in output that only knows ICC profiles. None for sRGB
// itself, for HDR transfer functions and for code points not listed.
std::optional<std::string> profile_for_nclx(const heif_color_profile_nclx& nclx) {
  struct Primaries {
    std::uint16_t code;
    const char* name;
    cmsCIExyY white;
    cmsCIExyYTRIPLE rgb;
  };
  static const Primaries kPrimaries[] = {
      {1, "BT.709", {0.3127, 0.3290, 1}, {{0.640, 0.330, 1}, {0.300, 0.600, 1}, {0.150, 0.060, 1}}},
      {9, "BT.2020", {0.3127, 0.3290, 1}, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}},
      {11, "DCI-P3", {0.314, 0.351, 1}, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}},
      {12, "Display P3", {0.3127, 0.3290, 1}, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}},
  };
  const Primaries* primaries = nullptr;
  for (const auto& p : kPrimaries)
    if (p.code == nclx.color_primaries) primaries = &p;
  if (!primaries) return std::nullopt;
  // Parametric curves of type 4: (g, a, b, c, d).
  double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  double bt709[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
  double linear[5] = {1, 1, 0, 0, 0};
  double gamma22[5] = {2.2, 1, 0, 0, 0};
  double gamma28[5] = {2.8, 1, 0, 0, 0};
  const double* curve = nullptr;
  switch (nclx.transfer_characteristics) {
    case 13: curve = srgb; break;
    case 1: case 6: case 14: case 15: curve = bt709; break;
    case 8: curve = linear; break;
    case 4: curve = gamma22; break;
    case 5: curve = gamma28; break;
    default: return std::nullopt;
  }
  if (nclx.color_primaries == 1 && nclx.transfer_characteristics == 13) return std::nullopt;  // sRGB
  cmsToneCurve* trc = cmsBuildParametricToneCurve(nullptr, 4, curve);
  if (!trc) return std::nullopt;
  cmsToneCurve* curves[3] = {trc, trc, trc};
  cmsHPROFILE profile = cmsCreateRGBProfile(&primaries->white, &primaries->rgb, curves);
  cmsFreeToneCurve(trc);
  if (!profile) return std::nullopt;
  std::unique_ptr<void, cmsBool (*)(cmsHPROFILE)> owner(profile, cmsCloseProfile);
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  if (!description) return std::nullopt;
  cmsMLUsetASCII(description, "en", "US", primaries->name);
  bool written = cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  cmsUInt32Number size = 0;
  if (!written || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return std::nullopt;
  std::string bytes(size, '\0');
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return std::nullopt;
  return bytes;
}

std::optional<std::string> heif_icc(std::string_view b) {
  heif_context* ctx = heif_context_alloc();
  std::unique_ptr<heif_context, void (*)(heif_context*)> owner(ctx, heif_context_free);
  if (heif_context_read_from_memory_without_copy(ctx, b.data(), b.size(), nullptr).code != heif_error_Ok)
    return std::nullopt;
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(ctx, &handle).code != heif_error_Ok) return std::nullopt;
  std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle_owner(handle,
                                                                                     heif_image_handle_release);
  auto type = heif_image_handle_get_color_profile_type(handle);
  if (type == heif_color_profile_type_nclx) {
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok || !nclx) return std::nullopt;
    std::unique_ptr<heif_color_profile_nclx, void (*)(heif_color_profile_nclx*)> nclx_owner(
        nclx, heif_nclx_color_profile_free);
    return profile_for_nclx(*nclx);
  }
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return std::nullopt;
  std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
  if (size == 0 || size > kProfileLimit) return std::nullopt;
  std::string icc(size, '\0');
  if (heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok) return std::nullopt;
  return icc;
}

// The profile's description ('desc' of ICC v2 or 'mluc' of v4) as ASCII.
std::string icc_description(std::string_view icc) {
  if (icc.size() < 132) return {};
  std::uint32_t count = be32(icc, 128);
  for (std::uint64_t i = 0; i < count && 132 + (i + 1) * 12 <= icc.size(); ++i) {
    std::size_t entry = 132 + i * 12;
    if (icc.substr(entry, 4) != "desc") continue;
    std::uint64_t offset = be32(icc, entry + 4), size = be32(icc, entry + 8);
    if (offset + size > icc.size() || size < 12) return {};
    std::string_view tag = icc.substr(offset, size);
    if (tag.starts_with("desc")) {
      std::uint64_t n = be32(tag, 8);
      if (12 + n > tag.size()) return {};
      std::string text(tag.substr(12, n));
      return text.substr(0, text.find('\0'));
    }
    if (tag.starts_with("mluc") && tag.size() >= 28) {
      std::uint64_t length = be32(tag, 20), at = be32(tag, 24);
      if (at + length > tag.size()) return {};
      std::string text;
      for (std::uint64_t k = 0; k + 1 < length; k += 2) text += tag[at + k + 1];  // UTF-16BE, ASCII kept
      return text;
    }
    return {};
  }
  return {};
}

}  // namespace

std::optional<std::string> source_icc_profile(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8")) return jpeg_icc(bytes);
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return png_icc(bytes);
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return webp_icc(bytes);
  if (heif_check_filetype(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          static_cast<int>(std::min<std::size_t>(bytes.size(), 64))) == heif_filetype_yes_supported)
    return heif_icc(bytes);
  return std::nullopt;
}

std::string_view color_space_label(const std::optional<std::string>& icc) {
  if (!icc) return "srgb";
  std::string description = icc_description(*icc);
  if (description.find("Display P3") != std::string::npos) return "display-p3";
  if (description.find("sRGB") != std::string::npos) return "srgb";
  return "other";
}

bool convert_to_srgb(Bitmap& bitmap, std::string_view icc) {
  if (bitmap.rgba.empty() || color_space_label(std::string(icc)) == "srgb") return false;
  cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  if (!from) return false;
  std::unique_ptr<void, cmsBool (*)(cmsHPROFILE)> from_owner(from, cmsCloseProfile);
  if (cmsGetColorSpace(from) != cmsSigRgbData) return false;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  if (!srgb) return false;
  std::unique_ptr<void, cmsBool (*)(cmsHPROFILE)> srgb_owner(srgb, cmsCloseProfile);
  cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGBA_8_PREMUL, srgb, TYPE_RGBA_8_PREMUL,
                                               INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
  if (!transform) return false;
  cmsDoTransform(transform, bitmap.rgba.data(), bitmap.rgba.data(),
                 static_cast<cmsUInt32Number>(static_cast<std::size_t>(bitmap.width) * bitmap.height));
  cmsDeleteTransform(transform);
  return true;
}

std::optional<std::string> with_jpeg_icc(std::string_view jpeg, std::string_view icc) {
  if (!jpeg.starts_with("\xFF\xD8")) return std::nullopt;
  constexpr std::size_t kChunk = 65535 - 2 - 14;
  std::size_t count = (icc.size() + kChunk - 1) / kChunk;
  if (count == 0 || count > 255) return std::nullopt;
  std::string segments;
  for (std::size_t i = 0; i < count; ++i) {
    std::string_view part = icc.substr(i * kChunk, kChunk);
    std::size_t length = part.size() + 2 + 14;
    segments += {'\xFF', '\xE2', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    segments += kJpegIcc;
    segments += static_cast<char>(i + 1);
    segments += static_cast<char>(count);
    segments += part;
  }
  return std::string(jpeg.substr(0, 2)) + segments + std::string(jpeg.substr(2));
}

std::optional<std::string> with_png_icc(std::string_view png, std::string_view icc) {
  constexpr std::size_t kHeaderEnd = 8 + 12 + 13;
  if (!png.starts_with("\x89PNG\r\n\x1a\n") || png.size() < kHeaderEnd || png.substr(12, 4) != "IHDR")
    return std::nullopt;
  uLongf room = compressBound(static_cast<uLong>(icc.size()));
  std::string compressed(room, '\0');
  if (compress2(reinterpret_cast<Bytef*>(compressed.data()), &room, reinterpret_cast<const Bytef*>(icc.data()),
                static_cast<uLong>(icc.size()), Z_BEST_COMPRESSION) != Z_OK)
    return std::nullopt;
  compressed.resize(room);
  std::string body = std::string("iCCP") + "ICC Profile" + std::string(2, '\0') + compressed;
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  std::string chunk = be32_text(static_cast<std::uint32_t>(body.size() - 4)) + body + be32_text(crc);
  return std::string(png.substr(0, kHeaderEnd)) + chunk + std::string(png.substr(kHeaderEnd));
}

}  // namespace data::image
