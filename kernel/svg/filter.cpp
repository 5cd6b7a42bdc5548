#include "kernel/svg/filter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/white_space.h"
#include "kernel/arena/colors.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/node_queries.h"
#include "kernel/style/parser.h"
#include "kernel/svg/style.h"
#include "kernel/svg/style_text.h"
#include "num/decimal.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;
namespace key = kernel::attributes::key;
using arena::NodeKind;
using kernel::chrome::FilterFunction;
using svg_filter::FilterPrimitive;
using svg_filter::FilterRef;
using svg_filter::PrimitiveKind;
using svg_filter::RefTag;
using svg_filter::TransferFunction;

constexpr std::array<float, 4> kUnboundedSubregion = {-1000000.f, -1000000.f, 2000000.f, 2000000.f};
constexpr FilterRef kNoInput{RefTag::Unavailable, 0};
constexpr FilterRef kSourceGraphic{RefTag::SourceGraphic, 0};

FilterRef result_ref(std::size_t index) { return FilterRef{RefTag::Result, static_cast<std::uint16_t>(index)}; }

std::array<float, 4> rgba_floats(std::uint32_t rgba) {
  return {static_cast<float>((rgba >> 24) & 0xff) / 255.f, static_cast<float>((rgba >> 16) & 0xff) / 255.f,
          static_cast<float>((rgba >> 8) & 0xff) / 255.f, static_cast<float>(rgba & 0xff) / 255.f};
}

// The union; a NaN edge gives way to a number.
SceneRect unite(const SceneRect& a, const SceneRect& b) {
  const float left = std::fmin(a.x, b.x), top = std::fmin(a.y, b.y);
  const float right = std::fmax(a.x + a.width, b.x + b.width), bottom = std::fmax(a.y + a.height, b.y + b.height);
  return SceneRect{left, top, right - left, bottom - top};
}

void grow_region(FilterBuild& build, const SceneRect& box) {
  build.region = build.region ? unite(*build.region, box) : box;
}

bool valid_bounds(const std::optional<SceneRect>& r) { return r && r->width > 0 && r->height > 0; }

void set_matrix(FilterPrimitive& p, const std::array<float, 20>& m) {
  p.kind = PrimitiveKind::ColorMatrix;
  std::copy_n(m.begin(), 4, p.numbers.begin());
  std::copy_n(m.begin() + 4, 4, p.more.begin());
  svg_filter::MatrixTail tail;
  std::copy_n(m.begin() + 8, 12, tail.begin());
  p.record = tail;
}

std::array<float, 20> matrix_of(const FilterPrimitive& p) {
  std::array<float, 20> m{};
  std::copy_n(p.numbers.begin(), 4, m.begin());
  std::copy_n(p.more.begin(), 4, m.begin() + 4);
  if (const auto* tail = std::get_if<svg_filter::MatrixTail>(&p.record)) std::copy_n(tail->begin(), 12, m.begin() + 8);
  return m;
}

constexpr std::array<float, 20> kIdentityMatrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

std::array<float, 20> rgb_matrix(const std::array<double, 9>& m) {
  return {static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]), 0, 0,
          static_cast<float>(m[3]), static_cast<float>(m[4]), static_cast<float>(m[5]), 0, 0,
          static_cast<float>(m[6]), static_cast<float>(m[7]), static_cast<float>(m[8]), 0, 0,
          0, 0, 0, 1, 0};
}

TransferFunction linear(float slope, float intercept) {
  TransferFunction f;
  f.kind = TransferFunction::Kind::Linear;
  f.slope = slope;
  f.intercept = intercept;
  return f;
}

TransferFunction table(std::vector<float> values) {
  TransferFunction f;
  f.kind = TransferFunction::Kind::Table;
  f.values = std::move(values);
  return f;
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ','; }

// Calls `each` with every number of the list until it answers false.
template <class F>
void for_each_number(std::string_view text, F&& each) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    if (start == i) break;
    const auto n = num::parse_f64(text.substr(start, i - start));
    if (!n) continue;
    const float f = static_cast<float>(*n);
    if (!std::isfinite(f)) continue;
    if (!each(f)) return;
  }
}

std::size_t count_numbers(std::string_view text) {
  std::size_t n = 0;
  for_each_number(text, [&](float) {
    ++n;
    return true;
  });
  return n;
}

// Up to two numbers: one gives (n, n), two or more the first two, none the
// fallback.
std::pair<float, float> number_pair(std::optional<std::string_view> text, std::pair<float, float> fallback) {
  if (!text) return fallback;
  float v[2];
  int n = 0;
  for_each_number(*text, [&](float f) {
    v[n++] = f;
    return n < 2;
  });
  if (n == 0) return fallback;
  if (n == 1) return {v[0], v[0]};
  return {v[0], v[1]};
}

// The appearance a node's colours resolve for: its colour scheme, or the
// caller's when the scheme is normal.
bool dark_for(const style::StyleRecord& s, bool caller_dark) {
  const std::string_view scheme = keyword_of(s, prop::color_scheme);
  if (scheme == "dark") return true;
  if (scheme == "light") return false;
  return caller_dark;
}

std::uint32_t current_colour(const style::StyleRecord& s, bool dark) {
  return arena::resolve_color_rgba(style::computed_property_value(s.style, prop::text_color).color, dark);
}

// A paint-valued colour property: a colour, or the current colour; anything
// else is the fallback.
std::uint32_t paint_colour(const style::StyleRecord& s, style::PropertyId p, bool dark, std::uint32_t fallback) {
  const auto v = style::computed_property_value(s.style, p);
  const auto* paint = v.ref ? std::get_if<style::Paint>(v.ref) : nullptr;
  if (!paint) return fallback;
  if (paint->tag == style::Paint::Colour) return arena::resolve_color_rgba(paint->color, dark);
  if (paint->tag == style::Paint::CurrentColor) return current_colour(s, dark);
  return fallback;
}

