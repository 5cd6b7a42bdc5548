#include "front/inline/inline_item.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "front/core/calculated_length.h"
#include "front/inline/inline_boxes.h"

namespace front::inline_text {

namespace {

using core::BatchValue;

const std::string* prop(const std::map<std::string, std::string>& props, const char* key) {
  auto it = props.find(key);
  return it == props.end() ? nullptr : &it->second;
}

// The numbers of a props list when it has exactly `count` of them.
std::optional<std::vector<double>> numbers(const std::map<std::string, std::string>& props,
                                           const char* key, std::size_t count) {
  const std::string* text = prop(props, key);
  if (text == nullptr) return std::nullopt;
  std::vector<double> n = number_list(*text);
  if (n.size() != count) return std::nullopt;
  return n;
}

platform::text::TextDecorationStyle decoration_style(core::TextDecorationStyle s) {
  using S = platform::text::TextDecorationStyle;
  switch (s) {
    case core::TextDecorationStyle::double_: return S::double_;
    case core::TextDecorationStyle::dotted: return S::dotted;
    case core::TextDecorationStyle::dashed: return S::dashed;
    case core::TextDecorationStyle::wavy: return S::wavy;
    case core::TextDecorationStyle::solid: break;
  }
  return S::solid;
}

platform::text::TextDecorationThickness decoration_thickness(const core::TextDecorationThickness& t) {
  using K = platform::text::TextDecorationThickness::Kind;
  using C = core::TextDecorationThickness::Kind;
  switch (t.kind) {
    case C::points: return {K::points, t.value};
    case C::percent: return {K::percent, t.value};
    case C::fromFont: return {K::from_font, 0};
    case C::auto_: break;
  }
  return {};
}

platform::text::TextUnderlineOffset underline_offset(const core::TextUnderlineOffset& o) {
  using K = platform::text::TextUnderlineOffset::Kind;
  platform::text::TextUnderlineOffset out;
  switch (o.kind) {
    case core::TextUnderlineOffset::Kind::fixed:
      out.kind = K::fixed;
      out.px = o.px;
      out.pct = o.pct;
      break;
    case core::TextUnderlineOffset::Kind::calc:
      out.kind = K::calc;
      if (o.calc) out.calc.text = o.calc->expression();
      break;
    case core::TextUnderlineOffset::Kind::auto_: break;
  }
  return out;
}

// A four-letter axis tag as the fonts number it.
std::uint32_t axis_tag(const std::string& t) {
  return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
         std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint32_t(std::uint8_t(t[3]));
}

bool is_scheme(const std::optional<BatchValue>& v) { return v && v->is_dynamic_color(); }

std::optional<std::vector<double>> resolve(const AppearanceColors& colors, const BatchValue& v,
                                           bool dark) {
  return colors.style ? colors.style(v, dark) : std::nullopt;
}

// A background too short or not visible is no background.
std::optional<std::vector<double>> visible(std::optional<std::vector<double>> c) {
  if (!c || c->size() < 4) return std::nullopt;
  const double alpha = c->size() >= 9 ? (*c)[8] : (*c)[3];
  if (!(alpha > 0)) return std::nullopt;
  return c;
}

}  // namespace

void hash_opacity(TextHasher& h, const InlineOpacity& o) {
  h.feed(o.box);
  h.feed_double(o.alpha);
}

void hash_radius(TextHasher& h, const core::InlineRadius& r) {
  h.feed_double(r.px);
  h.feed_double(r.pct);
  h.feed_bool(r.calc != nullptr);
  if (r.calc) {
    h.feed_bytes(r.calc->expression());
    h.feed_doubles(r.calc->environment());
  }
}

void hash_border(TextHasher& h, const InlineBorder& b) {
  h.feed_doubles(b.widths);
  h.feed(b.colors.size());
  for (const auto& c : b.colors) h.feed_doubles(c);
  h.feed(b.styles.size());
  for (const auto& s : b.styles) h.feed_bytes(s);
}

void InlineHitSlop::hash(TextHasher& h) const {
  for (double d : {top, right, bottom, left}) h.feed_double(d);
}

void OuterBackground::hash(TextHasher& h) const {
  h.feed(opacity.size());
  for (const auto& o : opacity) hash_opacity(h, o);
  h.feed_doubles(color);
  h.feed(box);
  h.feed(radii.size());
  for (const auto& r : radii) hash_radius(h, r);
  for (double d : {before, after, above, below}) h.feed_double(d);
  h.feed_bool(border.has_value());
  if (border) hash_border(h, *border);
  h.feed_bool(clone);
}

bool radius_is_zero(const core::InlineRadius& r) { return !r.calc && r.px == 0 && r.pct == 0; }

double resolved_radius(const core::InlineRadius& r, double basis) {
  const double v = r.calc ? r.calc->resolve(basis) : r.px + basis * r.pct / 100;
  return v > 0 ? v : 0;  // negative and NaN alike
}

std::optional<InlineCloneReach> parse_clone_reach(std::string_view piece) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < piece.size()) {
    const std::size_t end = std::min(piece.find(' ', at), piece.size());
    if (end > at) parts.push_back(piece.substr(at, end - at));
    at = end + 1;
  }
  if (parts.size() != 5) return std::nullopt;
  std::string_view id = parts[0];
  if (id.starts_with('+')) id.remove_prefix(1);
  std::uint32_t box = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), box);
  if (id.empty() || ec != std::errc() || end != id.data() + id.size()) return std::nullopt;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const std::vector<double> n = number_list(parts[i + 1]);
    if (n.size() != 1) return std::nullopt;
    v[i] = n[0];
  }
  return InlineCloneReach{box, v[0], v[1], v[2], v[3]};
}

