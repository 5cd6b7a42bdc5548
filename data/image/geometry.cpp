#include "data/image/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace data::image {

Matrix concat(const Matrix& m, const Matrix& n) {
  // Apply m, then n.
  return Matrix{n.a * m.a + n.c * m.b,         n.b * m.a + n.d * m.b,         n.a * m.c + n.c * m.d,
                n.b * m.c + n.d * m.d,         n.a * m.tx + n.c * m.ty + n.tx, n.b * m.tx + n.d * m.ty + n.ty};
}

std::optional<Matrix> invert(const Matrix& m) {
  double det = m.a * m.d - m.b * m.c;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  Matrix r{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
  r.tx = -(r.a * m.tx + r.c * m.ty);
  r.ty = -(r.b * m.tx + r.d * m.ty);
  return r;
}

std::expected<ImageGeometry, std::string> plan_image_geometry(std::string_view operation, std::uint32_t w,
                                                              std::uint32_t h, const TransformSteps& steps) {
  double s, c;
  if (steps.rotate == 0) {
    s = 0, c = 1;
  } else if (steps.rotate == 90) {
    s = 1, c = 0;
  } else if (steps.rotate == 180) {
    s = 0, c = -1;
  } else if (steps.rotate == 270) {
    s = -1, c = 0;
  } else {
    double r = steps.rotate * 0.017453292519943295;
    s = std::sin(r), c = std::cos(r);
  }
  double fw = w, fh = h;
  auto edge = [](double v) { return static_cast<std::uint32_t>(std::max(1.0, std::ceil(v - 0.000001))); };
  std::uint32_t W = edge(std::fabs(c) * fw + std::fabs(s) * fh);
  std::uint32_t H = edge(std::fabs(s) * fw + std::fabs(c) * fh);
  Matrix m{c, s, -s, c, -fw / 2 * c + fh / 2 * s + W / 2.0, -fw / 2 * s - fh / 2 * c + H / 2.0};
  if (steps.flip == Flip::Horizontal) {
    m.a = -m.a, m.c = -m.c, m.tx = W - m.tx;
  } else if (steps.flip == Flip::Vertical) {
    m.b = -m.b, m.d = -m.d, m.ty = H - m.ty;
  }
  ImageGeometry g;
  g.canvas_width = W;
  g.canvas_height = H;
  if (!steps.crop) {
    g.width = W;
    g.height = H;
    g.matrix = m;
    return g;
  }
  const Crop& k = *steps.crop;
  if (k.x >= W || k.y >= H || k.x + k.width <= 0 || k.y + k.height <= 0)
    return std::unexpected(image_error_text(operation, "outside",
                                            "the crop misses the " + std::to_string(W) + "\xC3\x97" + std::to_string(H) +
                                                " image"));
  auto span = [](double start, double length, std::uint32_t limit) {
    double lo = std::min(std::round(std::max(start, 0.0)), static_cast<double>(limit) - 1);
    double hi = std::min(std::round(std::min(start + length, static_cast<double>(limit))), static_cast<double>(limit));
    if (hi <= lo) hi = lo + 1;
    return std::make_pair(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi - lo));
  };
  auto [x0, cw] = span(k.x, k.width, W);
  auto [y0, ch] = span(k.y, k.height, H);
  g.crop_x = x0;
  g.crop_y = y0;
  g.width = cw;
  g.height = ch;
  m.tx -= x0;
  m.ty -= y0;
  g.matrix = m;
  return g;
}

Matrix orientation_matrix(int tag, std::uint32_t sw, std::uint32_t sh) {
  double w = sw, h = sh;
  switch (tag) {
    case 2: return {-1, 0, 0, 1, w, 0};
    case 3: return {-1, 0, 0, -1, w, h};
    case 4: return {1, 0, 0, -1, 0, h};
    case 5: return {0, 1, 1, 0, 0, 0};
    case 6: return {0, 1, -1, 0, h, 0};
    case 7: return {0, -1, -1, 0, h, w};
    case 8: return {0, -1, 1, 0, 0, w};
    default: return {};
  }
}

std::pair<std::uint32_t, std::uint32_t> upright_size(int tag, std::uint32_t w, std::uint32_t h) {
  return tag >= 5 && tag <= 8 ? std::make_pair(h, w) : std::make_pair(w, h);
}

std::pair<std::uint32_t, std::uint32_t> fit_within_edge(std::uint32_t w, std::uint32_t h, std::uint32_t e) {
  if (e >= w && e >= h) return {w, h};
  double s = static_cast<double>(e) / std::max(w, h);
  return {std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(s * w))),
          std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(s * h)))};
}