std::array<float, 4> flood_paint(const style::StyleRecord& s, bool caller_dark) {
  const bool dark = dark_for(s, caller_dark);
  auto c = rgba_floats(paint_colour(s, prop::flood_color, dark, 0x000000ff));
  double opacity = style::computed_property_value(s.style, prop::flood_opacity).number;
  opacity = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
  c[3] = static_cast<float>(c[3] * opacity);
  return c;
}

std::array<float, 3> lighting_paint(const style::StyleRecord& s, bool caller_dark) {
  const auto c = rgba_floats(paint_colour(s, prop::lighting_color, dark_for(s, caller_dark), 0xffffffff));
  return {c[0], c[1], c[2]};
}

// The state of one filter element being lowered.
struct ElementLowering {
  ElementLowering(SceneBuilder& builder, FilterBuild& list) : b(builder), build(list) {}
  SceneBuilder& b;
  FilterBuild& build;
  std::size_t start = 0;
  FilterRef source = kSourceGraphic;
  std::optional<FilterRef> derived_alpha;
  std::vector<std::pair<std::string_view, std::uint16_t>> results;
  SceneRect region;
  bool primitive_box = false;
  std::optional<SceneRect> bounds;
  float sx = 1, sy = 1, diagonal = 1;
  float vw = 0, vh = 0;

  bool full() const { return build.overflowed || build.primitives.size() >= kMaxFilterPrimitives; }

  std::optional<FilterRef> resolve_input(std::optional<std::string_view> text) {
    const std::string_view name = text ? base::trim_white_space(*text) : std::string_view{};
    if (text) {
      if (name == "SourceGraphic") return source;
      if (name == "SourceAlpha") {
        if (source.tag == RefTag::SourceGraphic) return FilterRef{RefTag::SourceAlpha, 0};
        if (derived_alpha) return derived_alpha;
        FilterPrimitive alpha;
        alpha.in = source;
        alpha.in2 = kNoInput;
        std::array<float, 20> m{};
        m[18] = 1;
        set_matrix(alpha, m);
        alpha.subregion = {region.x, region.y, region.width, region.height};
        const std::size_t index = build.primitives.size();
        if (!build.push(std::move(alpha))) return std::nullopt;
        derived_alpha = result_ref(index);
        return derived_alpha;
      }
      for (auto it = results.rbegin(); it != results.rend(); ++it)
        if (it->first == name) return result_ref(it->second);
      if (name == "BackgroundImage" || name == "BackgroundAlpha" || name == "FillPaint" || name == "StrokePaint")
        return kNoInput;
    }
    const std::size_t count = build.primitives.size();
    if (count > start && count <= 65536) return result_ref(count - 1);
    return source;
  }

  // A length of the element or child, declared and resolvable.
  std::optional<float> declared(const style::StyleRecord& s, style::PropertyId p, float basis) const {
    if (!s.declared.has(p)) return std::nullopt;
    return resolve_svg_length(s, p, basis);
  }
};

std::optional<std::string_view> attr(const arena::AttributeList& a, arena::AttributeKey k) {
  return arena::attribute_text(a, k);
}

bool is_primitive_child(const arena::Arena& a, std::uint32_t slot) {
  return a.is_live(slot) && a.kind_of(slot) == NodeKind::SvgFe;
}

// The live children of a node, as slots, looked up again by external id.
std::vector<std::uint32_t> live_children(const arena::Arena& a, std::uint32_t slot) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t child : a.raw_children_of(slot))
    if (a.is_live(child)) ids.push_back(a.external_id_of(child));
  std::vector<std::uint32_t> out;
  for (std::uint32_t id : ids) {
    const auto h = a.handle_of_external_id(id);
    if (h && a.handle_is_valid(*h)) out.push_back(h->slot);
  }
  return out;
}

std::optional<std::string_view> fe_name(const arena::Arena& a, std::uint32_t slot) {
  return attr(a.attributes_of(slot), key::fe);
}

std::uint8_t composite_operator(std::optional<std::string_view> op) {
  static constexpr std::string_view kNames[] = {"over", "in", "out", "atop", "xor", "arithmetic", "lighter"};
  for (std::uint8_t i = 0; i < std::size(kNames); ++i)
    if (op == kNames[i]) return i;
  return 0;
}

std::uint8_t blend_mode(std::optional<std::string_view> mode) {
  static constexpr std::string_view kNames[] = {"normal",     "multiply",   "screen",     "overlay",
                                                "darken",     "lighten",    "color-dodge", "color-burn",
                                                "hard-light", "soft-light", "difference", "exclusion",
                                                "hue",        "saturation", "color",      "luminosity"};
  for (std::uint8_t i = 0; i < std::size(kNames); ++i)
    if (mode == kNames[i]) return i;
  return 0;
}

void transparent_flood(FilterPrimitive& p) {
  p.kind = PrimitiveKind::Flood;
  p.numbers = {0, 0, 0, 0};
  p.record = std::monostate{};
}

}  // namespace

bool FilterBuild::push(svg_filter::FilterPrimitive p) {
  if (overflowed || primitives.size() >= kMaxFilterPrimitives) {
    overflowed = true;
    return false;
  }
  primitives.push_back(std::move(p));
  return true;
}

std::vector<float> parse_number_list(std::string_view text) {
  std::vector<float> out;
  for_each_number(text, [&](float f) {
    out.push_back(f);
    return true;
  });
  return out;
}

std::optional<std::vector<float>> parse_bounded_number_list(std::string_view text, std::size_t bound,
                                                            SvgBudget& budget) {
  std::vector<float> out;
  bool ok = true;
  for_each_number(text, [&](float f) {
    if (out.size() < bound) {
      out.push_back(f);
      return true;
    }
    ok = budget.charge_units(1);
    return ok;
  });
  if (!ok) return std::nullopt;
  return out;
}

float first_number_or(std::optional<std::string_view> text, float fallback) {
  if (!text) return fallback;
  std::optional<float> first;
  for_each_number(*text, [&](float f) {
    first = f;
    return false;
  });
  return first.value_or(fallback);
}

