#include "data/image/options.h"

#include <cmath>

namespace data::image {
namespace {

const rapidjson::Value* member(const rapidjson::Value& v, const char* key) {
  if (!v.IsObject()) return nullptr;
  auto it = v.FindMember(key);
  if (it == v.MemberEnd() || it->value.IsNull()) return nullptr;
  return &it->value;
}

double as_double(const rapidjson::Value& v) {
  if (v.IsUint64()) return static_cast<double>(v.GetUint64());
  if (v.IsInt64()) return static_cast<double>(v.GetInt64());
  return v.GetDouble();
}

bool is_integer(double v) { return std::isfinite(v) && std::floor(v) == v; }

std::string invalid(std::string_view operation, std::string_view detail) {
  return image_error_text(operation, "invalid", detail);
}

}  // namespace

std::string image_error_text(std::string_view operation, std::string_view code, std::string_view detail) {
  return std::string(operation) + ": " + std::string(code) + ": " + std::string(detail);
}

std::string_view metadata_mode_text(MetadataMode mode) {
  switch (mode) {
    case MetadataMode::Keep: return "keep";
    case MetadataMode::NoLocation: return "no-location";
    case MetadataMode::None: return "none";
  }
  return "keep";
}

std::expected<CompressSettings, std::string> check_compress_settings(bool has_max_bytes, double max_bytes,
                                                                     bool has_quality, double quality,
                                                                     double max_dimension) {
  constexpr std::string_view op = "compressImage";
  if (!is_integer(max_dimension) || max_dimension < 1 || max_dimension > kMaxCompressDimension)
    return std::unexpected(invalid(op, "maxDimension must be an integer from 1 to " + std::to_string(kMaxCompressDimension)));
  if (has_max_bytes && (!is_integer(max_bytes) || max_bytes < 1 || max_bytes > static_cast<double>(kMaxCompressBytes)))
    return std::unexpected(invalid(op, "maxBytes must be an integer from 1 to " + std::to_string(kMaxCompressBytes)));
  if (!has_max_bytes && !has_quality) return std::unexpected(invalid(op, "needs maxBytes, quality or both"));
  if (has_quality && !(quality >= 0 && quality <= 1)) return std::unexpected(invalid(op, "quality must be a number from 0 to 1"));
  CompressSettings s;
  s.has_max_bytes = has_max_bytes;
  s.max_bytes = has_max_bytes ? static_cast<std::uint64_t>(max_bytes) : 0;
  s.has_quality = has_quality;
  s.quality = has_quality ? quality : 0;
  s.max_dimension = static_cast<std::uint32_t>(max_dimension);
  return s;
}

std::expected<TransformSteps, std::string> parse_transform_steps(std::string_view operation,
                                                                 const rapidjson::Value& options) {
  TransformSteps steps;
  if (const auto* rotate = member(options, "rotate")) {
    if (!rotate->IsNumber() || !std::isfinite(as_double(*rotate)))
      return std::unexpected(invalid(operation, "rotate must be a finite number of degrees"));
    double r = std::fmod(as_double(*rotate), 360.0);
    if (r < 0) r += 360;
    if (r >= 360) r = 0;
    steps.rotate = r;
  }
  if (const auto* flip = member(options, "flip")) {
    std::string_view f = flip->IsString() ? std::string_view(flip->GetString(), flip->GetStringLength()) : "";
    if (f == "horizontal")
      steps.flip = Flip::Horizontal;
    else if (f == "vertical")
      steps.flip = Flip::Vertical;
    else
      return std::unexpected(invalid(operation, "flip must be \"horizontal\" or \"vertical\""));
  }
  if (const auto* crop = member(options, "crop")) {
    if (!crop->IsObject()) return std::unexpected(invalid(operation, "crop is {x, y, width, height}"));
    double v[4];
    const char* keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
      auto it = crop->FindMember(keys[i]);
      if (it == crop->MemberEnd() || !it->value.IsNumber() || !std::isfinite(as_double(it->value)))
        return std::unexpected(invalid(operation, "crop is {x, y, width, height}, each a finite number"));
      v[i] = as_double(it->value);
    }
    if (v[2] <= 0 || v[3] <= 0)
      return std::unexpected(invalid(operation, "crop's width and height must be greater than 0"));
    steps.crop = Crop{v[0], v[1], v[2], v[3]};
  }
  return steps;
}

