#include "data/image/transform.h"

#include <cmath>

#include "data/image/codec.h"
#include "data/image/color_profile.h"
#include "data/image/gain_map.h"
#include "data/image/geometry.h"
#include "data/image/metadata.h"

namespace data::image {
namespace {

constexpr std::string_view kOp = "transformImage";
std::string err(std::string_view code, std::string_view detail) { return image_error_text(kOp, code, detail); }

std::optional<std::string> stop(const ImageTrial& trial) {
  if (trial.checkpoint)
    if (auto refusal = trial.checkpoint()) return err("timeout", *refusal);
  if (trial.deadline_passed && trial.deadline_passed()) return err("timeout", "the search ran past its time");
  return std::nullopt;
}

std::optional<std::uint64_t> fits(std::uint64_t length, std::uint64_t p, std::uint32_t sw, std::uint32_t sh,
                                  std::uint32_t ow, std::uint32_t oh, bool deep, std::uint64_t limit, std::uint64_t budget) {
  unsigned __int128 raster = static_cast<unsigned __int128>(ow) * (deep ? 8 : 4) * oh;
  unsigned __int128 first = length + 2 * static_cast<unsigned __int128>(p) * sw * sh + raster;
  unsigned __int128 allowance = std::min<unsigned __int128>(raster + 1048576, limit + 1);
  unsigned __int128 total = first + 2 * allowance;
  if (total > budget) return std::nullopt;
  return static_cast<std::uint64_t>(total);
}

}  // namespace

std::expected<TransformOutcome, std::string> run_transform(const ImageJobRequest& request, std::string_view source,
                                                           const ImageTrial& trial) {
  return run_transform(request, source, trial, load_hdr_facilities());
}

std::expected<TransformOutcome, std::string> run_transform(const ImageJobRequest& request, std::string_view source,
                                                           const ImageTrial& trial,
                                                           const std::optional<HdrFacilities>& facilities) {
  rapidjson::Document options;
  if (request.options_json) {
    options.Parse(request.options_json->data(), request.options_json->size());
    if (options.HasParseError()) return std::unexpected(err("invalid", "options: the options are not JSON"));
  } else {
    options.SetNull();
  }
  auto parsed = parse_transform_options(options);
  if (!parsed) return std::unexpected(parsed.error());
  if (auto s = stop(trial)) return std::unexpected(*s);
  if (source.size() > 67108864)
    return std::unexpected(err("too-large", std::to_string(source.size()) + " bytes is over 67108864"));
  if (auto s = stop(trial)) return std::unexpected(*s);
  auto info = probe_image(source);
  if (!info || info->width == 0 || info->height == 0)
    return std::unexpected(err("undecodable", "not an image this host decodes"));
  std::uint64_t pixel_limit = std::min<std::uint64_t>(trial.pixel_limit, 67108864);
  if (static_cast<std::uint64_t>(info->width) * info->height > pixel_limit)
    return std::unexpected(err("too-large", std::to_string(info->width) + "\xC3\x97" + std::to_string(info->height) +
                                                " pixels is over " + std::to_string(pixel_limit)));
  auto [u, v] = upright_size(info->orientation, info->width, info->height);
  auto geometry = plan_image_geometry(kOp, u, v, parsed->steps);
  if (!geometry) return std::unexpected(geometry.error());
  double cw = geometry->width, ch = geometry->height;
  auto clamp_edge = [](double x) { return static_cast<std::uint32_t>(std::clamp(x, 1.0, 16384.0)); };
  std::uint32_t ow = geometry->width, oh = geometry->height;
  if (parsed->resize_width && parsed->resize_height) {
    ow = *parsed->resize_width;
    oh = *parsed->resize_height;
  } else if (parsed->resize_width) {
    ow = *parsed->resize_width;
    oh = clamp_edge(std::ceil(ch * ow / cw));
  } else if (parsed->resize_height) {
    oh = *parsed->resize_height;
    ow = clamp_edge(std::ceil(cw * oh / ch));
  }
  if (static_cast<std::uint64_t>(ow) * oh > 67108864)
    return std::unexpected(err("too-large", std::to_string(ow) + "\xC3\x97" + std::to_string(oh) + " pixels is over 67108864"));
  std::string type = parsed->type.value_or(info->type == ImageType::Png    ? "image/png"
                                           : info->type == ImageType::Heic ? "image/heic"
                                                                           : "image/jpeg");
  if (type != "image/jpeg" && type != "image/png" && type != "image/heic")
    return std::unexpected(err("unsupported", "this host writes JPEG, PNG and HEIC, not " + type));
  bool png = type == "image/png";
  bool heic = type == "image/heic";
  bool alpha = !(png || heic) ? false : (info->alpha || std::fmod(parsed->steps.rotate, 90) != 0);
  std::uint64_t p = info->depth <= 8 ? 4 : info->depth <= 16 ? 8 : 16;
  std::uint64_t budget = trial.memory_reservation - trial.memory_reservation / 4;
  std::uint64_t limit = request.has_max_bytes ? request.max_bytes : 67108864;
  bool lossy = !png;
  // A deep PNG or HEIC written as PNG stays 16 bits per component.
  bool deep = info->depth > 8 && png && (info->type == ImageType::Png || info->type == ImageType::Heic);
  bool hdr_path = facilities && facilities->encode && lossy && source_is_hdr(source) &&
                  fits(source.size(), 8, info->width, info->height, ow, oh, deep, limit, budget);
  if (!hdr_path && !fits(source.size(), p, info->width, info->height, ow, oh, deep, limit, budget))
    return std::unexpected(err("too-large", "image exceeds its codec memory reservation"));
  // The output carries the source's EXIF block, kept or filtered; never the
  // source's gain map or its metadata.
  std::optional<std::string> metadata;
  {
    auto prepared = prepare_output_metadata(source, parsed->metadata, ow, oh);
    if (!prepared) return std::unexpected(err("unsupported", "ImageIO did not copy the metadata"));
    metadata = std::move(*prepared);
  }
  // The pixels stay in the source's colour space: the output carries its profile.
  std::optional<std::string> icc = source_icc_profile(source);
  // Stored pixels to output pixels.
  Matrix placed = orientation_matrix(info->orientation, info->width, info->height);
  placed = concat(placed, geometry->matrix);
  placed = concat(placed, Matrix{ow / cw, 0, 0, oh / ch, 0, 0});
  auto finish = [&](std::optional<std::string> encoded, bool carry_profile) -> std::expected<std::string, std::string> {
    if (!encoded) return std::unexpected(err("unsupported", "ImageIO did not encode " + type));
    if (encoded->size() > limit)
      return std::unexpected(err("too-large", "the " + type + " is over " + std::to_string(limit) + " bytes"));
    if (icc && carry_profile && !heic) {
      auto with = png ? with_png_icc(*encoded, *icc) : with_jpeg_icc(*encoded, *icc);
      if (!with) return std::unexpected(err("unsupported", "ImageIO did not encode " + type));
      encoded = std::move(*with);
    }
    if (metadata && !heic) {
      auto with = png ? with_png_exif(*encoded, *metadata) : with_exif_segment(*encoded, *metadata);
      if (!with) return std::unexpected(err("unsupported", "ImageIO did not copy the metadata"));
      if (with->size() > limit)
        return std::unexpected(err("too-large", "the " + type + " is over " + std::to_string(limit) + " bytes"));
      encoded = std::move(*with);
    }
    return std::move(*encoded);
  };
  auto encode_deep = [&]() -> std::expected<std::string, std::string> {
    if (auto s = stop(trial)) return std::unexpected(*s);
    auto decoded = decode_deep(source);
    if (!decoded) return std::unexpected(err("undecodable", "not an image this host decodes"));
    Matrix m{static_cast<double>(info->width) / decoded->width, 0, 0,
             static_cast<double>(info->height) / decoded->height, 0, 0};
    Bitmap16 drawn = render_image(*decoded, concat(m, placed), ow, oh, alpha, parsed->resize_quality);
    decoded.reset();
    if (auto s = stop(trial)) return std::unexpected(*s);
    return finish(encode_png16(drawn, alpha, limit), true);
  };
  auto encode_sdr = [&]() -> std::expected<std::string, std::string> {
    if (deep) return encode_deep();
    if (auto s = stop(trial)) return std::unexpected(*s);
    auto decoded = decode_image(source, 0);
    if (!decoded) return std::unexpected(err("undecodable", "not an image this host decodes"));
    Matrix m{static_cast<double>(info->width) / decoded->width, 0, 0,
             static_cast<double>(info->height) / decoded->height, 0, 0};
    Bitmap drawn = render_image(*decoded, concat(m, placed), ow, oh, alpha, parsed->resize_quality);
    decoded.reset();
    if (auto s = stop(trial)) return std::unexpected(*s);
    return finish(png    ? encode_png(drawn, limit)
                  : heic ? encode_heic(drawn, parsed->quality, alpha, limit, icc.value_or(""), metadata.value_or(""))
                         : encode_jpeg(drawn, parsed->quality, limit),
                  true);
  };
  // An HDR attempt that fails gives way to SDR, unless it ran out of time;
  // one without a gain map is kept only for when SDR fails.
  std::optional<std::string> fallback;
  std::optional<std::string> written;
  bool gain_map = false;
  bool drawn_hdr = false;  // drawn into extended linear Display P3
  if (hdr_path) {
    auto hdr = [&]() -> std::expected<std::string, std::string> {
      if (auto s = stop(trial)) return std::unexpected(*s);
      HdrEncodeRequest job{source, placed, ow, oh, type, parsed->quality, limit};
      auto encoded = facilities->encode(job);
      if (!encoded) return std::unexpected(encoded.error());
      return finish(std::move(*encoded), false);  // drawn in its own colour space
    }();
    if (!hdr && hdr.error().find(": timeout: ") != std::string::npos) return std::unexpected(hdr.error());
    if (hdr && output_has_gain_map(*hdr)) {
      written = std::move(*hdr);
      gain_map = drawn_hdr = true;
    } else if (hdr) {
      fallback = std::move(*hdr);
    }
  }
  if (!written) {
    auto sdr = encode_sdr();
    if (sdr)
      written = std::move(*sdr);
    else if (fallback) {
      written = std::move(*fallback);
      drawn_hdr = true;
    }
    else
      return std::unexpected(sdr.error());
  }
  TransformOutcome out;
  out.bytes = std::move(*written);
  out.width = ow;
  out.height = oh;
  out.report = std::string(R"({"colorSpace":")") +
               std::string(drawn_hdr ? std::string_view("display-p3") : color_space_label(icc)) + R"(","hdr":)" +
               (gain_map ? "true" : "false") + R"(,"metadata":")" + std::string(metadata_mode_text(parsed->metadata)) +
               R"(","type":")" + type + R"("})";
  out.extension = png ? "png" : heic ? "heic" : "jpg";
  return out;
}

}  // namespace data::image