std::uint8_t channel_selector(std::optional<std::string_view> text) {
  if (text == "R") return 0;
  if (text == "G") return 1;
  if (text == "B") return 2;
  return 3;
}

std::pair<float, float> convolve_order(std::optional<std::string_view> text) { return number_pair(text, {3, 3}); }

std::array<float, 20> hue_rotate_matrix(float degrees) {
  const double c = std::cos(degrees * 0.017453292), s = std::sin(degrees * 0.017453292);
  return rgb_matrix({0.213 + 0.787 * c - 0.213 * s, 0.715 - 0.715 * c - 0.715 * s, 0.072 - 0.072 * c + 0.928 * s,
                     0.213 - 0.213 * c + 0.143 * s, 0.715 + 0.285 * c + 0.140 * s, 0.072 - 0.072 * c - 0.283 * s,
                     0.213 - 0.213 * c - 0.787 * s, 0.715 - 0.715 * c + 0.715 * s, 0.072 + 0.928 * c + 0.072 * s});
}

std::array<float, 20> saturate_matrix(float a) {
  return rgb_matrix({0.213 + 0.787 * a, 0.715 - 0.715 * a, 0.072 - 0.072 * a, 0.213 - 0.213 * a, 0.715 + 0.285 * a,
                     0.072 - 0.072 * a, 0.213 - 0.213 * a, 0.715 - 0.715 * a, 0.072 + 0.928 * a});
}

void lower_filter_function(FilterBuild& build, const FilterFunction& f, const std::optional<SceneRect>& bounds,
                           std::uint32_t current_rgba, bool dark) {
  if (f.kind == FilterFunction::Url) return;
  FilterPrimitive p;
  const std::size_t count = build.primitives.size();
  p.in = count >= 1 && count - 1 <= 0xffff ? result_ref(count - 1) : kSourceGraphic;
  p.in2 = kNoInput;
  p.subregion = kUnboundedSubregion;
  p.color_interpolation = 0;
  const double a = f.value, s = 1 - a;
  const std::optional<SceneRect> base = build.region ? build.region : bounds;
  switch (f.kind) {
    case FilterFunction::Blur:
      p.kind = PrimitiveKind::GaussianBlur;
      p.numbers = {f.value, f.value, 0, 0};
      break;
    case FilterFunction::Brightness:
    case FilterFunction::Contrast: {
      p.kind = PrimitiveKind::ComponentTransfer;
      const float intercept = f.kind == FilterFunction::Contrast ? static_cast<float>(0.5 - 0.5 * a) : 0.f;
      p.record = svg_filter::TransferFunctions{linear(f.value, intercept), linear(f.value, intercept),
                                               linear(f.value, intercept), TransferFunction{}};
      break;
    }
    case FilterFunction::DropShadow: {
      p.kind = PrimitiveKind::DropShadow;
      p.numbers = {f.blur, f.blur, f.value, f.y};
      const std::uint32_t rgba = f.color ? arena::resolve_color_rgba(*f.color, dark) : current_rgba;
      p.more = rgba_floats(rgba);
      break;
    }
    case FilterFunction::Grayscale:
      set_matrix(p, rgb_matrix({0.2126 + 0.7874 * s, 0.7152 - 0.7152 * s, 0.0722 - 0.0722 * s, 0.2126 - 0.2126 * s,
                                0.7152 + 0.2848 * s, 0.0722 - 0.0722 * s, 0.2126 - 0.2126 * s, 0.7152 - 0.7152 * s,
                                0.0722 + 0.9278 * s}));
      break;
    case FilterFunction::HueRotate:
      set_matrix(p, hue_rotate_matrix(f.value));
      break;
    case FilterFunction::Invert: {
      p.kind = PrimitiveKind::ComponentTransfer;
      const float hi = static_cast<float>(1 - a);
      p.record = svg_filter::TransferFunctions{table({f.value, hi}), table({f.value, hi}), table({f.value, hi}),
                                               TransferFunction{}};
      break;
    }
    case FilterFunction::Opacity:
      p.kind = PrimitiveKind::ComponentTransfer;
      p.record = svg_filter::TransferFunctions{TransferFunction{}, TransferFunction{}, TransferFunction{},
                                               table({0, f.value})};
      break;
    case FilterFunction::Saturate:
      set_matrix(p, saturate_matrix(f.value));
      break;
    case FilterFunction::Sepia:
      set_matrix(p, rgb_matrix({0.393 + 0.607 * s, 0.769 - 0.769 * s, 0.189 - 0.189 * s, 0.349 - 0.349 * s,
                                0.686 + 0.314 * s, 0.168 - 0.168 * s, 0.272 - 0.272 * s, 0.534 - 0.534 * s,
                                0.131 + 0.869 * s}));
      break;
    case FilterFunction::Url:
      return;
  }
  build.push(std::move(p));

  if (f.kind == FilterFunction::Blur) {
    if (!base) return;
    const float e = 3 * f.value;
    grow_region(build, SceneRect{base->x - e, base->y - e, base->width + 2 * e, base->height + 2 * e});
  } else if (f.kind == FilterFunction::DropShadow) {
    if (!base) return;
    const float e = 3 * f.blur;
    grow_region(build, SceneRect{base->x + std::min(f.value, 0.f) - e, base->y + std::min(f.y, 0.f) - e,
                                 base->width + std::fabs(f.value) + 2 * e, base->height + std::fabs(f.y) + 2 * e});
  } else if (!build.region && bounds) {
    build.region = bounds;
  }
}