std::uint32_t thumbnail_edge_for(std::uint32_t w, std::uint32_t h, double cw, double ch, double tw, double th) {
  double m = std::max(w, h);
  double edge = std::ceil(std::max(tw / cw, th / ch) * m);
  if (!(edge >= 1)) edge = 1;
  if (edge > m) edge = m;
  return static_cast<std::uint32_t>(edge);
}

namespace {

// Weights of one output sample along an axis: the source pixels its
// footprint covers (a triangle as wide as the larger of one source pixel and
// one output pixel), normalised over the pixels inside the source.
struct Taps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;  // count[i] each, concatenated
  std::vector<std::size_t> offset;
};

Taps axis_taps(std::uint32_t out_size, double scale, double shift, std::uint32_t in_size, bool nearest) {
  // Source position of output centre i: (i + 0.5) * scale + shift.
  Taps t;
  double support = nearest ? 0.5 : std::max(1.0, scale);
  for (std::uint32_t i = 0; i < out_size; ++i) {
    double centre = (i + 0.5) * scale + shift;
    t.offset.push_back(t.weights.size());
    if (nearest) {
      t.first.push_back(static_cast<int>(std::floor(centre)));
      t.count.push_back(1);
      t.weights.push_back(1);
      continue;
    }
    // Only source pixels count (edges are not faded by what lies outside).
    int lo = std::max(0, static_cast<int>(std::floor(centre - support - 0.5)));
    int hi = std::min(static_cast<int>(in_size) - 1, static_cast<int>(std::ceil(centre + support - 0.5)));
    if (hi < lo) hi = lo - 1;
    double total = 0;
    std::size_t start = t.weights.size();
    for (int k = lo; k <= hi; ++k) {
      double w = std::max(0.0, 1 - std::fabs((k + 0.5 - centre) / support));
      t.weights.push_back(static_cast<float>(w));
      total += w;
    }
    for (std::size_t k = start; k < t.weights.size(); ++k) t.weights[k] = total > 0 ? static_cast<float>(t.weights[k] / total) : 0;
    t.first.push_back(lo);
    t.count.push_back(hi - lo + 1);
  }
  return t;
}