std::expected<std::optional<std::uint32_t>, std::string> parse_resize_edge(const rapidjson::Value& options,
                                                                           const char* key) {
  const auto* v = member(options, key);
  if (v == nullptr) return std::optional<std::uint32_t>();
  double d = v->IsNumber() ? as_double(*v) : -1;
  if (!v->IsNumber() || !is_integer(d) || d < 1 || d > kMaxResizeEdge)
    return std::unexpected(invalid("transformImage", std::string(key) + " must be an integer from 1 to " +
                                                         std::to_string(kMaxResizeEdge)));
  return static_cast<std::uint32_t>(d);
}

std::expected<TransformOptions, std::string> parse_transform_options(const rapidjson::Value& options) {
  constexpr std::string_view op = "transformImage";
  if (!options.IsObject() && !options.IsNull()) return std::unexpected(invalid(op, "options must be an object"));
  TransformOptions out;
  if (const auto* q = member(options, "resizeQuality")) {
    std::string_view s = q->IsString() ? std::string_view(q->GetString(), q->GetStringLength()) : "";
    if (s == "pixelated")
      out.resize_quality = ResizeQuality::Pixelated;
    else if (s == "low")
      out.resize_quality = ResizeQuality::Low;
    else if (s == "medium")
      out.resize_quality = ResizeQuality::Medium;
    else if (s == "high")
      out.resize_quality = ResizeQuality::High;
    else
      return std::unexpected(invalid(op, "resizeQuality must be \"pixelated\", \"low\", \"medium\" or \"high\""));
  }
  if (const auto* t = member(options, "type")) {
    if (!t->IsString()) return std::unexpected(invalid(op, "type must be a media type"));
    out.type = std::string(t->GetString(), t->GetStringLength());
  }
  if (const auto* q = member(options, "quality")) {
    double d = q->IsNumber() ? as_double(*q) : -1;
    if (!q->IsNumber() || !(d >= 0 && d <= 1)) return std::unexpected(invalid(op, "quality must be a number from 0 to 1"));
    out.quality = d;
  }
  if (const auto* m = member(options, "metadata")) {
    std::string_view s = m->IsString() ? std::string_view(m->GetString(), m->GetStringLength()) : "";
    if (s == "keep")
      out.metadata = MetadataMode::Keep;
    else if (s == "no-location")
      out.metadata = MetadataMode::NoLocation;
    else if (s == "none")
      out.metadata = MetadataMode::None;
    else
      return std::unexpected(invalid(op, "metadata must be \"keep\", \"no-location\" or \"none\""));
  }
  auto steps = parse_transform_steps(op, options);
  if (!steps) return std::unexpected(steps.error());
  out.steps = *steps;
  auto width = parse_resize_edge(options, "resizeWidth");
  if (!width) return std::unexpected(width.error());
  out.resize_width = *width;
  auto height = parse_resize_edge(options, "resizeHeight");
  if (!height) return std::unexpected(height.error());
  out.resize_height = *height;
  return out;
}

std::expected<CompressOptions, std::string> parse_compress_options(const ImageJobRequest& request,
                                                                   const rapidjson::Value& options) {
  static const rapidjson::Value kNull;
  const rapidjson::Value& o = options.IsObject() ? options : kNull;
  auto steps = parse_transform_steps("compressImage", o);
  if (!steps) return std::unexpected(steps.error());
  bool has_quality = false;
  double quality = 0;
  if (const auto* q = member(o, "quality")) {
    if (!q->IsNumber()) return std::unexpected(invalid("compressImage", "quality must be a number from 0 to 1"));
    has_quality = true;
    quality = as_double(*q);
  }
  auto settings = check_compress_settings(request.has_max_bytes, static_cast<double>(request.max_bytes), has_quality,
                                          quality, request.max_dimension);
  if (!settings) return std::unexpected(settings.error());
  return CompressOptions{*steps, *settings};
}

}  // namespace data::image
