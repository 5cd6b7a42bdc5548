#include "front/core/inline_text.h"

#include <cmath>

#include "base/ascii.h"
#include "front/core/batch_reader.h"
#include "front/core/calculated_length.h"

namespace front::core {
namespace {

[[noreturn]] void fail() { BatchReader::fail(); }

const std::string& text_of(const BatchValue& v) {
  if (auto s = v.string()) return *s;
  fail();
}
double number_of(const BatchValue& v) {
  if (auto n = v.number()) return *n;
  fail();
}
// A number from -2^63 up to (not including) 2^63, as its whole part.
std::int64_t whole_of(const BatchValue& v) {
  double d = number_of(v);
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) fail();
  return static_cast<std::int64_t>(d);
}

int side_index(std::string_view key, std::string_view prefix, const char* const (&sides)[4]) {
  if (!key.starts_with(prefix)) return -1;
  auto rest = key.substr(prefix.size());
  for (int i = 0; i < 4; ++i)
    if (rest == sides[i]) return i;
  return -1;
}
constexpr const char* kSides[4] = {"top", "right", "bottom", "left"};
constexpr const char* kCorners[4] = {"top_left", "top_right", "bottom_right", "bottom_left"};

std::optional<std::vector<double>> channels(const BatchValue& v, bool dark, const ColorChannels* colors) {
  if (colors && *colors) return (*colors)(v, dark);
  return v.srgb_channels(dark);
}

// The colour rule of inline styles: text colour (`text`) or background.
void read_color(InlineStyle& s, const BatchValue& value, bool text, const ColorChannels* colors) {
  if (text) s.fixed_ink = value.sys_color_is_named();
  auto set_lists = [&](std::vector<double> light, std::vector<double> dark) {
    (text ? s.run.color : s.run.background) = std::move(light);
    (text ? s.dark_color : s.dark_background) = std::move(dark);
  };
  if (auto m = value.object()) {
    if (m->contains("cs")) {
      auto light = channels(value, false, colors);
      auto dark = channels(value, true, colors);
      if (!light || !dark) fail();
      if (value.is_dynamic_color()) s.paired = true;
      set_lists(std::move(*light), std::move(*dark));
      return;
    }
    auto sys = m->find("sys");
    if (sys && (sys->string() || sys->profile())) {
      auto light = channels(value, false, colors);
      auto dark = channels(value, true, colors);
      if (!light || !dark) fail();
      s.paired = true;
      (text ? s.color_ref : s.background_ref) = value;
      return;
    }
    fail();
  }
  auto list = value.array();
  if (!list || list->empty()) fail();
  std::vector<double> light, dark;
  if (list->size() == 2) {
    s.paired = true;
    auto l = (*list)[0].number_array();
    auto d = (*list)[1].number_array();
    if (!l || !d) fail();
    light = std::move(*l);
    dark = std::move(*d);
  } else {
    auto n = value.number_array();
    if (!n) fail();
    light = *n;
    dark = std::move(*n);
  }
  if (light.size() != 4 || dark.size() != 4) fail();
  set_lists(std::move(light), std::move(dark));
}

}  // namespace

std::vector<FontAxis> FontAxis::list_from_value(const BatchValue& v) {
  std::vector<FontAxis> out;
  auto list = v.array();
  if (!list) return out;
  for (const auto& e : *list) {
    auto pair = e.array();
    if (!pair || pair->size() != 2) continue;
    auto tag = (*pair)[0].string();
    auto value = (*pair)[1].number();
    if (!tag || tag->size() != 4 || !value) continue;
    out.push_back({*tag, static_cast<float>(*value)});
  }
  return out;
}

std::vector<FontFeature> FontFeature::list_from_value(const BatchValue& v) {
  std::vector<FontFeature> out;
  auto list = v.array();
  if (!list) return out;
  for (const auto& e : *list) {
    auto pair = e.array();
    if (!pair || pair->size() != 2) continue;
    auto tag = (*pair)[0].string_value();
    auto value = (*pair)[1].number();
    if (!tag || tag->size() != 4 || !value) continue;
    if (!(*value >= 0 && *value <= 4294967295.0)) continue;
    out.push_back({*tag, static_cast<std::uint32_t>(*value)});
  }
  return out;
}

InlineRadius InlineRadius::from_value(const BatchValue& v) {
  InlineRadius r;
  if (auto n = v.number()) {
    r.px = *n;
  } else if (auto c = v.calculation_ref()) {
    r.calc = *c;
  } else if (auto m = v.object()) {
    if (auto px = m->find("px"); px && px->number()) r.px = *px->number();
    if (auto pct = m->find("pct"); pct && pct->number()) r.pct = *pct->number();
  }
  return r;
}

