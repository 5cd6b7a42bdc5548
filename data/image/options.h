#pragma once
// Image requests and options: what compressImage and transformImage share —
// the request and budget records, the option texts of both operations and
// the order of their checks, and the form of their error texts.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace data::image {

struct ImageJobRequest {
  bool has_max_bytes = false;
  std::uint64_t max_bytes = 0;
  std::shared_ptr<const std::string> options_json;
  std::uint32_t max_dimension = 0;
  std::uint8_t output_kind = 0;  // compressImage: 0 JPEG, 1 PNG
  bool transform = false;

  std::string_view operation() const { return transform ? "transformImage" : "compressImage"; }
};

struct CompressSettings {
  bool has_max_bytes = false;
  std::uint64_t max_bytes = 0;
  bool has_quality = false;
  double quality = 0;
  std::uint32_t max_dimension = 0;
};

enum class Flip : std::uint8_t { Horizontal = 0, Vertical = 1, None = 2 };

struct Crop {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Crop&) const = default;
};

struct TransformSteps {
  std::optional<Crop> crop;
  double rotate = 0;
  Flip flip = Flip::None;
};

enum class ResizeQuality : std::uint8_t { Pixelated = 0, Low = 1, Medium = 2, High = 3 };
enum class MetadataMode : std::uint8_t { Keep = 0, NoLocation = 1, None = 2 };

struct TransformOptions {
  ResizeQuality resize_quality = ResizeQuality::High;
  std::optional<std::string> type;
  double quality = 0.9;
  MetadataMode metadata = MetadataMode::Keep;
  TransformSteps steps;
  std::optional<std::uint32_t> resize_width;
  std::optional<std::uint32_t> resize_height;
};

inline constexpr std::uint32_t kMaxCompressDimension = 8192;
inline constexpr std::uint64_t kMaxCompressBytes = 67108864;
inline constexpr std::uint32_t kMaxResizeEdge = 16384;

std::string image_error_text(std::string_view operation, std::string_view code, std::string_view detail);

std::expected<CompressSettings, std::string> check_compress_settings(bool has_max_bytes, double max_bytes,
                                                                     bool has_quality, double quality,
                                                                     double max_dimension);
std::expected<TransformSteps, std::string> parse_transform_steps(std::string_view operation,
                                                                 const rapidjson::Value& options);
std::expected<std::optional<std::uint32_t>, std::string> parse_resize_edge(const rapidjson::Value& options,
                                                                           const char* key);
std::expected<TransformOptions, std::string> parse_transform_options(const rapidjson::Value& options);

// The options of compressImage: the steps, then the quality, then the settings.
struct CompressOptions {
  TransformSteps steps;
  CompressSettings settings;
};
std::expected<CompressOptions, std::string> parse_compress_options(const ImageJobRequest& request,
                                                                   const rapidjson::Value& options);

std::string_view metadata_mode_text(MetadataMode mode);

}  // namespace data::image
