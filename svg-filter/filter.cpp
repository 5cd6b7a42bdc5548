#include "svg-filter/filter.h"

#include <cmath>
#include <limits>

#include "base/fault.h"

namespace svg_filter {
namespace {

float ref_code(FilterRef r) {
  switch (r.tag) {
    case RefTag::SourceGraphic:
      return -1;
    case RefTag::SourceAlpha:
      return -2;
    case RefTag::Result:
      return static_cast<float>(r.index);
    case RefTag::Unavailable:
      return -3;
  }
  return -3;
}

template <typename T>
const T& record_of(const FilterPrimitive& p, const char* what) {
  const T* r = std::get_if<T>(&p.record);
  if (!r) base::internal_fault(what);
  return *r;
}

void encode_transfer(std::vector<float>& out, const TransferFunction& f) {
  using K = TransferFunction::Kind;
  out.push_back(static_cast<float>(f.kind));
  switch (f.kind) {
    case K::Identity:
      break;
    case K::Table:
    case K::Discrete:
      out.push_back(static_cast<float>(f.values.size()));
      out.insert(out.end(), f.values.begin(), f.values.end());
      break;
    case K::Linear:
      out.push_back(f.slope);
      out.push_back(f.intercept);
      break;
    case K::Gamma:
      out.push_back(f.amplitude);
      out.push_back(f.exponent);
      out.push_back(f.offset);
      break;
  }
}

void encode_light(std::vector<float>& out, const LightSource& l) {
  out.push_back(static_cast<float>(l.kind));
  switch (l.kind) {
    case LightSource::Kind::Distant:
      out.insert(out.end(), {l.azimuth, l.elevation});
      break;
    case LightSource::Kind::Point:
      out.insert(out.end(), {l.x, l.y, l.z});
      break;
    case LightSource::Kind::Spot:
      out.insert(out.end(), {l.x, l.y, l.z, l.at_x, l.at_y, l.at_z, l.spot_exponent,
                             l.limiting_cone ? *l.limiting_cone : std::numeric_limits<float>::quiet_NaN()});
      break;
  }
}

// The larger of two magnitudes; a NaN gives way to the other number.
double max_abs(float a, float b) {
  return std::fmax(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b)));
}

}  // namespace

bool is_valid_convolve(const ConvolveRecord& r) {
  return r.order_x >= 1 && r.order_x <= 64 && r.order_y >= 1 && r.order_y <= 64 &&
         r.kernel.size() == static_cast<std::size_t>(r.order_x) * r.order_y && r.target_x < r.order_x && r.target_y < r.order_y;
}