std::vector<InlineCloneReach> parse_clone_reaches(std::string_view text) {
  std::vector<InlineCloneReach> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(';', at), text.size());
    if (end > at)
      if (auto reach = parse_clone_reach(text.substr(at, end - at))) out.push_back(*reach);
    at = end + 1;
  }
  return out;
}

InlineItem InlineItem::build(const core::InlineText& record) {
  const core::InlineStyle& style = record.style;
  const core::Run& s = style.run;
  InlineItem item;
  item.id = record.id;
  item.parent = record.parent;
  item.props = record.props;
  const auto& props = item.props;

  platform::text::Run& run = item.light_run.layout;
  TextPaintInline& p = item.light_run.paint;
  const std::string* text = prop(props, "text");
  run.text = text ? *text : "";
  run.size = s.size;
  run.weight = int(s.weight);
  run.family = int(s.family);
  run.italic = s.italic;
  if (s.line_height) run.line_height = double(*s.line_height);
  run.letter_spacing = s.letter_spacing;
  run.numeric = s.numeric;
  run.ligatures = s.ligatures;
  run.stretch = s.stretch;
  for (const auto& a : s.variations)
    if (a.tag.size() == 4) run.variations.push_back({axis_tag(a.tag), a.value});
  for (const auto& f : s.features) run.features.push_back({f.tag, f.value});
  p.hidden = s.hidden;
  p.color = s.color;
  p.decoration = s.decoration;
  p.background = s.background;
  p.background_radii = s.background_radii;

  if (auto widths = numbers(props, "inlineBorder", 4)) {
    InlineBorder border;
    border.widths = *widths;
    for (const auto& c : style.border_colors) {
      std::optional<std::vector<double>> light = c ? c->srgb_channels(false) : std::nullopt;
      border.colors.push_back(light ? *light : Color{0, 0, 0, 0});
    }
    border.styles.assign(style.border_styles.begin(), style.border_styles.end());
    p.border = std::move(border);
  }
  if (p.background || style.background_ref || p.border)
    p.background_box = record.id;
  else
    p.background_radii.clear();
  const std::string* href = prop(props, "href");
  p.href = href ? *href : "";
  if (auto edges = numbers(props, "inlineEdges", 2)) {
    run.inline_start = (*edges)[0];
    run.inline_end = (*edges)[1];
  }
  if (auto e = numbers(props, "inlineCloneEdges", 4)) run.clone_edges = {(*e)[0], (*e)[1], (*e)[2], (*e)[3]};
  p.box_decoration_break_clone = style.box_decoration_break_clone;
  if (const std::string* reaches = prop(props, "inlineCloneReaches"))
    p.clone_reaches = parse_clone_reaches(*reaches);
  if (auto pad = numbers(props, "inlinePad", 4)) p.background_reach = {(*pad)[0], (*pad)[1], (*pad)[2], (*pad)[3]};
  const std::string* box_hidden = prop(props, "inlineBoxHidden");
  item.box_shown = !(box_hidden && *box_hidden == "true");

  const std::string* box_text = prop(props, "inlineBox");
  const auto box = box_text ? parse_inline_box(*box_text) : std::nullopt;
  if (box) {
    // A placeholder: the box takes the place, the text paints nothing.
    run.box = box;
    p.hidden = true;
    p.background.reset();
    p.background_box = 0;
    p.border.reset();
    p.background_radii.clear();
    p.decoration.clear();
    p.decoration_spec = {};
    p.shadow.reset();
    p.stroke.reset();
  }

  item.dark_color = style.dark_color;
  item.dark_background = style.dark_background;
  item.color_ref = style.color_ref;
  item.background_ref = style.background_ref;
  item.border_colors = style.border_colors;
  item.fixed_ink = style.fixed_ink;
  p.fixed_ink = style.fixed_ink;
  item.paint = style.paint;
  item.selects_all = style.selects_all;
  item.outline_none = style.outline_none;
  item.handlers = record.handlers;
  item.paints = record.paint;
  item.opacity = record.opacity;
  item.has_scheme_color = style.paired || is_scheme(style.paint.shadow_color) ||
                          is_scheme(style.paint.stroke_color) ||
                          is_scheme(style.paint.decoration_color);
  if (!box && !style.clips_overflow_x && !style.clips_overflow_y) {
    const auto& h = style.hit_slop;
    item.hit_slop = {h[0], h[1], h[2], h[3]};
  }
  if (!style.pointer_events.empty()) item.pointer_events = style.pointer_events != "none";
  return item;
}