std::optional<SceneRect> lower_filter_element(SceneBuilder& b, std::uint32_t filter_slot,
                                              const std::optional<SceneRect>& bounds, float vw, float vh,
                                              FilterBuild& build, std::uint32_t& visited) {
  if (!b.arena.is_live(filter_slot)) return std::nullopt;
  const arena::AttributeList& attrs = b.arena.attributes_of(filter_slot);
  const style::StyleRecord& filter_style = b.arena.style_of(filter_slot);
  ElementLowering L(b, build);
  L.start = build.primitives.size();
  if (L.start >= 1 && L.start <= 65536) L.source = result_ref(L.start - 1);
  L.vw = vw;
  L.vh = vh;
  L.bounds = valid_bounds(bounds) ? bounds : std::nullopt;
  const bool filter_box = attr(attrs, key::filterUnits) != std::optional<std::string_view>("userSpaceOnUse");
  L.primitive_box = attr(attrs, key::primitiveUnits) == std::optional<std::string_view>("objectBoundingBox");

  const float bw = filter_box ? 1 : vw, bh = filter_box ? 1 : vh;
  SceneRect region{L.declared(filter_style, prop::x, bw).value_or(static_cast<float>(bw * -0.1)),
                   L.declared(filter_style, prop::y, bh).value_or(static_cast<float>(bh * -0.1)),
                   L.declared(filter_style, prop::width, bw).value_or(static_cast<float>(bw * 1.2)),
                   L.declared(filter_style, prop::height, bh).value_or(static_cast<float>(bh * 1.2))};
  if (filter_box) {
    if (!L.bounds) return std::nullopt;
    const SceneRect& r = *L.bounds;
    region = SceneRect{r.x + r.width * region.x, r.y + r.height * region.y, r.width * region.width,
                       r.height * region.height};
  }
  if (!(region.width > 0) || !(region.height > 0)) return std::nullopt;
  if (L.primitive_box && !L.bounds) return std::nullopt;
  L.region = region;
  if (L.primitive_box) {
    L.sx = L.bounds->width;
    L.sy = L.bounds->height;
    L.diagonal = static_cast<float>(std::sqrt(
        (static_cast<double>(L.sx) * L.sx + static_cast<double>(L.sy) * L.sy) / 2));
  }

  for (const std::uint32_t child : live_children(b.arena, filter_slot)) {
    if (!is_primitive_child(b.arena, child)) continue;
    if (L.full()) {
      build.overflowed = true;
      return std::nullopt;
    }
    ++visited;
    const arena::AttributeList& ca = b.arena.attributes_of(child);
    const style::StyleRecord cs = derive_svg_style(b.arena.style_of(child), ca, filter_style);

    const auto in = L.resolve_input(attr(ca, key::in));
    const auto in2 = in ? L.resolve_input(attr(ca, key::in2)) : std::nullopt;
    if (!in || !in2 || build.overflowed) {
      build.overflowed = true;
      return std::nullopt;
    }
    FilterPrimitive p;
    p.in = *in;
    p.in2 = *in2;
    std::vector<FilterRef> subregion_inputs;
    bool region_only = false;  // the subregion is the filter region, unread
    const std::optional<std::string_view> fe = attr(ca, key::fe);
    const auto num = [&](arena::AttributeKey k, float fallback) { return first_number_or(attr(ca, k), fallback); };

    if (fe == "feGaussianBlur") {
      const auto [x, y] = number_pair(attr(ca, key::stdDeviation), {0, 0});
      p.kind = PrimitiveKind::GaussianBlur;
      p.numbers = {x * L.sx, y * L.sy, 0, 0};
      subregion_inputs = {p.in};
    } else if (fe == "feOffset") {
      p.kind = PrimitiveKind::Offset;
      p.numbers = {num(key::feDx, 0) * L.sx, num(key::feDy, 0) * L.sy, 0, 0};
      subregion_inputs = {p.in};
    } else if (fe == "feFlood") {
      p.kind = PrimitiveKind::Flood;
      p.numbers = flood_paint(cs, b.dark_appearance);
    } else if (fe == "feComposite") {
      p.kind = PrimitiveKind::Composite;
      p.code_a = composite_operator(attr(ca, key::operator_));
      p.numbers = {num(key::k1, 0), num(key::k2, 0), num(key::k3, 0), num(key::k4, 0)};
      subregion_inputs = {p.in, p.in2};
    } else if (fe == "feMerge") {
      p.kind = PrimitiveKind::Merge;
      std::uint64_t surplus = 0;
      for (const std::uint32_t node : live_children(b.arena, child)) {
        if (fe_name(b.arena, node) != std::optional<std::string_view>("feMergeNode")) continue;
        if (p.merge.size() >= kMaxFilterPrimitives) {
          ++surplus;
          continue;
        }
        const auto r = L.resolve_input(attr(b.arena.attributes_of(node), key::in));
        if (!r) return std::nullopt;
        p.merge.push_back(*r);
      }
      if (surplus && !b.limits.charge_units(surplus)) return std::nullopt;
      subregion_inputs = p.merge;
    } else if (fe == "feColorMatrix") {
      const auto values = parse_bounded_number_list(attr(ca, key::values).value_or(""), 21, b.limits);
      if (!values) return std::nullopt;
      const std::optional<std::string_view> type = attr(ca, key::type);
      std::array<float, 20> m = kIdentityMatrix;
      if (type == "saturate") {
        m = saturate_matrix(values->empty() ? 1.f : values->front());
      } else if (type == "hueRotate") {
        m = hue_rotate_matrix(values->empty() ? 0.f : values->front());
      } else if (type == "luminanceToAlpha") {
        m = {};
        m[15] = 0.2125f;
        m[16] = 0.7154f;
        m[17] = 0.0721f;
      } else if (values->size() == 20) {
        std::copy(values->begin(), values->end(), m.begin());
      }
      set_matrix(p, m);
      subregion_inputs = {p.in};
    } else if (fe == "feDropShadow") {
      const auto [x, y] = number_pair(attr(ca, key::stdDeviation), {2, 2});
      p.kind = PrimitiveKind::DropShadow;
      p.numbers = {x * L.sx, y * L.sy, num(key::feDx, 2) * L.sx, num(key::feDy, 2) * L.sy};
      p.more = flood_paint(cs, b.dark_appearance);
      subregion_inputs = {p.in};
    } else if (fe == "feBlend") {
      p.kind = PrimitiveKind::Blend;
      p.code_a = blend_mode(attr(ca, key::mode));
      subregion_inputs = {p.in, p.in2};
    } else if (fe == "feMorphology") {
      const auto [x, y] = number_pair(attr(ca, key::feRadius), {0, 0});
      p.kind = PrimitiveKind::Morphology;
      p.code_a = attr(ca, key::operator_) == std::optional<std::string_view>("dilate") ? 1 : 0;
      p.numbers = {x * L.sx, y * L.sy, 0, 0};
      subregion_inputs = {p.in};
    } else if (fe == "feComponentTransfer") {
      svg_filter::TransferFunctions functions{};
      static constexpr std::string_view kChannels[] = {"feFuncR", "feFuncG", "feFuncB", "feFuncA"};
      for (const std::uint32_t node : live_children(b.arena, child)) {
        const auto name = fe_name(b.arena, node);
        const auto* channel = std::find(std::begin(kChannels), std::end(kChannels), name.value_or(""));
        if (!name || channel == std::end(kChannels)) continue;
        const arena::AttributeList& fa = b.arena.attributes_of(node);
        const auto type = attr(fa, key::type);
        TransferFunction fn;
        if (type == "table" || type == "discrete") {
          auto values = parse_bounded_number_list(attr(fa, key::tableValues).value_or(""), 4096, b.limits);
          if (!values) return std::nullopt;
          fn.kind = type == "table" ? TransferFunction::Kind::Table : TransferFunction::Kind::Discrete;
          fn.values = std::move(*values);
        } else if (type == "linear") {
          fn = linear(first_number_or(attr(fa, key::slope), 1), first_number_or(attr(fa, key::intercept), 0));
        } else if (type == "gamma") {
          fn.kind = TransferFunction::Kind::Gamma;
          fn.amplitude = first_number_or(attr(fa, key::amplitude), 1);
          fn.exponent = first_number_or(attr(fa, key::exponent), 1);
          fn.offset = first_number_or(attr(fa, key::offset), 0);
        }
        functions[static_cast<std::size_t>(channel - std::begin(kChannels))] = std::move(fn);
      }
      p.kind = PrimitiveKind::ComponentTransfer;
      p.record = std::move(functions);
      subregion_inputs = {p.in};
    } else if (fe == "feTile") {
      p.kind = PrimitiveKind::Tile;
    } else if (fe == "feTurbulence") {
      const auto [fx, fy] = number_pair(attr(ca, key::baseFrequency), {0, 0});
      float octaves = num(key::numOctaves, 1);
      octaves = std::trunc(std::clamp(octaves, 0.f, 64.f));
      p.kind = PrimitiveKind::Turbulence;
      p.numbers = {fx, fy, octaves, num(key::seed, 0)};
      p.code_a = attr(ca, key::stitchTiles) == std::optional<std::string_view>("stitch") ? 1 : 0;
      p.code_b = attr(ca, key::type) == std::optional<std::string_view>("fractalNoise") ? 1 : 0;
    } else if (fe == "feDisplacementMap") {
      p.kind = PrimitiveKind::DisplacementMap;
      p.numbers = {num(key::feScale, 0) * L.sx, 0, 0, 0};
      p.code_a = channel_selector(attr(ca, key::xChannelSelector));
      p.code_b = channel_selector(attr(ca, key::yChannelSelector));
      subregion_inputs = {p.in, p.in2};
    } else if (fe == "feConvolveMatrix") {
      const auto [ox, oy] = convolve_order(attr(ca, key::feOrder));
      const bool order_ok = ox >= 1 && ox <= 64 && oy >= 1 && oy <= 64;
      const std::uint32_t ux = order_ok ? static_cast<std::uint32_t>(ox) : 0;
      const std::uint32_t uy = order_ok ? static_cast<std::uint32_t>(oy) : 0;
      const std::size_t bound = order_ok ? std::size_t{ux} * uy + 1 : 4097;
      auto kernel = parse_bounded_number_list(attr(ca, key::kernelMatrix).value_or(""), bound, b.limits);
      if (!kernel) return std::nullopt;
      const float tx = num(key::targetX, static_cast<float>(ux / 2));
      const float ty = num(key::targetY, static_cast<float>(uy / 2));
      float divisor = num(key::divisor, 0);
      if (divisor == 0) {
        float sum = 0;
        for (float v : *kernel) sum += v;
        divisor = std::isfinite(sum) && sum != 0 ? sum : 1;
      }
      const bool valid = order_ok && kernel->size() == std::size_t{ux} * uy && tx >= 0 && tx < ux && ty >= 0 &&
                         ty < uy && std::isfinite(divisor) && divisor != 0;
      if (valid) {
        svg_filter::ConvolveRecord r;
        r.order_x = ux;
        r.order_y = uy;
        r.kernel = std::move(*kernel);
        r.divisor = divisor;
        r.bias = num(key::bias, 0);
        r.target_x = static_cast<std::uint32_t>(tx);
        r.target_y = static_cast<std::uint32_t>(ty);
        const auto edge = attr(ca, key::edgeMode);
        r.edge_mode = edge == "wrap" ? 1 : edge == "none" ? 2 : 0;
        r.preserve_alpha = attr(ca, key::preserveAlpha) == std::optional<std::string_view>("true") ? 1 : 0;
        p.kind = PrimitiveKind::ConvolveMatrix;
        p.record = std::move(r);
      } else {
        transparent_flood(p);
      }
      subregion_inputs = {p.in};
    } else if (fe == "feDiffuseLighting" || fe == "feSpecularLighting") {
      std::optional<svg_filter::LightSource> light;
      for (const std::uint32_t node : live_children(b.arena, child)) {
        const auto name = fe_name(b.arena, node);
        if (name != "feDistantLight" && name != "fePointLight" && name != "feSpotLight") continue;
        const arena::AttributeList& la = b.arena.attributes_of(node);
        const auto lnum = [&](arena::AttributeKey k, float fallback) { return first_number_or(attr(la, k), fallback); };
        svg_filter::LightSource l;
        if (name == "feDistantLight") {
          l.kind = svg_filter::LightSource::Kind::Distant;
          l.azimuth = lnum(key::azimuth, 0);
          l.elevation = lnum(key::elevation, 0);
        } else {
          l.kind = name == "fePointLight" ? svg_filter::LightSource::Kind::Point : svg_filter::LightSource::Kind::Spot;
          l.x = lnum(key::lightX, 0);
          l.y = lnum(key::lightY, 0);
          l.z = lnum(key::lightZ, 0);
          if (name == "feSpotLight") {
            l.at_x = lnum(key::pointsAtX, 0);
            l.at_y = lnum(key::pointsAtY, 0);
            l.at_z = lnum(key::pointsAtZ, 0);
            l.spot_exponent = lnum(key::specularExponent, 1);
            const float nan = std::numeric_limits<float>::quiet_NaN();
            if (const float cone = lnum(key::limitingConeAngle, nan); !std::isnan(cone)) l.limiting_cone = cone;
          }
          if (L.primitive_box) {
            const SceneRect& r = *L.bounds;
            l.x = r.x + r.width * l.x;
            l.y = r.y + r.height * l.y;
            l.z *= L.diagonal;
            if (name == "feSpotLight") {
              l.at_x = r.x + r.width * l.at_x;
              l.at_y = r.y + r.height * l.at_y;
              l.at_z *= L.diagonal;
            }
          }
        }
        light = l;
        break;
      }
      if (light) {
        const bool specular = fe == "feSpecularLighting";
        svg_filter::LightingRecord r;
        r.code = specular ? 1 : 0;
        r.surface_scale = num(key::surfaceScale, 1);
        r.constant = num(specular ? key::specularConstant : key::diffuseConstant, 1);
        r.specular_exponent = std::clamp(num(key::specularExponent, 1), 1.f, 128.f);
        const auto c = lighting_paint(cs, b.dark_appearance);
        r.red = c[0];
        r.green = c[1];
        r.blue = c[2];
        r.light = *light;
        p.kind = PrimitiveKind::Lighting;
        p.record = std::move(r);
        subregion_inputs = {p.in};
      } else {
        transparent_flood(p);
        p.in = p.in2 = kNoInput;
        region_only = true;
      }
    } else {
      transparent_flood(p);
    }

    SceneRect sub = region;
    if (!region_only) {
      if (!subregion_inputs.empty()) {
        std::optional<SceneRect> u;
        for (const FilterRef& r : subregion_inputs) {
          SceneRect one = region;
          if (r.tag == RefTag::Result && r.index >= L.start && r.index < build.primitives.size()) {
            const auto& s = build.primitives[r.index].subregion;
            one = SceneRect{s[0], s[1], s[2], s[3]};
          }
          u = u ? unite(*u, one) : one;
        }
        sub = *u;
      }
      const float base_x = L.primitive_box ? 1 : vw, base_y = L.primitive_box ? 1 : vh;
      const auto place = [&](style::PropertyId p, float base, float origin, float extent, float& out, bool size) {
        const auto v = L.declared(cs, p, base);
        if (!v) return;
        out = L.primitive_box ? (size ? extent * *v : origin + extent * *v) : *v;
      };
      const SceneRect& bx = L.bounds.value_or(SceneRect{});
      place(prop::x, base_x, bx.x, bx.width, sub.x, false);
      place(prop::y, base_y, bx.y, bx.height, sub.y, false);
      place(prop::width, base_x, bx.x, bx.width, sub.width, true);
      place(prop::height, base_y, bx.y, bx.height, sub.height, true);
      const float left = std::max(sub.x, region.x), top = std::max(sub.y, region.y);
      const float right = std::min(sub.x + sub.width, region.x + region.width);
      const float bottom = std::min(sub.y + sub.height, region.y + region.height);
      sub = SceneRect{left, top, std::max(right - left, 0.f), std::max(bottom - top, 0.f)};
    }
    p.subregion = {sub.x, sub.y, sub.width, sub.height};
    p.color_interpolation = keyword_of(cs, prop::color_interpolation_filters) == "linearRGB" ? 1 : 0;

    const std::size_t index = build.primitives.size();
    if (!build.push(std::move(p))) return std::nullopt;
    if (const auto name = attr(ca, key::result); name && !name->empty())
      L.results.emplace_back(*name, static_cast<std::uint16_t>(index));
  }
  if (build.primitives.size() == L.start) return std::nullopt;
  return region;
}