// Scale and shift only: two separable passes.
template <typename Sample>
BasicBitmap<Sample> resample_axis_aligned(const BasicBitmap<Sample>& source, const Matrix& inverse, std::uint32_t width,
                                          std::uint32_t height, bool alpha, bool nearest) {
  constexpr long kMax = std::numeric_limits<Sample>::max();
  Taps tx = axis_taps(width, inverse.a, inverse.tx, source.width, nearest);
  Taps ty = axis_taps(height, inverse.d, inverse.ty, source.height, nearest);
  const std::uint32_t sw = source.width, sh = source.height;
  // Horizontal pass into floats: sh rows of width.
  std::vector<float> mid(static_cast<std::size_t>(sh) * width * 4);
  for (std::uint32_t y = 0; y < sh; ++y) {
    const Sample* row = &source.rgba[static_cast<std::size_t>(y) * sw * 4];
    float* dst = &mid[static_cast<std::size_t>(y) * width * 4];
    for (std::uint32_t x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      const float* w = &tx.weights[tx.offset[x]];
      for (int k = 0; k < tx.count[x]; ++k) {
        int sx = tx.first[x] + k;
        if (sx < 0 || sx >= static_cast<int>(sw)) continue;
        const Sample* p = &row[static_cast<std::size_t>(sx) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += w[k] * p[c];
      }
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = acc[c];
    }
  }
  BasicBitmap<Sample> out{width, height, std::vector<Sample>(static_cast<std::size_t>(width) * height * 4)};
  std::vector<float> acc(static_cast<std::size_t>(width) * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = &ty.weights[ty.offset[y]];
    for (int k = 0; k < ty.count[y]; ++k) {
      int sy = ty.first[y] + k;
      if (sy < 0 || sy >= static_cast<int>(sh)) continue;
      const float* src = &mid[static_cast<std::size_t>(sy) * width * 4];
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += w[k] * src[i];
    }
    Sample* dst = &out.rgba[static_cast<std::size_t>(y) * width * 4];
    for (std::uint32_t x = 0; x < width; ++x) {
      float a = acc[x * 4 + 3];
      for (int c = 0; c < 3; ++c) {
        float v = acc[x * 4 + c];
        if (!alpha) v += static_cast<float>(kMax) - a;
        dst[x * 4 + c] = static_cast<Sample>(std::clamp(std::lround(v), 0L, kMax));
      }
      dst[x * 4 + 3] = alpha ? static_cast<Sample>(std::clamp(std::lround(a), 0L, kMax)) : static_cast<Sample>(kMax);
    }
  }
  return out;
}

template <typename Sample>
BasicBitmap<Sample> render_samples(const BasicBitmap<Sample>& source, const Matrix& matrix, std::uint32_t width,
                                   std::uint32_t height, bool alpha, ResizeQuality quality) {
  constexpr double kMax = std::numeric_limits<Sample>::max();
  if (auto inverse = invert(matrix); inverse && inverse->b == 0 && inverse->c == 0 && inverse->a > 0 && inverse->d > 0 &&
                                     source.width > 0 && source.height > 0)
    return resample_axis_aligned(source, *inverse, width, height, alpha, quality == ResizeQuality::Pixelated);
  BasicBitmap<Sample> out;
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  auto inverse = invert(matrix);
  if (!inverse || source.width == 0 || source.height == 0) return out;
  // The scale from output to source along each axis: how many source pixels
  // one output pixel covers, to average over when shrinking.
  double sx = std::hypot(inverse->a, inverse->b), sy = std::hypot(inverse->c, inverse->d);
  int taps_x = quality == ResizeQuality::Pixelated ? 1 : std::clamp(static_cast<int>(std::ceil(sx)), 1, 8);
  int taps_y = quality == ResizeQuality::Pixelated ? 1 : std::clamp(static_cast<int>(std::ceil(sy)), 1, 8);
  auto texel = [&](int x, int y, std::size_t ch) -> double {
    if (x < 0 || y < 0 || x >= static_cast<int>(source.width) || y >= static_cast<int>(source.height)) return 0;
    return source.rgba[(static_cast<std::size_t>(y) * source.width + static_cast<std::size_t>(x)) * 4 + ch];
  };
  for (std::uint32_t oy = 0; oy < height; ++oy) {
    for (std::uint32_t ox = 0; ox < width; ++ox) {
      double acc[4] = {0, 0, 0, 0};
      for (int jy = 0; jy < taps_y; ++jy) {
        for (int jx = 0; jx < taps_x; ++jx) {
          double px = ox + (jx + 0.5) / taps_x, py = oy + (jy + 0.5) / taps_y;
          double u = inverse->a * px + inverse->c * py + inverse->tx;
          double v = inverse->b * px + inverse->d * py + inverse->ty;
          if (quality == ResizeQuality::Pixelated) {
            int x = static_cast<int>(std::floor(u)), y = static_cast<int>(std::floor(v));
            for (std::size_t ch = 0; ch < 4; ++ch) acc[ch] += texel(x, y, ch);
          } else {
            double fx = u - 0.5, fy = v - 0.5;
            int x = static_cast<int>(std::floor(fx)), y = static_cast<int>(std::floor(fy));
            double wx = fx - x, wy = fy - y;
            for (std::size_t ch = 0; ch < 4; ++ch)
              acc[ch] += (1 - wy) * ((1 - wx) * texel(x, y, ch) + wx * texel(x + 1, y, ch)) +
                         wy * ((1 - wx) * texel(x, y + 1, ch) + wx * texel(x + 1, y + 1, ch));
          }
        }
      }
      double n = taps_x * taps_y;
      Sample* p = &out.rgba[(static_cast<std::size_t>(oy) * width + ox) * 4];
      double a = acc[3] / n;
      for (std::size_t ch = 0; ch < 3; ++ch) {
        double value = acc[ch] / n;
        if (!alpha) value += kMax - a;  // over opaque white
        p[ch] = static_cast<Sample>(std::clamp(std::round(value), 0.0, kMax));
      }
      p[3] = alpha ? static_cast<Sample>(std::clamp(std::round(a), 0.0, kMax)) : static_cast<Sample>(kMax);
    }
  }
  return out;
}

}  // namespace

Bitmap render_image(const Bitmap& source, const Matrix& matrix, std::uint32_t width, std::uint32_t height, bool alpha,
                    ResizeQuality quality) {
  return render_samples(source, matrix, width, height, alpha, quality);
}

Bitmap16 render_image(const Bitmap16& source, const Matrix& matrix, std::uint32_t width, std::uint32_t height,
                      bool alpha, ResizeQuality quality) {
  return render_samples(source, matrix, width, height, alpha, quality);
}

}  // namespace data::image
