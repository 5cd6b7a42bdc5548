#pragma once
// The compress pipeline: a JPEG or PNG of the image, upright, optionally
// rotated, flipped and cropped, no larger than the longest side it is
// allowed and, with a byte budget, no longer than the budget. JPEG searches
// whole-percent qualities and then smaller sizes; PNG smaller sizes only.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "data/image/options.h"

namespace data::image {

struct ImageTrial {
  std::uint64_t pixel_limit = 67108864;
  std::uint64_t memory_reservation = 536870912;
  // Asked between stages: the refusal's text when the work must stop.
  std::function<std::optional<std::string>()> checkpoint;
  // True once the work's deadline has passed.
  std::function<bool()> deadline_passed;
};

struct CodecOutcome {
  std::string bytes;
  std::uint32_t width = 0, height = 0;
};

std::expected<CodecOutcome, std::string> run_compress(const ImageJobRequest& request, std::string_view source,
                                                      const ImageTrial& trial);

// Bytes a compression may need, or nothing when it cannot be estimated.
std::optional<std::uint64_t> estimate_compress_memory(std::uint64_t source_length, std::uint32_t stored_width,
                                                      std::uint32_t stored_height, int depth,
                                                      std::uint64_t decoded_width, std::uint64_t decoded_height,
                                                      std::uint32_t target_width, std::uint32_t target_height,
                                                      std::uint64_t limit);

// The smallest whole percent at or above a quality.
int quality_ceiling_percent(double quality);

}  // namespace data::image
