#pragma once
// Image geometry and rendering: the plan of the one affine drawing that puts
// a decoded source upright, rotates, flips, crops and scales it, and the
// drawing itself into a fresh 8-bit RGBA bitmap (our own resampling).
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/image/options.h"

namespace data::image {

// (a, b, c, d, tx, ty): (x, y) -> (a·x + c·y + tx, b·x + d·y + ty), origin top-left, y down.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  bool operator==(const Matrix&) const = default;
};

Matrix concat(const Matrix& first, const Matrix& then);
std::optional<Matrix> invert(const Matrix& m);

struct ImageGeometry {
  std::uint32_t crop_x = 0, crop_y = 0;
  std::uint32_t width = 0, height = 0;  // the output
  Matrix matrix;                        // upright source pixels to output pixels
  std::uint32_t canvas_width = 0, canvas_height = 0;
};

std::expected<ImageGeometry, std::string> plan_image_geometry(std::string_view operation, std::uint32_t w,
                                                              std::uint32_t h, const TransformSteps& steps);
Matrix orientation_matrix(int tag, std::uint32_t stored_width, std::uint32_t stored_height);
// The upright size of a stored size under an orientation tag.
std::pair<std::uint32_t, std::uint32_t> upright_size(int tag, std::uint32_t w, std::uint32_t h);
std::pair<std::uint32_t, std::uint32_t> fit_within_edge(std::uint32_t w, std::uint32_t h, std::uint32_t edge);
std::uint32_t thumbnail_edge_for(std::uint32_t w, std::uint32_t h, double cw, double ch, double tw, double th);

// RGBA samples, premultiplied when it has alpha, rows of width·4 samples.
template <typename Sample>
struct BasicBitmap {
  std::uint32_t width = 0, height = 0;
  std::vector<Sample> rgba;
};
using Bitmap = BasicBitmap<std::uint8_t>;
using Bitmap16 = BasicBitmap<std::uint16_t>;  // deep images (16 bits per component)

// Draws `source` through `matrix` (source pixels to output pixels) into a
// new bitmap of the same depth; without alpha the uncovered pixels are
// opaque white.
Bitmap render_image(const Bitmap& source, const Matrix& matrix, std::uint32_t width, std::uint32_t height, bool alpha,
                    ResizeQuality quality);
Bitmap16 render_image(const Bitmap16& source, const Matrix& matrix, std::uint32_t width, std::uint32_t height,
                      bool alpha, ResizeQuality quality);

}  // namespace data::image
