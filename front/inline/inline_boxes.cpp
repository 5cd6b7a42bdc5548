#include "front/inline/inline_boxes.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/text/layout.h"

namespace front::inline_text {

namespace pt = platform::text;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <typename T>
T read_at(const std::uint8_t* q, std::size_t at) {
  T v{};
  std::memcpy(&v, q + at, sizeof v);
  return v;
}

// The request's width when this request is laid out here.
std::optional<double> eligible_width(const std::uint8_t* q) {
  const float width = read_at<float>(q, 328);
  if (!(width >= 0)) return std::nullopt;
  if (read_at<std::uint64_t>(q, 360) != 0 || q[368] != 0) return std::nullopt;
  return double(width);
}

std::uint64_t copy_out(const std::vector<double>& answer, float* out, std::uint64_t capacity) {
  if (out != nullptr) {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(answer.size(), capacity));
    for (std::size_t i = 0; i < n; ++i) out[i] = float(answer[i]);
  }
  return answer.size();
}

template <typename Answer>
std::uint64_t run_callback(void* context, const void* request, float* out, std::uint64_t capacity,
                           Answer answer) {
  if (context == nullptr || request == nullptr) return 0;
  // The request is copied before anything reads it.
  std::array<std::uint8_t, pt::kMeasureRequestBytes> copy{};
  std::memcpy(copy.data(), request, copy.size());
  return copy_out(answer(*static_cast<pt::TextEngine*>(context), copy.data()), out, capacity);
}

}  // namespace

std::vector<double> number_list(std::string_view text) {
  std::vector<double> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) {
      const std::string piece(text.substr(at, end - at));
      char* stop = nullptr;
      const float value = std::strtof(piece.c_str(), &stop);
      if (stop == piece.c_str() + piece.size()) out.push_back(double(value));
    }
    at = end + 1;
  }
  return out;
}

std::optional<pt::InlineBox> parse_inline_box(std::string_view text) {
  const std::vector<double> n = number_list(text);
  if (n.size() != 4) return std::nullopt;
  pt::InlineBox box{.width = float(n[0]), .height = float(n[1]), .align = 0, .shift = float(n[3])};
  // Only 1 to 3 mean anything; the rest, NaN and infinities included, is 0.
  if (n[2] >= 1 && n[2] < 4) box.align = std::uint8_t(std::trunc(n[2]));
  return box;
}

std::vector<double> inline_box_origins(pt::TextEngine& engine, const std::uint8_t* request) {
  const auto width = eligible_width(request);
  if (!width) return {};
  const pt::Spec spec = pt::spec_from_request(request, engine.requires_markdown_expansion).spec;
  std::vector<std::size_t> boxed;
  for (std::size_t i = 0; i < spec.runs.size(); ++i)
    if (spec.runs[i].box) boxed.push_back(i);
  if (boxed.empty()) return {};

  pt::FontSet& fonts = engine.fonts();
  const auto shape = pt::shape_text(fonts, spec);
  const pt::Paragraph paragraph = pt::layout(fonts, shape, *width);
  std::vector<std::optional<std::pair<double, double>>> found(spec.runs.size());
  for (std::size_t i = 0; i < paragraph.lines.size() && i < paragraph.baselines.size(); ++i) {
    const pt::Line& line = paragraph.lines[i];
    const double origin = paragraph.origin_x(i, spec.align, *width);
    double pen = 0;
    for (const pt::GlyphRun& run : line.runs) {
      const double run_x = pen;
      pen += run.width();
      if (run.glyphs.empty() || run.start >= shape->attributed.size()) continue;
      const auto k = shape->attributed.style_at(run.start).box_run;
      if (!k || *k >= spec.runs.size() || !spec.runs[*k].box || found[*k]) continue;
      const double ascent =
          pt::inline_box_ascent(*spec.runs[*k].box, run.font, paragraph.line_scale);
      found[*k] = std::pair(origin + run_x, paragraph.baselines[i] - ascent);
    }
  }
  std::vector<double> out;
  out.reserve(boxed.size() * 2);
  for (std::size_t k : boxed) {
    out.push_back(found[k] ? found[k]->first : kNaN);
    out.push_back(found[k] ? found[k]->second : kNaN);
  }
  return out;
}

std::vector<double> line_bottoms(pt::TextEngine& engine, const std::uint8_t* request) {
  const auto width = eligible_width(request);
  if (!width) return {};
  const pt::Spec spec = pt::spec_from_request(request, engine.requires_markdown_expansion).spec;
  if (spec.runs.empty()) return {};
  pt::FontSet& fonts = engine.fonts();
  return pt::layout(fonts, pt::shape_text(fonts, spec), *width).line_bottoms;
}

std::uint64_t inline_box_callback(void* context, const void* request, float* out,
                                  std::uint64_t capacity) {
  return run_callback(context, request, out, capacity, inline_box_origins);
}

std::uint64_t line_bottoms_callback(void* context, const void* request, float* out,
                                    std::uint64_t capacity) {
  return run_callback(context, request, out, capacity, line_bottoms);
}

}  // namespace front::inline_text