std::vector<float> encode_filter_graph(const FilterGraph& graph) {
  std::vector<float> out = {graph.x, graph.y, graph.width, graph.height, static_cast<float>(graph.primitives.size())};
  for (const FilterPrimitive& p : graph.primitives) {
    const std::size_t kind_at = out.size();
    out.push_back(static_cast<float>(p.kind));
    out.push_back(ref_code(p.in));
    out.push_back(ref_code(p.in2));
    out.insert(out.end(), p.subregion.begin(), p.subregion.end());
    out.push_back(static_cast<float>(p.color_interpolation));
    const auto& n = p.numbers;
    switch (p.kind) {
      case PrimitiveKind::GaussianBlur:
      case PrimitiveKind::Offset:
        out.insert(out.end(), {n[0], n[1]});
        break;
      case PrimitiveKind::Flood:
        out.insert(out.end(), n.begin(), n.end());
        break;
      case PrimitiveKind::Composite:
        out.push_back(static_cast<float>(p.code_a));
        out.insert(out.end(), n.begin(), n.end());
        break;
      case PrimitiveKind::Merge:
        out.push_back(static_cast<float>(p.merge.size()));
        for (FilterRef r : p.merge) out.push_back(ref_code(r));
        break;
      case PrimitiveKind::ColorMatrix: {
        out.insert(out.end(), n.begin(), n.end());
        out.insert(out.end(), p.more.begin(), p.more.end());
        const auto& tail = record_of<MatrixTail>(p, "a colour matrix carries its values");
        out.insert(out.end(), tail.begin(), tail.end());
        break;
      }
      case PrimitiveKind::DropShadow:
        out.insert(out.end(), n.begin(), n.end());
        out.insert(out.end(), p.more.begin(), p.more.end());
        break;
      case PrimitiveKind::Blend:
        out.push_back(static_cast<float>(p.code_a));
        break;
      case PrimitiveKind::Morphology:
        out.insert(out.end(), {static_cast<float>(p.code_a), n[0], n[1]});
        break;
      case PrimitiveKind::ComponentTransfer:
        for (const TransferFunction& f : record_of<TransferFunctions>(p, "a component transfer carries its functions"))
          encode_transfer(out, f);
        break;
      case PrimitiveKind::Tile:
        break;
      case PrimitiveKind::Turbulence:
        out.insert(out.end(), {n[0], n[1], n[2], n[3], static_cast<float>(p.code_a), static_cast<float>(p.code_b)});
        break;
      case PrimitiveKind::DisplacementMap:
        out.insert(out.end(), {n[0], static_cast<float>(p.code_a), static_cast<float>(p.code_b)});
        break;
      case PrimitiveKind::ConvolveMatrix: {
        const auto* r = std::get_if<ConvolveRecord>(&p.record);
        if (r && is_valid_convolve(*r)) {
          out.insert(out.end(), {static_cast<float>(r->order_x), static_cast<float>(r->order_y)});
          out.insert(out.end(), r->kernel.begin(), r->kernel.end());
          out.insert(out.end(), {r->divisor, r->bias, static_cast<float>(r->target_x), static_cast<float>(r->target_y),
                                 static_cast<float>(r->edge_mode), static_cast<float>(r->preserve_alpha)});
        } else {
          // A matrix that does not fit its orders draws transparent black.
          out[kind_at] = static_cast<float>(PrimitiveKind::Flood);
          out.insert(out.end(), {0.f, 0.f, 0.f, 0.f});
        }
        break;
      }
      case PrimitiveKind::Lighting: {
        const auto& l = record_of<LightingRecord>(p, "a lighting primitive carries its light");
        out.insert(out.end(), {static_cast<float>(l.code), l.surface_scale, l.constant, l.specular_exponent, l.red, l.green,
                               l.blue});
        encode_light(out, l.light);
        break;
      }
    }
  }
  return out;
}

std::optional<FilterReach> filter_reach(const std::vector<FilterPrimitive>& primitives) {
  FilterReach reach;
  for (const FilterPrimitive& p : primitives) {
    const auto& n = p.numbers;
    switch (p.kind) {
      case PrimitiveKind::GaussianBlur:
        reach.outset += 3 * max_abs(n[0], n[1]);
        break;
      case PrimitiveKind::Offset:
      case PrimitiveKind::Morphology:
        reach.outset += max_abs(n[0], n[1]);
        break;
      case PrimitiveKind::DropShadow:
        reach.outset += 3 * max_abs(n[0], n[1]) + max_abs(n[2], n[3]);
        break;
      case PrimitiveKind::DisplacementMap:
        reach.outset += std::fabs(static_cast<double>(n[0])) * 0.5;
        break;
      case PrimitiveKind::ConvolveMatrix: {
        const auto* r = std::get_if<ConvolveRecord>(&p.record);
        if (!r) break;
        if (r->edge_mode == 1) return std::nullopt;
        const std::uint32_t order = std::max(r->order_x, r->order_y);
        reach.steps = order > UINT32_MAX - reach.steps ? UINT32_MAX : reach.steps + order;
        break;
      }
      case PrimitiveKind::Lighting:
        if (reach.steps < UINT32_MAX) ++reach.steps;
        break;
      case PrimitiveKind::Tile:
        return std::nullopt;
      default:
        break;
    }
  }
  if (!std::isfinite(reach.outset)) return std::nullopt;
  return reach;
}

}  // namespace svg_filter
