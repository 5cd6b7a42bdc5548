#include "data/image/gain_map.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "data/image/color_profile.h"

namespace data::image {
namespace {

constexpr std::string_view kXmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kIsoSignature{"urn:iso:std:iso:ts:21496:-1\0", 28};
constexpr std::string_view kMpfSignature{"MPF\0", 4};
constexpr std::string_view kHdrgmNamespace = "http://ns.adobe.com/hdr-gain-map/1.0/";

bool is_bt2100(unsigned transfer) { return transfer == 16 || transfer == 18; }

std::uint32_t be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

// The transfer function of an ICC profile's "cicp" tag, if it has one.
std::optional<unsigned> icc_cicp_transfer(std::string_view icc) {
  if (icc.size() < 132) return std::nullopt;
  std::uint32_t count = be32(icc, 128);
  for (std::uint64_t i = 0; i < count && 132 + (i + 1) * 12 <= icc.size(); ++i) {
    std::size_t entry = 132 + i * 12;
    if (icc.substr(entry, 4) != "cicp") continue;
    std::uint64_t offset = be32(icc, entry + 4), size = be32(icc, entry + 8);
    if (size < 12 || offset + size > icc.size()) return std::nullopt;
    return static_cast<unsigned char>(icc[offset + 9]);
  }
  return std::nullopt;
}

struct JpegSegment {
  unsigned char marker;
  std::string_view payload;
};

// The segments before the first scan; a broken structure ends the list.
std::vector<JpegSegment> jpeg_segments(std::string_view b) {
  std::vector<JpegSegment> out;
  if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8) return out;
  std::size_t at = 2;
  while (at + 1 < b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) break;
    unsigned char marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9 || marker == 0xDA || at + 2 > b.size()) break;
    std::size_t length = static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
    if (length < 2 || at + length > b.size()) break;
    out.push_back({marker, b.substr(at + 2, length - 2)});
    at += length;
  }
  return out;
}

struct JpegFacts {
  bool iso = false;    // an ISO 21496-1 gain-map segment
  bool hdrgm = false;  // XMP naming the hdrgm namespace or Apple's gain-map type
  std::optional<std::string_view> mpf;  // the multi-picture index, from its TIFF header on
  std::size_t mpf_offset = 0;           // where that header starts in the file
};

JpegFacts jpeg_facts(std::string_view b) {
  JpegFacts facts;
  for (const auto& segment : jpeg_segments(b)) {
    auto p = segment.payload;
    if (segment.marker == 0xE2 && p.starts_with(kIsoSignature)) facts.iso = true;
    if (segment.marker == 0xE1 && p.starts_with(kXmpSignature) &&
        (p.find(kHdrgmNamespace) != std::string_view::npos || p.find(kAppleGainMapType) != std::string_view::npos))
      facts.hdrgm = true;
    if (segment.marker == 0xE2 && p.starts_with(kMpfSignature) && !facts.mpf) {
      facts.mpf = p.substr(4);
      facts.mpf_offset = static_cast<std::size_t>(p.data() - b.data()) + 4;
    }
  }
  return facts;
}

// The further images of a JPEG's multi-picture index (offsets are from the
// index's TIFF header; the first entry is the base image itself).
std::vector<std::string_view> mpf_further_images(std::string_view file, std::string_view tiff, std::size_t tiff_at) {
  std::vector<std::string_view> out;
  if (tiff.size() < 8) return out;
  bool little = tiff.substr(0, 2) == "II";
  if (!little && tiff.substr(0, 2) != "MM") return out;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    auto a = static_cast<unsigned char>(tiff[at]), c = static_cast<unsigned char>(tiff[at + 1]);
    return little ? (c << 8 | a) : (a << 8 | c);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    return little ? (u16(at + 2) << 16 | u16(at)) : (u16(at) << 16 | u16(at + 2));
  };
  std::uint64_t ifd = u32(4);
  if (ifd + 2 > tiff.size()) return out;
  std::uint32_t count = u16(ifd);
  for (std::uint32_t i = 0; i < count && ifd + 2 + (i + 1) * 12ull <= tiff.size(); ++i) {
    std::size_t entry = ifd + 2 + i * 12;
    if (u16(entry) != 0xB002) continue;  // the MP entries
    std::uint64_t size = u32(entry + 4), at = u32(entry + 8);
    if (size % 16 != 0 || at + size > tiff.size()) return out;
    for (std::uint64_t e = 16; e < size; e += 16) {  // the further images
      std::uint64_t length = u32(at + e + 4), offset = u32(at + e + 8);
      if (offset == 0 || tiff_at + offset + length > file.size()) continue;
      out.push_back(file.substr(tiff_at + offset, length));
    }
  }
  return out;
}

