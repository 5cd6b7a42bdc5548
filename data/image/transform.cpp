#include "data/image/transform.h"

#include <cmath>

#include "data/image/codec.h"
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
  if (!fits(source.size(), p, info->width, info->height, ow, oh, false, limit, budget))
    return std::unexpected(err("too-large", "image exceeds its codec memory reservation"));
  // JPEG output carries the source's EXIF block, kept or filtered.
  std::optional<std::string> metadata;
  if (!png && !heic) {
    auto prepared = prepare_output_metadata(source, parsed->metadata, ow, oh);
    if (!prepared) return std::unexpected(err("unsupported", "ImageIO did not copy the metadata"));
    metadata = std::move(*prepared);
  }
  if (auto s = stop(trial)) return std::unexpected(*s);
  auto decoded = decode_image(source, 0);
  if (!decoded) return std::unexpected(err("undecodable", "not an image this host decodes"));
  Matrix m{static_cast<double>(info->width) / decoded->width, 0, 0, static_cast<double>(info->height) / decoded->height, 0, 0};
  m = concat(m, orientation_matrix(info->orientation, info->width, info->height));
  m = concat(m, geometry->matrix);
  m = concat(m, Matrix{ow / cw, 0, 0, oh / ch, 0, 0});
  Bitmap drawn = render_image(*decoded, m, ow, oh, alpha, parsed->resize_quality);
  decoded.reset();
  if (auto s = stop(trial)) return std::unexpected(*s);
  auto encoded = png    ? encode_png(drawn, limit)
                 : heic ? encode_heic(drawn, parsed->quality, alpha, limit)
                        : encode_jpeg(drawn, parsed->quality, limit);
  if (!encoded) return std::unexpected(err("unsupported", "ImageIO did not encode " + type));
  if (metadata) {
    auto with = with_exif_segment(*encoded, *metadata);
    if (!with) return std::unexpected(err("unsupported", "ImageIO did not copy the metadata"));
    encoded = std::move(*with);
  }
  if (encoded->size() > limit)
    return std::unexpected(err("too-large", "the " + type + " is over " + std::to_string(limit) + " bytes"));
  TransformOutcome out;
  out.bytes = std::move(*encoded);
  out.width = ow;
  out.height = oh;
  out.report = R"({"colorSpace":"srgb","hdr":false,"metadata":")" + std::string(metadata_mode_text(parsed->metadata)) +
               R"(","type":")" + type + R"("})";
  out.extension = png ? "png" : heic ? "heic" : "jpg";
  return out;
}

}  // namespace data::image