bool InlineRadius::operator==(const InlineRadius& o) const {
  if (px != o.px || pct != o.pct) return false;
  if (!calc || !o.calc) return !calc && !o.calc;
  return *calc == *o.calc;
}

TextDecorationStyle text_decoration_style_named(const std::optional<std::string>& name) {
  if (!name) return TextDecorationStyle::solid;
  std::string lower = base::ascii_lower(*name);
  if (lower == "double") return TextDecorationStyle::double_;
  if (lower == "dotted") return TextDecorationStyle::dotted;
  if (lower == "dashed") return TextDecorationStyle::dashed;
  if (lower == "wavy") return TextDecorationStyle::wavy;
  return TextDecorationStyle::solid;
}

TextDecorationThickness TextDecorationThickness::from_value(const BatchValue& v) {
  if (auto n = v.number()) return {Kind::points, *n};
  if (auto s = v.string()) {
    if (*s == "from-font") return {Kind::fromFont, 0};
    return {};
  }
  if (auto m = v.object()) {
    if (auto pct = m->find("pct"); pct && pct->number()) return {Kind::percent, *pct->number()};
    if (auto px = m->find("px"); px && px->number()) return {Kind::points, *px->number()};
  }
  return {};
}

TextUnderlineOffset TextUnderlineOffset::from_value(const BatchValue& v) {
  TextUnderlineOffset o;
  if (auto n = v.number()) {
    o.kind = Kind::fixed;
    o.px = *n;
  } else if (auto c = v.calculation_ref()) {
    o.kind = Kind::calc;
    o.calc = *c;
  } else if (auto m = v.object()) {
    o.kind = Kind::fixed;
    if (auto px = m->find("px"); px && px->number()) o.px = *px->number();
    if (auto pct = m->find("pct"); pct && pct->number()) o.pct = *pct->number();
  }
  return o;
}

bool TextUnderlineOffset::operator==(const TextUnderlineOffset& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::fixed: return px == o.px && pct == o.pct;
    case Kind::calc: return calc && o.calc && *calc == *o.calc;
    case Kind::auto_: return true;
  }
  return false;
}

void RunPaintRows::set_shadow(const BatchValue& value) {
  auto m = value.object();
  auto o = m ? m->find("o") : nullptr;
  auto offsets = o ? o->number_array() : std::nullopt;
  if (!offsets || offsets->size() != 2 || !o->array() ||
      o->array()->size() != 2) {
    shadow.reset();
    return;
  }
  double blur = 0;
  if (auto b = m->find("b"); b && b->number()) blur = *b->number();
  if (!(blur >= 0)) blur = 0;
  shadow = std::vector<double>{(*offsets)[0], (*offsets)[1], blur};
  if (auto c = m->find("c")) {
    shadow_color = *c;
  } else {
    shadow_color.reset();
  }
}

bool RunPaintRows::apply_key(std::string_view key, const BatchValue& value) {
  auto colour = [&](std::optional<BatchValue>& slot) {
    if (value.string() || value.profile()) {
      slot.reset();
    } else {
      slot = value;
    }
  };
  if (key == "text_shadow") {
    set_shadow(value);
  } else if (key == "text_stroke_width") {
    stroke_width = value.number() ? *value.number() : 0;
  } else if (key == "text_stroke_color") {
    colour(stroke_color);
  } else if (key == "text_decoration_style") {
    decoration_style = text_decoration_style_named(value.string_value());
  } else if (key == "text_decoration_color") {
    colour(decoration_color);
  } else if (key == "text_decoration_thickness") {
    decoration_thickness = TextDecorationThickness::from_value(value);
  } else if (key == "text_underline_offset") {
    underline_offset = TextUnderlineOffset::from_value(value);
  } else {
    return false;
  }
  return true;
}

RunPaintRows RunPaintRows::from_style(const ValueMap& style) {
  RunPaintRows rows;
  for (const char* key : {"text_shadow", "text_stroke_width", "text_stroke_color", "text_decoration_style",
                          "text_decoration_color", "text_decoration_thickness", "text_underline_offset"}) {
    if (auto v = style.find(key)) rows.apply_key(key, *v);
  }
  return rows;
}

namespace {
bool same_colour(const std::optional<BatchValue>& a, const std::optional<BatchValue>& b) {
  if (!a || !b) return !a && !b;
  return a->is_equal(*b);
}
}  // namespace