struct HeifContextOwner {
  heif_context* ctx = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  ~HeifContextOwner() {
    if (handle) heif_image_handle_release(handle);
    heif_context_free(ctx);
  }
};

HdrFacts heif_facts(std::string_view b) {
  HdrFacts facts;
  HeifContextOwner h;
  if (heif_context_read_from_memory_without_copy(h.ctx, b.data(), b.size(), nullptr).code != heif_error_Ok) return facts;
  if (heif_context_get_primary_image_handle(h.ctx, &h.handle).code != heif_error_Ok) return facts;
  heif_color_profile_nclx* nclx = nullptr;
  if (heif_image_handle_get_nclx_color_profile(h.handle, &nclx).code == heif_error_Ok && nclx) {
    facts.bt2100 = is_bt2100(nclx->transfer_characteristics);
    heif_nclx_color_profile_free(nclx);
  }
  int filter = LIBHEIF_AUX_IMAGE_FILTER_OMIT_ALPHA | LIBHEIF_AUX_IMAGE_FILTER_OMIT_DEPTH;
  int count = heif_image_handle_get_number_of_auxiliary_images(h.handle, filter);
  if (count <= 0) return facts;
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  count = heif_image_handle_get_list_of_auxiliary_image_IDs(h.handle, filter, ids.data(), count);
  for (int i = 0; i < count; ++i) {
    heif_image_handle* aux = nullptr;
    if (heif_image_handle_get_auxiliary_image_handle(h.handle, ids[static_cast<std::size_t>(i)], &aux).code !=
        heif_error_Ok)
      continue;
    const char* type = nullptr;
    if (heif_image_handle_get_auxiliary_type(aux, &type).code == heif_error_Ok && type) {
      std::string_view t(type);
      if (t == kIsoGainMapType) facts.gain_map = facts.iso_gain_map = true;
      if (t == kAppleGainMapType) facts.gain_map = true;
      heif_image_handle_free_auxiliary_types(aux, &type);
    }
    heif_image_handle_release(aux);
  }
  return facts;
}

HdrFacts png_facts(std::string_view b) {
  HdrFacts facts;
  constexpr std::string_view kPng{"\x89PNG\r\n\x1a\n", 8};
  if (!b.starts_with(kPng)) return facts;
  std::size_t at = 8;
  while (at + 12 <= b.size()) {
    std::uint64_t length = be32(b, at);
    std::string_view type = b.substr(at + 4, 4);
    if (at + 12 + length > b.size() || type == "IDAT" || type == "IEND") break;
    // The chunk ahead of the image data names the colour's transfer function.
    if (type == "cICP" && length >= 4) facts.bt2100 = is_bt2100(static_cast<unsigned char>(b[at + 9]));
    at += 12 + length;
  }
  return facts;
}

HdrFacts hdr_facts_of_format(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8")) {
    HdrFacts facts;
    auto jpeg = jpeg_facts(bytes);
    facts.gain_map = jpeg.iso || jpeg.hdrgm;
    if (jpeg.mpf)
      for (auto image : mpf_further_images(bytes, *jpeg.mpf, jpeg.mpf_offset)) {
        auto further = jpeg_facts(image);
        if (further.iso) facts.gain_map = facts.iso_gain_map = true;
        if (further.hdrgm) facts.gain_map = true;
      }
    return facts;
  }
  if (bytes.starts_with("\x89PNG")) return png_facts(bytes);
  if (heif_check_filetype(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                          static_cast<int>(std::min<std::size_t>(bytes.size(), 64))) == heif_filetype_yes_supported)
    return heif_facts(bytes);
  return {};
}

}  // namespace

HdrFacts hdr_facts(std::string_view bytes) {
  HdrFacts facts = hdr_facts_of_format(bytes);
  // Any format's ICC profile may name its transfer function.
  if (auto icc = source_icc_profile(bytes))
    if (auto transfer = icc_cicp_transfer(*icc); transfer && is_bt2100(*transfer)) facts.bt2100 = true;
  return facts;
}

bool source_is_hdr(std::string_view bytes) {
  auto facts = hdr_facts(bytes);
  return facts.gain_map || facts.iso_gain_map || facts.bt2100;
}

bool output_has_gain_map(std::string_view bytes) { return hdr_facts(bytes).iso_gain_map; }

std::optional<HdrFacilities> load_hdr_facilities() { return std::nullopt; }

}  // namespace data::image
