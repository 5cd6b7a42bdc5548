#pragma once
// The kernel's SVG filter graph as the host lowering reads it: a filter
// region and its primitives in document order. `encode_filter_graph` flattens
// it into the list of floats the front end's filter kernels read;
// `filter_reach` tells how far the output can reach beyond the input.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace svg_filter {

enum class RefTag : std::uint16_t {
  SourceGraphic = 0,
  SourceAlpha = 1,
  Result = 2,       // the result of an earlier primitive, by index
  Unavailable = 3,  // BackgroundImage, BackgroundAlpha, FillPaint, StrokePaint
};
struct FilterRef {
  RefTag tag = RefTag::SourceGraphic;
  std::uint16_t index = 0;
};

enum class PrimitiveKind : std::uint8_t {
  GaussianBlur = 0,
  Offset,
  Flood,
  Composite,
  Merge,
  ColorMatrix,
  DropShadow,
  Blend,
  Morphology,
  ComponentTransfer,
  Tile,
  Turbulence,
  DisplacementMap,
  ConvolveMatrix,
  Lighting,  // diffuse and specular
};
inline constexpr unsigned kPrimitiveKindCount = 15;

struct TransferFunction {
  enum class Kind : std::uint8_t { Identity = 0, Table = 1, Discrete = 2, Linear = 3, Gamma = 4 };
  Kind kind = Kind::Identity;
  std::vector<float> values;  // table, discrete
  float slope = 1, intercept = 0;
  float amplitude = 1, exponent = 1, offset = 0;
};

struct ConvolveRecord {
  std::uint32_t order_x = 3, order_y = 3;
  std::vector<float> kernel;
  float divisor = 1, bias = 0;
  std::uint32_t target_x = 1, target_y = 1;
  std::uint8_t edge_mode = 0;  // 1 wraps: the reach is then unbounded
  std::uint8_t preserve_alpha = 0;
};

struct LightSource {
  enum class Kind : std::uint8_t { Distant = 0, Point = 1, Spot = 2 };
  Kind kind = Kind::Distant;
  float azimuth = 0, elevation = 0;     // distant
  float x = 0, y = 0, z = 0;            // point, spot
  float at_x = 0, at_y = 0, at_z = 0;   // spot
  float spot_exponent = 1;              // spot
  std::optional<float> limiting_cone;   // spot
};

struct LightingRecord {
  std::uint8_t code = 0;  // 0 diffuse, 1 specular
  float surface_scale = 1;
  float constant = 1;           // diffuse or specular constant
  float specular_exponent = 1;  // kept within 1..128 by the kernel
  float red = 1, green = 1, blue = 1;
  LightSource light;
};

// The colour matrix's last twelve values (the first eight are inline).
using MatrixTail = std::array<float, 12>;
using TransferFunctions = std::array<TransferFunction, 4>;  // red, green, blue, alpha

struct FilterPrimitive {
  FilterRef in, in2;
  PrimitiveKind kind = PrimitiveKind::Flood;
  // Kind-dependent codes: composite operator, blend mode, morphology
  // operator, turbulence stitching and noise type, displacement channels.
  std::uint8_t code_a = 0, code_b = 0;
  // Kind-dependent numbers: blur deviations, offset, flood colour, composite
  // k1..k4, the first colour-matrix values, drop-shadow deviations and
  // offset, morphology radii, turbulence frequencies, octaves and seed,
  // displacement scale.
  std::array<float, 4> numbers{};
  // Colour matrix values 5 to 8; drop-shadow colour.
  std::array<float, 4> more{};
  std::variant<std::monostate, MatrixTail, TransferFunctions, ConvolveRecord, LightingRecord> record;
  std::vector<FilterRef> merge;
  std::array<float, 4> subregion{};
  std::uint8_t color_interpolation = 0;
};

struct FilterGraph {
  float x = 0, y = 0, width = 0, height = 0;
  std::vector<FilterPrimitive> primitives;
};

std::vector<float> encode_filter_graph(const FilterGraph& graph);

struct FilterReach {
  double outset = 0;       // px
  std::uint32_t steps = 0;  // pixel steps
};
// None when the reach is unbounded (a tile, a wrapping convolution, a
// non-finite outset).
std::optional<FilterReach> filter_reach(const std::vector<FilterPrimitive>& primitives);

// Whether a convolve matrix's orders, kernel and target agree.
bool is_valid_convolve(const ConvolveRecord& record);

}  // namespace svg_filter