bool RunPaintRows::operator==(const RunPaintRows& o) const {
  return shadow == o.shadow && same_colour(shadow_color, o.shadow_color) && stroke_width == o.stroke_width &&
         same_colour(stroke_color, o.stroke_color) && decoration_style == o.decoration_style &&
         same_colour(decoration_color, o.decoration_color) && decoration_thickness == o.decoration_thickness &&
         underline_offset == o.underline_offset;
}

const std::vector<std::string>& schema_look_rows() {
  static const std::vector<std::string> rows{
      "background_color",      "border_color_top",      "border_color_right",
      "border_color_bottom",   "border_color_left",     "box_shadow",
      "text_decoration_line",  "text_color",            "outline_style",
      "outline_width",         "outline_color",         "outline_offset",
      "text_decoration_style", "text_decoration_color", "text_decoration_thickness"};
  return rows;
}

void InlineStyle::apply_key(std::string_view key, const BatchValue& value, const ColorChannels* colors) {
  if (value.is_null()) return;
  Run& r = run;
  if (key == "overflow_x") {
    clips_overflow_x = text_of(value) != "visible";
  } else if (key == "overflow_y") {
    clips_overflow_y = text_of(value) != "visible";
  } else if (key == "background_color") {
    read_color(*this, value, false, colors);
  } else if (key == "text_color") {
    read_color(*this, value, true, colors);
  } else if (int i = side_index(key, "border_radius_", kCorners); i >= 0) {
    if (r.background_radii.empty()) r.background_radii.resize(4);
    r.background_radii[static_cast<std::size_t>(i)] = InlineRadius::from_value(value);
  } else if (int i = side_index(key, "border_color_", kSides); i >= 0) {
    border_colors[static_cast<std::size_t>(i)] = value;
    if (value.is_dynamic_color()) paired = true;
  } else if (int i = side_index(key, "border_style_", kSides); i >= 0) {
    border_styles[static_cast<std::size_t>(i)] = text_of(value);
  } else if (key == "font_size") {
    r.size = static_cast<float>(number_of(value));
  } else if (key == "letter_spacing") {
    r.letter_spacing = static_cast<float>(number_of(value));
  } else if (key == "font_stretch") {
    r.stretch = static_cast<float>(number_of(value));
  } else if (key == "font_weight") {
    r.weight = whole_of(value);
  } else if (key == "font_family") {
    r.family = whole_of(value);
  } else if (key == "font_variant_numeric") {
    r.numeric = static_cast<std::uint8_t>(whole_of(value) & 0xFF);
  } else if (key == "font_variant_ligatures") {
    r.ligatures = static_cast<std::uint8_t>(whole_of(value) & 0xFF);
  } else if (key == "font_style") {
    r.italic = text_of(value) == "italic";
  } else if (key == "text_decoration_line") {
    r.decoration = text_of(value);
  } else if (key == "visibility") {
    r.hidden = text_of(value) != "visible";
  } else if (key == "pointer_events") {
    pointer_events = text_of(value);
  } else if (key == "user_select") {
    selects_all = text_of(value) == "all";
  } else if (key == "outline_style") {
    outline_none = text_of(value) == "none";
  } else if (key == "box_decoration_break") {
    box_decoration_break_clone = text_of(value) == "clone";
  } else if (int i = side_index(key, "hit_slop_", kSides); i >= 0) {
    auto len = value.length(0);
    hit_slop[static_cast<std::size_t>(i)] = len && *len >= 0 ? *len : 0;
  } else if (key == "font_variation_settings") {
    bool marker = !r.variations.empty() && r.variations.front().is_optical_sizing_off();
    r.variations = FontAxis::list_from_value(value);
    if (marker) r.variations.insert(r.variations.begin(), FontAxis::optical_sizing_off());
  } else if (key == "font_optical_sizing") {
    const std::string& t = text_of(value);
    std::erase_if(r.variations, [](const FontAxis& a) { return a.is_optical_sizing_off(); });
    if (t == "none") r.variations.insert(r.variations.begin(), FontAxis::optical_sizing_off());
  } else if (key == "font_feature_settings") {
    r.features = FontFeature::list_from_value(value);
  } else {
    paint.apply_key(key, value);
  }
}