std::uint64_t primitive_cost(const FilterPrimitive& p) {
  std::uint64_t cost = kElementUnits;
  if (const auto* r = std::get_if<svg_filter::ConvolveRecord>(&p.record)) cost += r->kernel.size();
  if (const auto* fns = std::get_if<svg_filter::TransferFunctions>(&p.record))
    for (const TransferFunction& f : *fns)
      if (f.kind == TransferFunction::Kind::Table || f.kind == TransferFunction::Kind::Discrete) cost += f.values.size();
  if (p.kind == PrimitiveKind::Merge) cost += p.merge.size();
  return cost;
}

namespace {

bool charge_primitives(SvgBudget& budget, const FilterBuild& build, std::size_t from) {
  if (budget.error) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = from; i < build.primitives.size(); ++i) {
    const std::uint64_t c = primitive_cost(build.primitives[i]);
    sum = c > UINT64_MAX - sum ? UINT64_MAX : sum + c;
  }
  return budget.charge_units(sum);
}

}  // namespace

bool charge_skipped_filter(SceneBuilder& b, std::uint32_t filter_slot, std::uint32_t skip) {
  if (!b.arena.is_live(filter_slot)) return !b.failed();
  std::uint32_t seen = 0;
  for (const std::uint32_t child : live_children(b.arena, filter_slot)) {
    if (!is_primitive_child(b.arena, child)) continue;
    if (seen < skip) {
      ++seen;
      continue;
    }
    if (!b.limits.charge_units(kElementUnits)) return false;
    const arena::AttributeList& ca = b.arena.attributes_of(child);
    const auto fe = attr(ca, key::fe);
    std::uint64_t values = 0;
    if (fe == "feComponentTransfer") {
      for (const std::uint32_t node : live_children(b.arena, child)) {
        const auto name = fe_name(b.arena, node);
        if (name != "feFuncR" && name != "feFuncG" && name != "feFuncB" && name != "feFuncA") continue;
        const arena::AttributeList& fa = b.arena.attributes_of(node);
        const auto type = attr(fa, key::type);
        if (type == "discrete" || type == "table") values += count_numbers(attr(fa, key::tableValues).value_or(""));
      }
    } else if (fe == "feConvolveMatrix") {
      values = count_numbers(attr(ca, key::kernelMatrix).value_or(""));
    } else if (fe == "feColorMatrix") {
      values = count_numbers(attr(ca, key::values).value_or(""));
    } else if (fe == "feMerge") {
      for (const std::uint32_t node : live_children(b.arena, child))
        if (fe_name(b.arena, node) == std::optional<std::string_view>("feMergeNode")) ++values;
    }
    if (values && !b.limits.charge_units(values)) return false;
  }
  return true;
}

