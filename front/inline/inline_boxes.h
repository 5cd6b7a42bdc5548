#pragma once
// Inline boxes: their text form in the props of an inline item, and the
// runtime's two paragraph callbacks that lay a request out at its width and
// answer where the boxes landed and where the lines end.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text/engine.h"
#include "platform/text/paragraph.h"

namespace front::inline_text {

// The numbers of a props list: pieces between spaces, each read as a 32-bit
// float (decimal or hexadecimal, "inf" and "nan" included); pieces that are
// not numbers are skipped.
std::vector<double> number_list(std::string_view text);

// A box from the prop "inlineBox": width, height, alignment and shift, four
// numbers and no other count. An alignment that is not a whole number in
// range behaves as baseline alignment.
std::optional<platform::text::InlineBox> parse_inline_box(std::string_view text);

// For every run of the request that carries a box, in run order, its
// top-left corner (x, then y) in the paragraph laid out at the request's
// width; NaN, NaN for a box on no kept line. Empty for a request that is
// not laid out here (a negative width, shape records, markup) or a paragraph
// without boxes.
std::vector<double> inline_box_origins(platform::text::TextEngine& engine,
                                       const std::uint8_t* request);

// The bottoms of the request's lines at its width; empty when not laid out.
std::vector<double> line_bottoms(platform::text::TextEngine& engine, const std::uint8_t* request);

// The runtime's entries: the engine as context, a 464-byte request, an output
// of 32-bit floats (may be null) and its capacity in floats. Each writes the
// first values that fit and answers the count of the whole answer.
std::uint64_t inline_box_callback(void* context, const void* request, float* out,
                                  std::uint64_t capacity);
std::uint64_t line_bottoms_callback(void* context, const void* request, float* out,
                                    std::uint64_t capacity);

}  // namespace front::inline_text