void InlineStyle::apply_line_height(const BatchValue& value) {
  if (value.is_null()) return;
  if (auto n = value.number()) {
    run.line_height = static_cast<float>(*n * run.size);
  } else if (auto s = value.string()) {
    run.line_height.reset();
    if (s->ends_with("px")) {
      std::string digits = s->substr(0, s->size() - 2);
      char* end = nullptr;
      float f = std::strtof(digits.c_str(), &end);
      if (!digits.empty() && end == digits.c_str() + digits.size() && std::isfinite(f)) run.line_height = f;
    }
  } else {
    fail();
  }
}

InlineStyle InlineStyle::read(BatchReader& reader) {
  InlineStyle s;
  std::optional<BatchValue> line_height;
  reader.read_object([&](const std::string& key) {
    BatchValue v = reader.read_value();
    if (key == "line_height") {
      line_height = std::move(v);
    } else {
      s.apply_key(key, v, reader.color_channels());
    }
  });
  if (line_height) s.apply_line_height(*line_height);
  return s;
}

InlineStyle InlineStyle::from_map(const ValueMap& style, const ColorChannels* colors) {
  InlineStyle s;
  for (const auto& [key, value] : style)
    if (key != "line_height") s.apply_key(key, value, colors);
  if (auto lh = style.find("line_height")) s.apply_line_height(*lh);
  return s;
}

namespace {
InlineText make_text(std::uint32_t id, std::uint32_t parent, std::map<std::string, std::string> props,
                     InlineStyle style, std::set<std::string> handlers, bool paint, double opacity) {
  InlineText t;
  t.id = id;
  t.parent = parent;
  if (auto it = props.find("text"); it != props.end()) style.run.text = it->second;
  t.props = std::move(props);
  t.style = std::move(style);
  t.handlers = std::move(handlers);
  t.paint = paint;
  t.opacity = opacity;
  return t;
}
}  // namespace

InlineText InlineText::read(BatchReader& reader) {
  std::optional<std::uint32_t> id, parent;
  std::map<std::string, std::string> props;
  InlineStyle style;
  std::set<std::string> handlers;
  bool paint = false;
  double opacity = 1;
  reader.read_object([&](const std::string& key) {
    if (key == "id" || key == "parent") {
      (key == "id" ? id : parent) = reader.read_uint32();
      return;
    }
    if (reader.peek() == 'n') {
      reader.read_null();
      return;
    }
    if (key == "props") {
      std::vector<std::pair<std::string, std::string>> list;
      reader.read_string_map(list);
      props.clear();
      for (auto& [k, v] : list) props[k] = std::move(v);
    } else if (key == "style") {
      style = InlineStyle::read(reader);
    } else if (key == "handlers") {
      auto names = reader.read_strings();
      handlers = std::set<std::string>(names.begin(), names.end());
    } else if (key == "paint") {
      paint = reader.read_bool();
    } else if (key == "opacity") {
      opacity = reader.read_number();
    } else {
      reader.skip_value();
    }
  });
  if (!id || !parent) fail();
  return make_text(*id, *parent, std::move(props), std::move(style), std::move(handlers), paint, opacity);
}

InlineText InlineText::from_object(const ValueMap& f, const ColorChannels* colors) {
  auto id_of = [&](std::string_view key) -> std::uint32_t {
    auto v = f.find(key);
    if (!v || !v->number()) fail();
    double d = *v->number();
    if (!(d >= 0 && d < 4294967296.0) || d != std::trunc(d)) fail();
    return static_cast<std::uint32_t>(d);
  };
  std::uint32_t id = id_of("id");
  std::uint32_t parent = id_of("parent");
  std::map<std::string, std::string> props;
  if (auto p = f.find("props"); p && !p->is_null()) {
    auto m = p->object();
    if (!m) fail();
    for (const auto& [k, v] : *m) props[k] = text_of(v);
  }
  InlineStyle style;
  if (auto s = f.find("style"); s && !s->is_null()) {
    auto m = s->object();
    if (!m) fail();
    style = InlineStyle::from_map(*m, colors);
  }
  std::set<std::string> handlers;
  if (auto h = f.find("handlers"); h && !h->is_null()) {
    auto list = h->array();
    if (!list) fail();
    for (const auto& e : *list) handlers.insert(text_of(e));
  }
  bool paint = false;
  if (auto p = f.find("paint"); p && !p->is_null()) {
    if (!p->boolean()) fail();
    paint = *p->boolean();
  }
  double opacity = 1;
  if (auto o = f.find("opacity"); o && !o->is_null()) opacity = number_of(*o);
  return make_text(id, parent, std::move(props), std::move(style), std::move(handlers), paint, opacity);
}

}  // namespace front::core