std::optional<SceneFilter> build_filter_chain(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& s,
                                              const std::optional<SceneRect>& given_bounds, float vw, float vh,
                                              float outset) {
  const auto v = style::computed_property_value(s.style, prop::filter);
  const auto* external = v.ref ? std::get_if<style::ExternalValue>(v.ref) : nullptr;
  const auto* list =
      external ? dynamic_cast<const SvgFilterListValue*>(external->as<style::ExternalGrammar::Filter>()) : nullptr;
  if (!list || list->items.empty()) return std::nullopt;

  std::optional<SceneRect> bounds = given_bounds;
  if (bounds) *bounds = SceneRect{bounds->x - outset, bounds->y - outset, bounds->width + 2 * outset,
                                  bounds->height + 2 * outset};
  const SceneFilter failed;
  const std::uint32_t referrer = b.arena.external_id_of(slot);
  FilterBuild build;
  for (const FilterFunction& f : list->items) {
    if (f.kind == FilterFunction::Url) {
      const auto target_id = kernel::chrome::resolve_id_reference(b.arena, referrer, f.id);
      const auto h = target_id ? b.arena.handle_of_external_id(*target_id) : std::nullopt;
      if (!h || !b.arena.handle_is_valid(*h) || b.arena.kind_of(h->slot) != NodeKind::SvgFilter) return failed;
      if (build.overflowed) {
        if (!charge_skipped_filter(b, h->slot, 0)) return failed;
        continue;
      }
      std::uint32_t visited = 0;
      const std::size_t before = build.primitives.size();
      const auto region = lower_filter_element(b, h->slot, bounds, vw, vh, build, visited);
      if (!charge_primitives(b.limits, build, before)) return failed;
      if (build.overflowed) {
        if (!charge_skipped_filter(b, h->slot, visited)) return failed;
        continue;
      }
      if (!region) return failed;
      grow_region(build, *region);
    } else {
      const bool dark = dark_for(s, b.dark_appearance);
      const std::size_t before = build.primitives.size();
      lower_filter_function(build, f, bounds, current_colour(s, dark), dark);
      if (!charge_primitives(b.limits, build, before)) return failed;
    }
  }
  if (build.overflowed || !build.region || !(build.region->width > 0) || !(build.region->height > 0)) return failed;
  const SceneRect& r = *build.region;
  for (FilterPrimitive& p : build.primitives)
    if (p.subregion[2] >= kUnboundedWidth) p.subregion = {r.x, r.y, r.width, r.height};
  return SceneFilter{std::move(build.primitives), r};
}

