#include "data/image/compress.h"

#include <cmath>
#include <optional>

#include "data/image/codec.h"
#include "data/image/color_profile.h"
#include "data/image/geometry.h"

namespace data::image {
namespace {

constexpr std::string_view kOp = "compressImage";

std::string err(std::string_view code, std::string_view detail) { return image_error_text(kOp, code, detail); }

std::optional<std::uint64_t> mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a) return std::nullopt;
  return a * b;
}
std::optional<std::uint64_t> row(std::uint64_t bytes_per_pixel, std::uint64_t width) {
  auto r = mul(bytes_per_pixel, width);
  if (!r || *r > UINT64_MAX - 63) return std::nullopt;
  return (*r + 63) / 64 * 64;
}

std::pair<std::uint32_t, std::uint32_t> fit_edge(std::uint32_t w, std::uint32_t h, std::uint32_t e) {
  return fit_within_edge(w, h, e);
}

// One compression: the decoded source, the plan, and the bitmap of the last size drawn.
struct Attempts {
  std::string_view source;
  ImageInfo info;
  std::uint32_t u = 0, v = 0;  // upright
  std::optional<ImageGeometry> geometry;
  std::uint32_t w = 0, h = 0;  // working size
  bool png = false;
  std::uint64_t limit = 0;
  const ImageTrial* trial = nullptr;
  std::optional<Bitmap> cache;
  // The source's colour profile: its pixels are converted to sRGB.
  std::optional<std::string> icc;

  std::optional<std::string> stop() const {
    if (trial->checkpoint)
      if (auto refusal = trial->checkpoint()) return err("timeout", *refusal);
    if (trial->deadline_passed && trial->deadline_passed()) return err("timeout", "the search ran past its time");
    return std::nullopt;
  }

  // The encoding at a × b, or the error.
  std::expected<std::string, std::string> attempt(std::uint32_t a, std::uint32_t b, double quality) {
    if (auto s = stop()) return std::unexpected(*s);
    if (!cache || cache->width != a || cache->height != b) {
      cache.reset();
      double cw = geometry ? geometry->width : u, ch = geometry ? geometry->height : v;
      std::uint32_t edge = thumbnail_edge_for(u, v, cw, ch, a, b);
      auto decoded = decode_image(source, edge);
      if (!decoded) return std::unexpected(err("undecodable", "not an image this host decodes"));
      if (icc) convert_to_srgb(*decoded, *icc);
      // Decoded pixels to stored pixels, stored to upright, the plan, then the scale to a × b.
      Matrix m{static_cast<double>(info.width) / decoded->width, 0, 0,
               static_cast<double>(info.height) / decoded->height, 0, 0};
      m = concat(m, orientation_matrix(info.orientation, info.width, info.height));
      if (geometry) m = concat(m, geometry->matrix);
      m = concat(m, Matrix{a / cw, 0, 0, b / ch, 0, 0});
      cache = render_image(*decoded, m, a, b, png, ResizeQuality::High);
    }
    if (auto s = stop()) return std::unexpected(*s);
    auto encoded = png ? encode_png(*cache, limit) : encode_jpeg(*cache, quality, limit);
    if (!encoded) return std::unexpected(err("unsupported", std::string("ImageIO did not encode a ") + (png ? "PNG" : "JPEG")));
    return std::move(*encoded);
  }
};

using Found = std::optional<CodecOutcome>;

std::expected<Found, std::string> png_within(Attempts& at, const CompressSettings& s) {
  std::uint32_t edge = s.max_dimension;
  int tries = s.has_max_bytes ? 5 : 1;
  for (int i = 0; i < tries; ++i) {
    auto [a, b] = fit_edge(at.w, at.h, edge);
    auto bytes = at.attempt(a, b, 1);
    if (!bytes) return std::unexpected(bytes.error());
    std::uint64_t budget = s.has_max_bytes ? s.max_bytes : 67108864;
    if (bytes->size() <= budget) return Found(CodecOutcome{std::move(*bytes), a, b});
    if (edge == 1) break;
    edge = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::floor(edge * 0.8)));
  }
  return Found();
}

std::expected<Found, std::string> lossy_within(Attempts& at, const CompressSettings& s) {
  auto encode = [&](std::uint32_t edge, double q) -> std::expected<CodecOutcome, std::string> {
    auto [a, b] = fit_edge(at.w, at.h, edge);
    auto bytes = at.attempt(a, b, q);
    if (!bytes) return std::unexpected(bytes.error());
    return CodecOutcome{std::move(*bytes), a, b};
  };
  if (!s.has_max_bytes) {
    if (!s.has_quality) return std::unexpected(err("invalid", "needs maxBytes, quality or both"));
    auto one = encode(s.max_dimension, s.quality);
    if (!one) return std::unexpected(one.error());
    if (one->bytes.size() > 67108864) return Found();
    return Found(std::move(*one));
  }
  std::uint64_t budget = s.max_bytes;
  int hi0 = s.has_quality ? quality_ceiling_percent(s.quality) : 101;
  std::uint32_t edge = s.max_dimension;
  int shrinks = 0;
  Found best;
  auto try_requested = [&]() -> std::expected<bool, std::string> {
    if (!s.has_quality) return false;
    auto e = encode(edge, s.quality);
    if (!e) return std::unexpected(e.error());
    if (e->bytes.size() <= budget) {
      best = std::move(*e);
      return true;
    }
    return false;
  };
  auto first = try_requested();
  if (!first) return std::unexpected(first.error());
  if (*first) return best;
  int lo = 0, hi = hi0;
  for (;;) {
    if (lo != 0 && hi - lo < 2) return best;
    int mid = (lo + hi + 1) / 2;
    while (mid <= 13) {
      if (shrinks == 3) return best;
      edge = static_cast<std::uint32_t>(std::floor(edge * 0.8));
      if (edge == 0) edge = 1;
      ++shrinks;
      auto again = try_requested();
      if (!again) return std::unexpected(again.error());
      if (*again) return best;
      lo = 0;
      hi = hi0;
      mid = (hi0 + 1) / 2;
    }
    auto e = encode(edge, mid / 100.0);
    if (!e) return std::unexpected(e.error());
    if (e->bytes.size() <= budget) {
      best = std::move(*e);
      lo = mid;
    } else {
      hi = mid;
    }
  }
}

}  // namespace