InlineRun InlineItem::resolved_paint(bool dark, const AppearanceColors& colors) const {
  InlineRun out = light_run;
  TextPaintInline& p = out.paint;
  const bool placeholder = out.layout.box.has_value();

  std::optional<std::vector<double>> text = dark ? dark_color : light_run.paint.color;
  if (color_ref) text = resolve(colors, *color_ref, dark);
  std::optional<std::vector<double>> background = dark ? dark_background : light_run.paint.background;
  if (background_ref) background = resolve(colors, *background_ref, dark);
  p.background = placeholder ? std::nullopt : visible(std::move(background));

  std::optional<std::vector<double>> current = text;
  if (!current && colors.text_color) current = colors.text_color(dark);
  if (!current) current = dark ? Color{255, 255, 255, 255} : Color{0, 0, 0, 255};

  if (p.border) {
    p.border->colors.clear();
    for (const auto& c : border_colors) {
      auto resolved = c ? resolve(colors, *c, dark) : std::nullopt;
      p.border->colors.push_back(resolved ? *resolved : *current);
    }
  }
  p.color = text ? text : current;

  const auto wide = [&](const std::optional<BatchValue>& v) {
    std::optional<std::vector<double>> c = v ? resolve(colors, *v, dark) : std::nullopt;
    return c ? *c : *p.color;
  };
  p.shadow.reset();
  p.stroke.reset();
  if (!placeholder) {
    if (paint.shadow) {
      std::vector<double> shadow = *paint.shadow;
      for (double c : wide(paint.shadow_color)) shadow.push_back(c);
      p.shadow = std::move(shadow);
    }
    if (paint.stroke_width > 0) {
      std::vector<double> stroke{paint.stroke_width};
      for (double c : wide(paint.stroke_color)) stroke.push_back(c);
      p.stroke = std::move(stroke);
    }
    const auto decoration_color =
        paint.decoration_color ? resolve(colors, *paint.decoration_color, dark) : std::nullopt;
    platform::text::DecorationStroke own;
    if (paint.decoration_style != core::TextDecorationStyle::solid || decoration_color ||
        paint.decoration_thickness.kind != core::TextDecorationThickness::Kind::auto_) {
      own = {decoration_style(paint.decoration_style), decoration_color,
             decoration_thickness(paint.decoration_thickness), double(out.layout.size),
             std::int32_t(id)};
    }
    p.decoration_spec.own = own;
  }
  p.decoration_spec.underline_offset = underline_offset(paint.underline_offset);

  p.opacity.clear();
  p.background_opacity.clear();
  if (opacity < 1) {
    p.opacity = {{id, opacity}};
    p.background_opacity = p.opacity;
  }
  p.fixed_ink = fixed_ink;
  return out;
}

}  // namespace front::inline_text