bool check_filter_limits(SvgBudget& budget, const SceneFilter& filter, float a, float b, float c, float d) {
  std::uint32_t extra = 0;
  for (const FilterPrimitive& p : filter.primitives) {
    std::uint32_t e = 0;
    switch (p.kind) {
      case PrimitiveKind::Composite:
      case PrimitiveKind::Blend:
      case PrimitiveKind::Morphology:
      case PrimitiveKind::DisplacementMap:
        e = 1;
        break;
      case PrimitiveKind::Merge:
        e = 2;
        break;
      case PrimitiveKind::DropShadow:
        e = 5;
        break;
      default:
        break;
    }
    extra = std::max(extra, e);
  }
  if (budget.error) return false;
  const auto non_negative = [](float v) { return v > 0 ? static_cast<double>(v) : 0.0; };
  const double w = non_negative(filter.region.width), h = non_negative(filter.region.height);
  const double s = kBudgetDeviceScale * std::sqrt(std::fabs(static_cast<double>(a) * d - static_cast<double>(b) * c));
  const auto side = [](double v) { return std::max(std::ceil(v), 1.0); };
  const double p1 = side(w * s) * side(h * s);
  const double p2 = side(kBudgetDeviceScale * (std::fabs(a * w) + std::fabs(c * h))) *
                    side(kBudgetDeviceScale * (std::fabs(b * w) + std::fabs(d * h)));
  const double pixels = std::min(std::max(p1, p2), 16777216.0);
  double bytes = pixels * ((static_cast<double>(filter.primitives.size()) + 2 + extra) * 16 + 4);
  if (std::isnan(bytes)) bytes = 0;
  budget.surface_bytes += bytes;
  if (!(budget.surface_bytes <= kMaxSurfaceBytes)) {
    budget.error = SvgBudgetError::SurfacesTooLarge;
    return false;
  }
  double weights = 0;
  const auto radius = [&](float r) { return r > 0 ? std::min(static_cast<double>(r) * s, 4096.0) : 0.0; };
  for (const FilterPrimitive& p : filter.primitives) {
    switch (p.kind) {
      case PrimitiveKind::Merge:
        weights += static_cast<double>(std::max<std::size_t>(p.merge.size(), 1));
        break;
      case PrimitiveKind::Morphology:
        weights += 2 + 2 * (radius(p.numbers[0]) + radius(p.numbers[1]));
        break;
      case PrimitiveKind::Turbulence:
        weights += std::max(16.0 * p.numbers[2], 16.0);
        break;
      case PrimitiveKind::ConvolveMatrix: {
        const auto* r = std::get_if<svg_filter::ConvolveRecord>(&p.record);
        weights += static_cast<double>(std::max<std::size_t>(r ? r->kernel.size() : 0, 1));
        break;
      }
      case PrimitiveKind::Lighting:
        weights += 9;
        break;
      default:
        weights += 1;
        break;
    }
  }
  return budget.charge_pixel_steps(pixels * weights);
}