int quality_ceiling_percent(double q) {
  int n = static_cast<int>(std::ceil(100 * q));
  if (n / 100.0 < q) ++n;
  if ((n - 1) / 100.0 >= q) --n;
  return n;
}

std::optional<std::uint64_t> estimate_compress_memory(std::uint64_t source_length, std::uint32_t sw, std::uint32_t sh,
                                                      int depth, std::uint64_t dw, std::uint64_t dh, std::uint32_t tw,
                                                      std::uint32_t th, std::uint64_t limit) {
  std::uint64_t p = depth >= 1 && depth <= 8 ? 4 : depth >= 9 && depth <= 16 ? 8 : depth >= 17 && depth <= 32 ? 16 : 0;
  if (p == 0) return std::nullopt;
  auto stored_row = row(p, sw), decoded_row = row(p, dw), target_row = row(4, tw);
  if (!stored_row || !decoded_row || !target_row) return std::nullopt;
  auto stored = mul(*stored_row, sh), decoded = mul(*decoded_row, dh), target = mul(*target_row, th);
  auto stored2 = stored ? mul(2, *stored) : std::nullopt;
  auto buffers = limit < UINT64_MAX ? mul(2, limit + 1) : std::nullopt;
  if (!stored2 || !decoded || !target || !buffers) return std::nullopt;
  std::uint64_t total = source_length;
  for (std::uint64_t part : {*stored2, *decoded, *target, *buffers}) {
    if (total > UINT64_MAX - part) return std::nullopt;
    total += part;
  }
  return total;
}

std::expected<CodecOutcome, std::string> run_compress(const ImageJobRequest& request, std::string_view source,
                                                      const ImageTrial& trial) {
  rapidjson::Document options;
  if (request.options_json) {
    options.Parse(request.options_json->data(), request.options_json->size());
    if (options.HasParseError())
      return std::unexpected(err("invalid", "options: the options are not JSON"));
  }
  auto parsed = parse_compress_options(request, options);
  if (!parsed) return std::unexpected(parsed.error());
  const CompressSettings& s = parsed->settings;
  Attempts at;
  at.trial = &trial;
  if (auto stop = at.stop()) return std::unexpected(*stop);
  if (source.size() > 67108864)
    return std::unexpected(err("too-large", std::to_string(source.size()) + " bytes is over 67108864"));
  std::uint64_t budget = trial.memory_reservation - trial.memory_reservation / 4;
  if (source.size() > budget) return std::unexpected(err("too-large", "image exceeds its codec memory reservation"));
  auto info = probe_image(source);
  if (!info || info->width == 0 || info->height == 0)
    return std::unexpected(err("undecodable", "not an image this host decodes"));
  at.icc = source_icc_profile(source);
  std::uint64_t pixel_limit = std::min<std::uint64_t>(trial.pixel_limit, 67108864);
  if (static_cast<std::uint64_t>(info->width) * info->height > pixel_limit)
    return std::unexpected(err("too-large", std::to_string(info->width) + "\xC3\x97" + std::to_string(info->height) +
                                                " pixels is over " + std::to_string(pixel_limit)));
  at.source = source;
  at.info = *info;
  auto [u, v] = upright_size(info->orientation, info->width, info->height);
  at.u = u;
  at.v = v;
  const TransformSteps& steps = parsed->steps;
  if (steps.rotate != 0 || steps.flip != Flip::None || steps.crop) {
    auto g = plan_image_geometry(kOp, u, v, steps);
    if (!g) return std::unexpected(g.error());
    at.geometry = *g;
    at.w = g->width;
    at.h = g->height;
  } else {
    at.w = u;
    at.h = v;
  }
  at.png = request.output_kind == 1;
  at.limit = s.has_max_bytes ? s.max_bytes : 67108864;
  auto [tw, th] = fit_edge(at.w, at.h, s.max_dimension);
  std::uint64_t dw = tw, dh = th;
  if (at.geometry) {
    std::uint32_t edge = thumbnail_edge_for(u, v, at.w, at.h, tw, th);
    double m = std::max(info->width, info->height);
    dw = static_cast<std::uint64_t>(std::ceil(u * edge / m));
    dh = static_cast<std::uint64_t>(std::ceil(v * edge / m));
  }
  auto estimate =
      estimate_compress_memory(source.size(), info->width, info->height, info->depth, dw + 1, dh + 1, tw, th, at.limit);
  if (!estimate || *estimate > budget) return std::unexpected(err("too-large", "image exceeds its codec memory reservation"));
  auto found = at.png ? png_within(at, s) : lossy_within(at, s);
  if (!found) return std::unexpected(found.error());
  if (!*found)
    return std::unexpected(err("unfit", std::string("no ") + (at.png ? "PNG" : "JPEG") + " of this image fits " +
                                            std::to_string(at.limit) + " bytes"));
  return std::move(**found);
}

}  // namespace data::image