namespace {

std::string num_text(double v) { return fmt::format("{:g}", v); }

std::string ref_text(FilterRef r) {
  switch (r.tag) {
    case RefTag::SourceGraphic:
      return "source";
    case RefTag::SourceAlpha:
      return "alpha";
    case RefTag::Result:
      return fmt::format("{}", r.index);
    case RefTag::Unavailable:
      return "none";
  }
  return "none";
}

std::string numbers_text(const float* v, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += num_text(v[i]);
  }
  return out;
}

std::string transfer_text(const TransferFunction& f) {
  using K = TransferFunction::Kind;
  switch (f.kind) {
    case K::Identity:
      return "identity";
    case K::Table:
    case K::Discrete:
      return fmt::format("{}[{}]", f.kind == K::Table ? "table" : "discrete", numbers_text(f.values.data(), f.values.size()));
    case K::Linear:
      return fmt::format("linear({} {})", num_text(f.slope), num_text(f.intercept));
    case K::Gamma:
      return fmt::format("gamma({} {} {})", num_text(f.amplitude), num_text(f.exponent), num_text(f.offset));
  }
  return {};
}

}  // namespace

std::string describe_filter(const SceneFilter& filter, int depth) {
  static constexpr std::string_view kKinds[] = {
      "blur", "offset", "flood", "composite", "merge", "matrix", "shadow", "blend", "morphology", "transfer", "tile",
      "turbulence", "displacement", "convolve", "lighting"};
  std::string out;
  for (std::size_t i = 0; i < filter.primitives.size(); ++i) {
    const FilterPrimitive& p = filter.primitives[i];
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += fmt::format("fe{} {} in={} in2={} sub=[{}]", i, kKinds[static_cast<std::size_t>(p.kind)], ref_text(p.in),
                       ref_text(p.in2), numbers_text(p.subregion.data(), 4));
    if (p.color_interpolation) out += " linear";
    switch (p.kind) {
      case PrimitiveKind::GaussianBlur:
      case PrimitiveKind::Offset:
        out += ' ' + numbers_text(p.numbers.data(), 2);
        break;
      case PrimitiveKind::Flood:
        out += ' ' + numbers_text(p.numbers.data(), 4);
        break;
      case PrimitiveKind::Composite:
      case PrimitiveKind::Morphology:
      case PrimitiveKind::DisplacementMap:
        out += fmt::format(" code={},{} {}", p.code_a, p.code_b, numbers_text(p.numbers.data(), 4));
        break;
      case PrimitiveKind::Blend:
        out += fmt::format(" mode={}", p.code_a);
        break;
      case PrimitiveKind::Merge: {
        out += " [";
        for (std::size_t j = 0; j < p.merge.size(); ++j) out += (j ? " " : "") + ref_text(p.merge[j]);
        out += ']';
        break;
      }
      case PrimitiveKind::ColorMatrix: {
        const auto m = matrix_of(p);
        out += " [" + numbers_text(m.data(), 20) + "]";
        break;
      }
      case PrimitiveKind::DropShadow:
        out += ' ' + numbers_text(p.numbers.data(), 4) + " colour " + numbers_text(p.more.data(), 4);
        break;
      case PrimitiveKind::ComponentTransfer:
        if (const auto* fns = std::get_if<svg_filter::TransferFunctions>(&p.record))
          for (const TransferFunction& f : *fns) out += ' ' + transfer_text(f);
        break;
      case PrimitiveKind::Tile:
        break;
      case PrimitiveKind::Turbulence:
        out += fmt::format(" {} stitch={} fractal={}", numbers_text(p.numbers.data(), 4), p.code_a, p.code_b);
        break;
      case PrimitiveKind::ConvolveMatrix:
        if (const auto* r = std::get_if<svg_filter::ConvolveRecord>(&p.record))
          out += fmt::format(" {}x{} [{}] divisor={} bias={} target={},{} edge={} preserve={}", r->order_x, r->order_y,
                             numbers_text(r->kernel.data(), r->kernel.size()), num_text(r->divisor), num_text(r->bias),
                             r->target_x, r->target_y, r->edge_mode, r->preserve_alpha);
        break;
      case PrimitiveKind::Lighting:
        if (const auto* l = std::get_if<svg_filter::LightingRecord>(&p.record)) {
          out += fmt::format(" {} scale={} constant={} exponent={} colour {} {} {} light={}", l->code ? "specular" : "diffuse",
                             num_text(l->surface_scale), num_text(l->constant), num_text(l->specular_exponent),
                             num_text(l->red), num_text(l->green), num_text(l->blue), static_cast<int>(l->light.kind));
          const auto& s = l->light;
          if (s.kind == svg_filter::LightSource::Kind::Distant)
            out += fmt::format("({} {})", num_text(s.azimuth), num_text(s.elevation));
          else
            out += fmt::format("({} {} {})", num_text(s.x), num_text(s.y), num_text(s.z));
          if (s.limiting_cone) out += " cone=" + num_text(*s.limiting_cone);
        }
        break;
    }
    out += '\n';
  }
  return out;
}

}  // namespace kernel::svg
