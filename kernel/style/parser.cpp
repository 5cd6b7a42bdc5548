#include "kernel/style/parser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/style/calc_parse.h"
#include "kernel/style/calc_write.h"
#include "kernel/style/color_text.h"
#include "kernel/style/corner.h"
#include "kernel/style/defaults.h"
#include "kernel/style/features.h"
#include "kernel/style/keywords.h"
#include "kernel/style/numbers.h"
#include "kernel/style/numtext.h"
#include "kernel/style/position.h"
#include "kernel/style/relative.h"
#include "kernel/style/resolve.h"
#include "kernel/style/shadow.h"
#include "kernel/style/single.h"
#include "kernel/style/svg_values.h"
#include "kernel/style/text_style.h"
#include "kernel/style/text_util.h"
#include "kernel/style/theme.h"
#include "kernel/style/tokenizer.h"
#include "kernel/style/transform.h"
#include "kernel/style/translate.h"
#include "kernel/style/typeface.h"

namespace kernel::style {

namespace {

std::unexpected<StyleError> refuse(StyleError e) {
  return std::unexpected(e);
}

constexpr std::string_view kLengthNumberMsg =
    "number, percent, auto, env(safe-area-inset-*), env(viewport-segment-* x y), a calc() of "
    "these (+ and - between lengths, * and / by a number), or min()/max()/clamp()";
constexpr std::string_view kLengthTextMsg =
    "number, px, rem or em length, viewport length (vw/vh/vmin/vmax/svw/svh/lvw/lvh/dvw/dvh), "
    "container length (cqw/cqh/cqi/cqb/cqmin/cqmax), percent, auto, env(safe-area-inset-*), "
    "env(viewport-segment-* x y), a calc() of these (+ and - between lengths, * and / by a "
    "number), or min()/max()/clamp() of these";

// ---- External references --------------------------------------------------
//
// No accepted value may make the kernel fetch or open anything. Texts that
// hold a url token or a function that names an outside resource are refused
// for every property before any grammar sees them, so that a reference can
// neither slip through a keyword path nor be held inside a custom-property
// or env() fallback that is read again later.

bool names_outside_resource(std::string_view fn) {
  static constexpr std::string_view kNames[] = {
      "src", "image", "image-set", "-webkit-image-set", "cross-fade", "element",
  };
  for (auto n : kNames)
    if (ieq(fn, n)) return true;
  return false;
}

// A same-document fragment ("#id") names an element of the document being
// styled: nothing is fetched for it.
bool is_fragment(std::string_view target) {
  std::string_view t = trim_blanks(target);
  return t.size() >= 2 && t[0] == '#';
}

bool holds_outside_reference(std::string_view text) {
  // Every url token and function starts with "(" somewhere after a name, so a
  // text without "(" holds none.
  if (std::memchr(text.data(), '(', text.size()) == nullptr) return false;
  // Every name that can reach outside holds one of these letters runs; an
  // escape could spell one, so a backslash is read in full too.
  if (!contains_ci(text, "url") && !contains_ci(text, "src") && !contains_ci(text, "image") &&
      !contains_ci(text, "cross-fade") && !contains_ci(text, "element") &&
      std::memchr(text.data(), '\\', text.size()) == nullptr)
    return false;
  TokenList tokens(text);
  // Deeper than the tokenizer reads: refuse rather than guess.
  if (!tokens.ok()) return true;
  const auto& toks = tokens.tokens();
  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (t.type == TokenType::BadUrl) return true;
    if (t.type == TokenType::Url && !is_fragment(t.text)) return true;
    if (t.type != TokenType::Function) continue;
    if (ieq(t.text, "url")) {
      // url("...") with a quoted target: only a fragment, and nothing else.
      TokenCursor inside = TokenCursor(tokens).nested(t);
      const Token* target = inside.next();
      if (!target || target->type != TokenType::String || !is_fragment(target->text) ||
          inside.next() != nullptr)
        return true;
    } else if (names_outside_resource(t.text)) {
      return true;
    }
  }
  return false;
}

// ---- Lengths --------------------------------------------------------------

std::string_view no_percentage_message(PropertyId p) {
  return property_has(p, kFlag_auto)
             ? "a length or auto: no percentage is taken here, nor one inside calc(), min(), "
               "max() or clamp()"
             : "a length: no percentage is taken here, nor one inside calc(), min(), max() or "
               "clamp()";
}

std::string_view negative_message(PropertyId p) {
  return property_has(p, kFlag_nonneglen)
             ? "nonnegative length (a negative calc() clamps to 0)"
             : "nonnegative length or percentage (a negative calc() clamps to 0)";
}

bool never_negative(PropertyId p) {
  return property_has(p, kFlag_nonneg) || property_has(p, kFlag_nonneglen);
}

bool has_anchor_function(std::string_view text) {
  if (std::memchr(text.data(), '(', text.size()) == nullptr) return false;
  TokenList tokens(text);
  for (const Token& t : tokens.tokens())
    if (t.type == TokenType::Function && ieq(t.text, "anchor")) return true;
  return false;
}

// A plain length text: a number with px or an absolute unit, a percentage,
// or a viewport or container unit.
std::optional<StyleLength> plain_length(std::string_view t) {
  if (t.empty()) return std::nullopt;
  if (t.back() == '%') {
    auto v = parse_style_number(t.substr(0, t.size() - 1));
    if (!v) return std::nullopt;
    return StyleLength::percent(static_cast<float>(*v));
  }
  std::size_t unit_at = t.size();
  while (unit_at > 0 && ((t[unit_at - 1] | 0x20) >= 'a' && (t[unit_at - 1] | 0x20) <= 'z'))
    --unit_at;
  std::string_view num = t.substr(0, unit_at), unit = t.substr(unit_at);
  // An exponent's "e" belongs to the number, never to a unit.
  auto v = parse_style_number(num);
  if (!v) return std::nullopt;
  if (unit.empty()) return StyleLength::px(static_cast<float>(*v));
  // The unit q is read only inside calculations.
  if (ieq(unit, "q")) return std::nullopt;
  if (auto px = absolute_unit_px(unit)) {
    CalcNode n = CalcNode::leaf(*v * *px, CalcUnit::Px);
    return make_style_length(std::move(n));
  }
  if (auto rel = relative_unit_code(unit)) return make_style_length(CalcNode::leaf(*v, *rel));
  return std::nullopt;
}

// ---- Colours --------------------------------------------------------------

std::expected<Color, StyleError> color_from_number(const StyleInput& in, PropertyId p) {
  if (auto* n = std::get_if<StyleInput::Number>(&in.v)) {
    double v = n->value;
    if (std::isfinite(v) && v == std::floor(v) && v >= 0 && v <= 4294967295.0)
      return Color::from_rgba(static_cast<std::uint32_t>(v));
  }
  return refuse(StyleError::wrong_kind(p, "color"));
}

// ---- Integers -------------------------------------------------------------

std::expected<double, StyleError> whole_number(const StyleInput& in, PropertyId p, double lo,
                                               double hi) {
  auto* n = std::get_if<StyleInput::Number>(&in.v);
  if (!n || !std::isfinite(n->value) || n->value != std::floor(n->value))
    return refuse(StyleError::wrong_kind(p, "integer"));
  if (n->value < lo || n->value > hi) {
    StyleError e = StyleError::of(StyleErrorKind::OutOfRange, p);
    e.expected = "integer";
    return refuse(e);
  }
  return n->value;
}

std::expected<ZIndex, StyleError> parse_integer_or_auto(const StyleInput& in, PropertyId p) {
  if (std::holds_alternative<StyleInput::Auto>(in.v)) return ZIndex{};
  if (std::holds_alternative<StyleInput::Number>(in.v)) {
    auto v = whole_number(in, p, -2147483648.0, 2147483647.0);
    if (!v) return refuse(v.error());
    return ZIndex{true, static_cast<std::int32_t>(*v)};
  }
  if (const std::string* text = in.as_text()) {
    std::string_view t = trim_blanks(*text);
    if (ieq(t, "auto")) return ZIndex{};
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool ok = !digits.empty();
    for (char c : digits)
      ok = ok && c >= '0' && c <= '9';
    if (ok) {
      auto v = decimal_value(t);
      if (v && *v >= -2147483648.0 && *v <= 2147483647.0)
        return ZIndex{true, static_cast<std::int32_t>(*v)};
    }
    return refuse(StyleError::wrong_kind(p, "integer or auto"));
  }
  return refuse(StyleError::wrong_kind(p, "integer"));
}

std::expected<LineHeight, StyleError> parse_line_height(const StyleInput& in, PropertyId p) {
  if (const std::string* text = in.as_text()) {
    std::string_view t = trim_blanks(*text);
    if (ieq(t, "normal")) return LineHeight{};
    if (t.size() > 2 && ieq(t.substr(t.size() - 2), "px"))
      if (auto v = parse_px_number(t); v && std::isfinite(*v) && !std::signbit(*v))
        return LineHeight{LineHeight::Px, *v, *v};
  }
  if (auto* n = std::get_if<StyleInput::Number>(&in.v)) {
    auto f = static_cast<float>(n->value);
    if (std::isfinite(f) && !(n->value < 0)) return LineHeight{LineHeight::Multiplier, f, n->value};
  }
  return refuse(StyleError::wrong_kind(
      p, "nonnegative finite number, px, rem or em length, or normal (percent unsupported)"));
}

// ---- The text pre-pass ----------------------------------------------------

bool is_length_number_property(PropertyId p) {
  return property_has(p, kSet_length_number);
}

bool is_px_only_number_property(PropertyId p) {
  return property_has(p, kSet_px_only_number);
}

constexpr std::string_view kMathMsg =
    "a length math expression using px, rem, or viewport/container units (not %, em, env(), or "
    "var())";

// A relative length resolved against the default context: root font size
// 16, font size 16, hairline 1, viewport and container 0.
double default_context_px(const RelativeLength& r) {
  constexpr float kRoot = 16;
  switch (r.kind) {
    case RelativeLength::Rem:
    case RelativeLength::Em:
      return static_cast<double>(r.value) * kRoot;
    case RelativeLength::Viewport:
      return 0;
    case RelativeLength::TextStyle:
      return r.value * interpolate_text_size(kTextStyles[r.payload].size_ladder, kRoot);
    case RelativeLength::Hairline:
      return r.value;
    case RelativeLength::Metric:
      return r.value * interpolate_text_size(kNamedMetrics[r.payload].ladder, kRoot);
    case RelativeLength::CappedStyle:
      return std::min(interpolate_text_size(kTextStyles[r.payload].size_ladder, kRoot), r.value);
  }
  return 0;
}

struct Prepared {
  StyleInput input;
  DeclaredValue declared;
};

using Step = std::expected<bool, StyleError>;  // true: handled

// The px value as the row wants it: a Number, or "<px>px" text on a
// line-height row.
void set_px(Prepared& prep, PropertyId p, double px) {
  if (p == prop::line_height) {
    std::string t;
    append_f64(t, px);
    t += "px";
    prep.input = StyleInput::text(t);
  } else {
    prep.input = StyleInput::number(px);
  }
}

Step check_relative_length(Prepared& prep, PropertyId p, std::string_view t) {
  auto rel = parse_relative_length(t);
  if (!rel) return false;
  ValueKind kind = property_value_kind(p);
  if (rel->kind == RelativeLength::Rem || rel->kind == RelativeLength::Viewport) {
    if (kind == ValueKind::ObjectPosition || kind == ValueKind::GridTracks) return false;
    if (rel->kind == RelativeLength::Viewport && kind == ValueKind::Length) return false;
  } else if (rel->kind == RelativeLength::TextStyle || rel->kind == RelativeLength::CappedStyle) {
    if (p != prop::font_size)
      return refuse(StyleError::wrong_kind(p, "a length: a text style is a `font-size`"));
  } else if (rel->kind == RelativeLength::Hairline || rel->kind == RelativeLength::Metric) {
    if (p == prop::font_size || p == prop::line_height)
      return refuse(StyleError::wrong_kind(p, "a size of text: `-loram-hairline` is a width"));
  }
  if (kind != ValueKind::Length && kind != ValueKind::LineHeight && !is_length_number_property(p)) {
    if (is_px_only_number_property(p))
      return refuse(StyleError::wrong_kind(p, "px: relative units are not built on this row"));
    return refuse(StyleError::wrong_kind(p, "no length: relative units are lengths"));
  }
  if (rel->value < 0 && never_negative(p))
    return refuse(StyleError::wrong_kind(p, "a nonnegative length"));
  prep.declared.tag = DeclaredValue::Relative;
  prep.declared.relative = *rel;
  set_px(prep, p, default_context_px(*rel));
  return true;
}

Step check_ch_lh_length(Prepared& prep, PropertyId p, std::string_view t) {
  if (t.size() < 3) return false;
  std::string_view unit = t.substr(t.size() - 2);
  double factor = ieq(unit, "ch") ? 8 : ieq(unit, "lh") ? 16 : 0;
  if (factor == 0) return false;
  auto v = parse_style_number(t.substr(0, t.size() - 2));
  if (!v) return false;
  double px = static_cast<float>(*v * factor);
  ValueKind kind = property_value_kind(p);
  if (kind != ValueKind::Length && kind != ValueKind::LineHeight && !is_length_number_property(p)) {
    if (is_px_only_number_property(p))
      return refuse(StyleError::wrong_kind(p, "px: `ch` and `lh` are not built on this row"));
    return refuse(StyleError::wrong_kind(p, "no length: `ch` and `lh` are lengths"));
  }
  if (px < 0 && never_negative(p)) return refuse(StyleError::wrong_kind(p, "a nonnegative length"));
  set_px(prep, p, px);
  return true;
}

Step px_on_number_row(Prepared& prep, PropertyId p, std::string_view t) {
  if (!is_length_number_property(p) && !property_has(p, kSet_px_number_text)) return false;
  if (t.size() < 2 || !ieq(t.substr(t.size() - 2), "px")) return false;
  auto v = parse_px_number(t);
  if (!v) return false;
  if (*v < 0 && never_negative(p)) return refuse(StyleError::wrong_kind(p, "a nonnegative length"));
  prep.input = StyleInput::number(*v);
  return true;
}

Step length_math_on_number_row(Prepared& prep, PropertyId p, std::string_view t) {
  CalcParsed parsed = parse_calc_length(t, true);
  if (!parsed.ok) {
    if (auto* m = std::get_if<std::string_view>(&parsed.refusal))
      return refuse(StyleError::with_reason(StyleErrorKind::BadComparison, p, *m));
    return refuse(StyleError::bad_env(p, std::get<EnvRefusal>(parsed.refusal)));
  }
  CalcNode tree = simplify_calc(std::move(parsed.node));
  canonicalize_nan(tree);
  StyleLength l = make_style_length(std::move(tree));
  bool nonneg = never_negative(p);
  switch (l.tag) {
    case LengthTag::Px:
      set_px(prep, p, nonneg && l.value < 0 ? 0.0 : l.value);
      return true;
    case LengthTag::Relative:
      if (!std::isfinite(l.value)) return refuse(StyleError::wrong_kind(p, kMathMsg));
      if (nonneg && l.value < 0) {
        set_px(prep, p, 0);
        return true;
      }
      prep.declared.tag = DeclaredValue::Relative;
      prep.declared.relative = RelativeLength{RelativeLength::Viewport, l.b0, l.value};
      set_px(prep, p, 0);
      return true;
    case LengthTag::Percent:
    case LengthTag::PercentPx:
      return refuse(StyleError::wrong_kind(p, no_percentage_message(p)));
    case LengthTag::Calc: {
      const CalcNode& n = std::get<CalcNode>(l.calc->value);
      if (calc_has_percent(n)) return refuse(StyleError::wrong_kind(p, no_percentage_message(p)));
      bool refs = style_value_any(n, [](const CalcNode& x) {
        return x.kind == CalcNodeKind::Env || x.kind == CalcNodeKind::Var ||
               x.kind == CalcNodeKind::ObservationVar || x.kind == CalcNodeKind::SegmentVar;
      });
      if (refs) return refuse(StyleError::wrong_kind(p, kMathMsg));
      ResolveEnv defaults;  // root font size 16, viewport 0
      auto v = eval_calc_px(n, defaults, std::nullopt);
      double px = v && std::isfinite(*v) ? *v : 0;
      if (nonneg && px < 0) px = 0;
      prep.declared.tag = DeclaredValue::Calc;
      prep.declared.calc = l.calc;
      set_px(prep, p, px);
      return true;
    }
    default:
      return refuse(StyleError::wrong_kind(p, kMathMsg));
  }
}

std::expected<void, StyleError> pre_pass(Prepared& prep, PropertyId p) {
  const std::string* text = prep.input.as_text();
  if (!text) return {};
  std::string_view t = trim_blanks(*text);
  if (t.empty()) return {};
  auto done = [](const Step& s) -> std::optional<std::expected<void, StyleError>> {
    if (!s) return std::unexpected(s.error());
    if (*s) return std::expected<void, StyleError>{};
    return std::nullopt;
  };
  bool length_kind = property_value_kind(p) == ValueKind::Length;
  bool length_number = is_length_number_property(p);
  // Text styles, named metrics and capped text styles.
  if (t[0] == '-' && (parse_text_style_keyword(t) || parse_named_metric(t))) {
    if (auto r = done(check_relative_length(prep, p, t))) return *r;
    return {};
  }
  if (parse_capped_text_style(t)) {
    if (auto r = done(check_relative_length(prep, p, t))) return *r;
    return {};
  }
  if ((length_number || p == prop::line_height) && t.find('(') != std::string_view::npos) {
    if (auto r = done(length_math_on_number_row(prep, p, t))) return *r;
    return {};
  }
  char last = t.back();
  if ((last >= '0' && last <= '9') || last == '.') {
    if (length_kind || length_number || property_has(p, kSet_px_number_text))
      if (auto v = parse_style_number(t)) prep.input = StyleInput::number(*v);
    return {};
  }
  char lower = static_cast<char>(last | 0x20);
  switch (lower) {
    case 'b':
    case 'i':
    case 'm':
    case 'n':
    case 'w':
      if (auto r = done(check_relative_length(prep, p, t))) return *r;
      return {};
    case 'h':
      if (auto r = done(check_relative_length(prep, p, t))) return *r;
      if (auto r = done(check_ch_lh_length(prep, p, t))) return *r;
      return {};
    case 'x':
      if (auto r = done(check_relative_length(prep, p, t))) return *r;
      if (auto r = done(px_on_number_row(prep, p, t))) return *r;
      return {};
    default:
      return {};
  }
}

// ---- Writing one field ----------------------------------------------------
//
// Each step reads the value by its property's grammar and writes the typed
// value into the property's field; a refusal writes nothing.

using Ok = std::expected<void, StyleError>;

template <typename T>
void store(StyleRecord& r, PropertyId p, T value) {
  write_field(r.style, p) = Field(std::move(value));
}

// Stores a grammar's result, or refuses with the grammar's error.
template <typename T>
Ok store_or_refuse(StyleRecord& r, PropertyId p, std::expected<T, StyleError> v) {
  if (!v) return refuse(v.error());
  store(r, p, std::move(*v));
  return {};
}

Ok apply_length(StyleRecord& r, PropertyId p, const StyleInput& in) {
  return store_or_refuse(r, p, parse_length_value(in, p, property_has(p, kFlag_auto)));
}

Ok apply_number(StyleRecord& r, PropertyId p, const StyleInput& in) {
  return store_or_refuse(r, p, read_number_property(in, p));
}

// The integer kinds: a whole finite number within the kind's range.
Ok apply_whole_number(StyleRecord& r, PropertyId p, const StyleInput& in, ValueKind kind) {
  if (kind == ValueKind::Order) {
    auto v = whole_number(in, p, -2147483648.0, 2147483647.0);
    if (!v) return refuse(v.error());
    store(r, p, static_cast<std::int32_t>(*v));
    return {};
  }
  double hi = kind == ValueKind::Unsigned16 ? 65535 : 4294967295.0;
  auto v = whole_number(in, p, 0, hi);
  if (!v) return refuse(v.error());
  store(r, p, static_cast<std::uint32_t>(*v));
  return {};
}

std::unexpected<StyleError> bad_color(PropertyId p) {
  StyleError e = StyleError::of(StyleErrorKind::BadColor, p);
  e.expected = "color";
  return refuse(e);
}

Ok apply_color(StyleRecord& r, PropertyId p, const StyleInput& in) {
  if (const std::string* text = in.as_text()) {
    auto c = resolve_color_value(*text);
    if (!c) return bad_color(p);
    store(r, p, *c);
    return {};
  }
  return store_or_refuse(r, p, color_from_number(in, p));
}

// A colour that may be absent, written "auto" or "currentcolor".
Ok apply_optional_color(StyleRecord& r, PropertyId p, const StyleInput& in) {
  const std::string* text = in.as_text();
  bool auto_word = property_has(p, kSet_auto_color);
  std::string_view word = auto_word ? "auto" : "currentcolor";
  OptionalColor oc = std::get<OptionalColor>(read_field(r.style, p));
  if ((text && ieq(*text, word)) || (auto_word && std::holds_alternative<StyleInput::Auto>(in.v))) {
    oc.color = Color::none();
    store(r, p, oc);
    return {};
  }
  if (!text) {
    auto c = color_from_number(in, p);
    if (!c) return refuse(c.error());
    oc.color = *c;
    store(r, p, oc);
    return {};
  }
  auto c = resolve_color_value(*text);
  if (!c && p == prop::text_stroke_color) {
    // The shorthand "<width> <colour>" gives its colour here.
    auto stroke = parse_text_stroke(*text);
    if (!stroke)
      return refuse(StyleError::with_reason(StyleErrorKind::BadTextStroke, p, stroke.error()));
    c = stroke->color;
  }
  if (!c) return bad_color(p);
  oc.color = *c;
  store(r, p, oc);
  return {};
}

// The offset properties (translate, translate_percent, press_translate,
// press_translate_percent and translate_z).
Ok apply_offset(StyleRecord& r, PropertyId p, const StyleInput& in, DeclaredValue& declared) {
  const std::string* text = in.as_text();
  bool z = p == prop::translate_z;
  bool percent_prop = property_has(p, kSet_percent_offset);
  if (auto* pc = std::get_if<StyleInput::Percent>(&in.v); pc && std::isfinite(pc->value)) {
    if (z)
      store(r, p, 0.0f);
    else
      store(r, p, Vec2{percent_prop ? static_cast<float>(pc->value) : 0.0f, 0.0f});
    return {};
  }
  if (!text) {
    if (z) return apply_number(r, p, in);
    return store_or_refuse(r, p, parse_vec2_value(in, p));
  }
  if (z) {
    // One length, read as the z part of an offset.
    auto offset = parse_translate_offset("0 0 " + *text, false);
    if (!offset || trim_blanks(*text).empty())
      return refuse(StyleError::wrong_kind(p, kZLengthExpectation));
    store(r, p, resolve_translate_length(offset->z, LayoutContext{}));
    if (offset->z.depends_on_context()) {
      declared.tag = DeclaredValue::Offset;
      declared.offset[0] = offset->z;
    }
    return {};
  }
  auto offset = parse_translate_offset(*text, property_has(p, kSet_press_offset));
  if (!offset) return refuse(StyleError::wrong_kind(p, offset.error()));
  if (percent_prop) {
    store(r, p, Vec2{offset->x.percent, offset->y.percent});
    return {};
  }
  // Resolved in the default context; a pair that depends on the context is
  // kept to be resolved again.
  LayoutContext defaults;
  store(r, p,
        Vec2{resolve_translate_length(offset->x, defaults),
             resolve_translate_length(offset->y, defaults)});
  if (offset->x.depends_on_context() || offset->y.depends_on_context()) {
    declared.tag = DeclaredValue::Offset;
    declared.offset[0] = offset->x;
    declared.offset[1] = offset->y;
  }
  return {};
}

std::expected<std::string_view, StyleError> text_only(const StyleInput& in, PropertyId p) {
  const std::string* text = in.as_text();
  if (!text) return refuse(StyleError::wrong_kind(p, "text"));
  return std::string_view(*text);
}

Ok apply_keyword(StyleRecord& r, PropertyId p, const StyleInput& in) {
  auto t = text_only(in, p);
  if (!t) return refuse(t.error());
  std::uint8_t v = parse_keyword(p, *t);
  auto e = property_keyword_enum(p);
  if (!e || v >= keyword_count(*e))
    return refuse(StyleError::of(StyleErrorKind::UnknownEnumValue, p));
  store(r, p, Keyword{v});
  return {};
}

Ok apply_flags(StyleRecord& r, PropertyId p, const StyleInput& in) {
  auto t = text_only(in, p);
  if (!t) return refuse(t.error());
  std::optional<std::uint32_t> bits;
  if (p == prop::font_variant_numeric)
    bits = parse_numeric_words(*t);
  else if (p == prop::font_variant_ligatures)
    bits = parse_ligature_words(*t);
  else
    bits = parse_flag_or_switch(p, *t);
  if (!bits) return refuse(StyleError::of(StyleErrorKind::UnknownEnumValue, p));
  store(r, p, static_cast<std::uint32_t>(*bits));
  return {};
}

// A compound grammar that reads the value as text: its result is stored; a
// refusal carries the kind's refusal, with the grammar's reason when it
// gives one.
template <typename Grammar>
Ok apply_text_grammar(StyleRecord& r, PropertyId p, const StyleInput& in, Grammar grammar) {
  auto t = style_input_as_text(in, p);
  if (!t) return refuse(t.error());
  auto v = grammar(std::string_view(*t));
  StyleErrorKind failure = kValueKindRefusals[static_cast<std::size_t>(property_value_kind(p))];
  if (!v) {
    if constexpr (requires { v.error(); })
      return refuse(StyleError::with_reason(failure, p, v.error()));
    else
      return refuse(StyleError::of(failure, p));
  }
  store(r, p, std::move(*v));
  return {};
}

// Read by a reader another subsystem installs; refused until then.
Ok apply_external(StyleRecord& r, PropertyId p, const StyleInput& in, ExternalGrammar grammar) {
  ValueKind kind = property_value_kind(p);
  StyleErrorKind failure = kValueKindRefusals[static_cast<std::size_t>(kind)];
  std::string t;
  if (kind == ValueKind::GridTracks) {
    // Track lists are text; any other input is a bad track list.
    const std::string* text = in.as_text();
    if (!text) return refuse(StyleError::of(failure, p));
    t = *text;
  } else if (kind == ValueKind::Transition || kind == ValueKind::Animation) {
    auto text = text_only(in, p);
    if (!text) return refuse(text.error());
    t = std::string(*text);
  } else {
    auto reduced = style_input_as_text(in, p);
    if (!reduced) return refuse(reduced.error());
    t = std::move(*reduced);
  }
  auto value = read_external(grammar, t);
  if (!value) return refuse(StyleError::of(failure, p));
  ExternalValue stored{std::move(value), std::move(t)};
  if (property_has(p, kSet_checked_animation))
    if (const AnimationCheck* check = animation_check(); check) {
      const AnimationListValue* list = stored.as<ExternalGrammar::Animations>();
      if (!list || !(*check)(*list)) return refuse(StyleError::of(failure, p));
    }
  store(r, p, std::move(stored));
  return {};
}

// The compound kinds this build does not read: the input is reduced to text
// where the kind reads text, then the kind's own refusal; nothing partial is
// ever stored.
Ok refuse_unbuilt(PropertyId p, const StyleInput& in, ValueKind kind) {
  static constexpr ValueKind kReadAsText[] = {
      ValueKind::BackgroundImage,   ValueKind::MaskImage,         ValueKind::DragTimeline,
      ValueKind::AnimationTimeline, ValueKind::AnimationRange,    ValueKind::TimelineScope,
      ValueKind::TimelineName,      ValueKind::ViewTimelineInset, ValueKind::PositionTryFallbacks,
      ValueKind::BackdropFilter,
  };
  if (std::find(std::begin(kReadAsText), std::end(kReadAsText), kind) != std::end(kReadAsText))
    if (auto t = style_input_as_text(in, p); !t) return refuse(t.error());
  StyleErrorKind failure = kValueKindRefusals[static_cast<std::size_t>(kind)];
  if (kind == ValueKind::BackdropFilter)
    return refuse(StyleError::with_reason(
        failure, p, "`backdrop-filter` is not linked into this artifact (KDR 1053.000 §2)"));
  return refuse(StyleError::of(failure, p));
}

// The anchor edge is stored as its code.
std::optional<std::uint32_t> anchor_edge(std::string_view t) {
  return parse_anchor_edge(t).transform([](std::uint8_t e) { return std::uint32_t{e}; });
}

// The property's grammar reads the prepared input and writes its
// field.
Ok apply(StyleRecord& r, PropertyId p, const StyleInput& in, DeclaredValue& declared) {
  if (property_has(p, kSet_offset)) return apply_offset(r, p, in, declared);
  ValueKind kind = property_value_kind(p);
  switch (kind) {
    case ValueKind::Length:
      return apply_length(r, p, in);
    case ValueKind::Number:
      return apply_number(r, p, in);
    case ValueKind::Unsigned16:
    case ValueKind::Count:
    case ValueKind::Order:
      return apply_whole_number(r, p, in, kind);
    case ValueKind::IntegerOrAuto:
      return store_or_refuse(r, p, parse_integer_or_auto(in, p));
    case ValueKind::LineHeight:
      return store_or_refuse(r, p, parse_line_height(in, p));
    case ValueKind::Color:
      return apply_color(r, p, in);
    case ValueKind::ColorOrCurrent:
      return apply_optional_color(r, p, in);
    case ValueKind::Vec2:
      return store_or_refuse(r, p, parse_vec2_value(in, p));
    case ValueKind::Keyword:
      return apply_keyword(r, p, in);
    case ValueKind::Flags:
      return apply_flags(r, p, in);
    case ValueKind::Paint:
      return apply_text_grammar(r, p, in, parse_svg_paint);
    case ValueKind::Marker:
      return apply_text_grammar(r, p, in, parse_marker_ref);
    case ValueKind::PaintOrder:
      return apply_text_grammar(r, p, in, parse_paint_order);
    case ValueKind::DashArray:
      return apply_text_grammar(r, p, in, parse_dash_array);
    case ValueKind::AspectRatio:
      return apply_text_grammar(r, p, in, parse_aspect_ratio);
    case ValueKind::ObjectPosition:
      return apply_text_grammar(r, p, in, parse_object_position);
    case ValueKind::SafeAreaProperties:
      return apply_text_grammar(r, p, in, parse_safe_area_properties);
    case ValueKind::AspectFit:
      return apply_text_grammar(r, p, in, parse_safe_area_aspect_fit);
    case ValueKind::LiftShape:
      return apply_text_grammar(r, p, in, parse_lift_shape);
    case ValueKind::TextDecorationThickness:
      return apply_text_grammar(r, p, in, parse_decoration_thickness);
    case ValueKind::AnchorInset:
      return apply_text_grammar(r, p, in, anchor_edge);
    case ValueKind::FontVariations:
      return apply_text_grammar(r, p, in, parse_font_variations);
    case ValueKind::FontFeatures:
      return apply_text_grammar(r, p, in, parse_font_features);
    case ValueKind::SymbolPalette:
      return apply_text_grammar(r, p, in, parse_symbol_palette);
    case ValueKind::CornerShape:
      return apply_text_grammar(r, p, in, parse_corner_shape);
    case ValueKind::RotateAxis:
      return apply_text_grammar(r, p, in, parse_rotate_axis);
    case ValueKind::TransformOrigin:
      return apply_text_grammar(r, p, in, parse_transform_origin);
    case ValueKind::Transform:
      return apply_text_grammar(r, p, in, parse_transform_list);
    case ValueKind::BoxShadow:
      return apply_text_grammar(r, p, in, parse_box_shadow_list);
    case ValueKind::TextShadow:
      return apply_text_grammar(r, p, in, parse_text_shadow);
    case ValueKind::ClipPath:
      return apply_external(r, p, in, ExternalGrammar::ClipPath);
    case ValueKind::Filter:
      return apply_external(r, p, in, ExternalGrammar::Filter);
    case ValueKind::ShapeOutside:
      return apply_external(r, p, in, ExternalGrammar::ShapeOutside);
    case ValueKind::GridTracks:
      return apply_external(r, p, in, ExternalGrammar::GridTracks);
    case ValueKind::Transition:
      return apply_external(r, p, in, ExternalGrammar::Transitions);
    case ValueKind::Animation:
      return apply_external(r, p, in, ExternalGrammar::Animations);
    default:
      return refuse_unbuilt(p, in, kind);
  }
}

}  // namespace

std::expected<StyleLength, StyleError> parse_length_value(const StyleInput& in, PropertyId p,
                                                          bool admits_auto) {
  bool written = true;
  StyleLength value;
  if (auto* n = std::get_if<StyleInput::Number>(&in.v)) {
    auto f = static_cast<float>(n->value);
    if (!std::isfinite(f)) return refuse(StyleError::wrong_kind(p, kLengthNumberMsg));
    value = StyleLength::px(f);
  } else if (auto* pc = std::get_if<StyleInput::Percent>(&in.v)) {
    auto f = static_cast<float>(pc->value);
    if (!std::isfinite(f)) return refuse(StyleError::wrong_kind(p, kLengthNumberMsg));
    value = StyleLength::percent(f);
  } else if (std::holds_alternative<StyleInput::Auto>(in.v)) {
    if (!admits_auto) return refuse(StyleError::of(StyleErrorKind::AutoNotAdmitted, p));
    return StyleLength{};
  } else if (std::holds_alternative<Vec2>(in.v)) {
    return refuse(StyleError::wrong_kind(p, kLengthNumberMsg));
  } else {
    std::string_view t = trim_blanks(*in.as_text());
    if (property_has(p, kSet_inset) && has_anchor_function(t))
      return refuse(StyleError::of(StyleErrorKind::BadAnchorInset, p));
    static constexpr std::string_view kSizing[] = {"min-content", "max-content", "fit-content",
                                                   "content"};
    for (std::uint8_t i = 0; i < 4; ++i) {
      if (!ieq(t, kSizing[i])) continue;
      bool ok = (property_has(p, kSet_sizing) && i < 3) || p == prop::flex_basis;
      if (!ok) return refuse(StyleError::of(StyleErrorKind::KeywordNotAdmitted, p));
      return StyleLength::sizing(i);
    }
    if (property_has(p, kSet_max_size) && ieq(t, "none")) return StyleLength{};
    if (t.find('(') != std::string_view::npos) {
      EnvScan scan = contains_ci(t, "env") || t.find('\\') != std::string_view::npos
                         ? scan_env_text(t)
                         : EnvScan{};
      if (scan.ok && scan.has_fallback) {
        if (t.size() > 16 * 1024 * 1024)
          return refuse(StyleError::with_reason(
              StyleErrorKind::BadComparison, p,
              "a length with an env() fallback is held as written, and the wire carries at most "
              "16 MiB of it; shorten the value"));
        // Held as written; read once a node's values are known.
        StyleLength deferred;
        deferred.tag = LengthTag::Calc;
        deferred.calc = intern_calc(DeferredDeclaration{std::string(t), p});
        return deferred;
      }
      if (!scan.ok) {
        if (auto* m = std::get_if<std::string_view>(&scan.refusal)) {
          if (m->starts_with("rem and em are not supported in an env() fallback"))
            return refuse(StyleError::with_reason(StyleErrorKind::BadComparison, p, *m));
        } else {
          EnvRefusal r = std::get<EnvRefusal>(scan.refusal);
          if (r.kind == EnvRefusal::Kind::IndexCount || r.kind == EnvRefusal::Kind::IndexForm ||
              r.kind == EnvRefusal::Kind::IndexRange || r.kind == EnvRefusal::Kind::UnknownVariable)
            return refuse(StyleError::bad_env(p, r));
        }
      }
      std::size_t open = t.find('(');
      std::string_view fn = t.substr(0, open);
      written = !(ieq(fn, "calc") || ieq(fn, "clamp") || ieq(fn, "min") || ieq(fn, "max") ||
                  ieq(fn, "var"));
      // A calculation, or a sum or block outside one (refused); any other
      // text with a function is no length.
      LengthCalcResult read = parse_length_calc_text(t);
      if (auto* refusal = std::get_if<CalcRefusal>(&read)) {
        if (auto* m = std::get_if<std::string_view>(refusal))
          return refuse(StyleError::with_reason(StyleErrorKind::BadComparison, p, *m));
        return refuse(StyleError::bad_env(p, std::get<EnvRefusal>(*refusal)));
      }
      auto* length = std::get_if<StyleLength>(&read);
      if (!length) return refuse(StyleError::wrong_kind(p, kLengthTextMsg));
      value = std::move(*length);
    } else if (auto plain = plain_length(t)) {
      value = *plain;
    } else {
      return refuse(StyleError::wrong_kind(p, kLengthTextMsg));
    }
  }
  if (property_has(p, kSet_margin)) {
    if (value.tag == LengthTag::PercentPx && value.value == 0)
      value = StyleLength::px(value.value2);
  }
  if (property_has(p, kFlag_nopct)) {
    bool pct =
        value.tag == LengthTag::Percent || value.tag == LengthTag::PercentPx ||
        (value.tag == LengthTag::Calc && std::holds_alternative<CalcNode>(value.calc->value) &&
         calc_has_percent(std::get<CalcNode>(value.calc->value)));
    if (pct) return refuse(StyleError::wrong_kind(p, no_percentage_message(p)));
  }
  if (never_negative(p) &&
      (value.tag == LengthTag::Px || value.tag == LengthTag::Percent ||
       value.tag == LengthTag::Relative) &&
      value.value < 0) {
    if (written) return refuse(StyleError::wrong_kind(p, negative_message(p)));
    value.value = 0;
  }
  if (property_has(p, kSet_corner_radius)) {
    bool finite = std::isfinite(value.value) && std::isfinite(value.value2);
    if (!finite)
      return refuse(StyleError::wrong_kind(p, "nonnegative finite length or percentage"));
  }
  return value;
}

std::expected<Vec2, StyleError> parse_vec2_value(const StyleInput& in, PropertyId p) {
  auto finite = [](double x, double y) -> std::optional<Vec2> {
    auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (!std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
    return Vec2{fx, fy};
  };
  if (p == prop::scale) {
    constexpr std::string_view msg = "one or two scale factors (numbers or percentages), x then y";
    std::optional<Vec2> v;
    if (auto* n = std::get_if<StyleInput::Number>(&in.v))
      v = finite(n->value, n->value);
    else if (auto* pc = std::get_if<StyleInput::Percent>(&in.v))
      v = finite(pc->value / 100, pc->value / 100);
    else if (auto* xy = std::get_if<Vec2>(&in.v))
      v = finite(xy->x, xy->y);
    else if (const std::string* text = in.as_text())
      if (const ScaleReader* reader = scale_reader())
        if (auto xy = (*reader)(*text)) v = finite(xy->first, xy->second);
    if (!v) return refuse(StyleError::wrong_kind(p, msg));
    return *v;
  }
  if (p == prop::translate_velocity) {
    if (const std::string* text = in.as_text()) {
      constexpr std::string_view msg = "two finite numbers, x and y velocity in CSS px/s";
      auto words = split_words(*text);
      if (words.size() != 2) return refuse(StyleError::wrong_kind(p, msg));
      auto x = parse_style_number(words[0]), y = parse_style_number(words[1]);
      if (!x || !y) return refuse(StyleError::wrong_kind(p, msg));
      auto v = finite(*x, *y);
      if (!v) return refuse(StyleError::wrong_kind(p, msg));
      return *v;
    }
  }
  if (auto* xy = std::get_if<Vec2>(&in.v))
    if (auto v = finite(xy->x, xy->y)) return *v;
  return refuse(StyleError::wrong_kind(p, "vec2"));
}

namespace {

// The part of a typeface that this property takes; the input stays as
// written when the part is absent or does not read.
void substitute_typeface_part(Prepared& prep, PropertyId p, std::string_view typeface) {
  auto parts = parse_typeface(typeface);
  if (!parts) return;
  if (p == prop::font_size) {
    prep.input = StyleInput::text(parts->size);
  } else if (p == prop::font_weight && !parts->weight.empty()) {
    if (auto v = decimal_value(parts->weight)) prep.input = StyleInput::number(*v);
  } else if (p == prop::font_style && !parts->style.empty()) {
    prep.input = StyleInput::text(parts->style);
  } else if (p == prop::font_family && !parts->family.empty()) {
    if (auto face = parse_face_reference(parts->family)) prep.input = StyleInput::number(*face);
  } else if (p == prop::line_height && !parts->line_height.empty()) {
    if (auto v = decimal_value(parts->line_height))
      prep.input = StyleInput::number(*v);
    else
      prep.input = StyleInput::text(parts->line_height);
  }
}

// A theme token (or a step of the spacing and radius scale) is
// replaced by its value, or by the part of a typeface this property takes.
// True when the text named a token.
bool substitute_theme_token(Prepared& prep, PropertyId p) {
  const std::string* text = prep.input.as_text();
  if (!text) return false;
  auto token = resolve_theme_token(*text, TokenAcceptance{p}, design_variant(), 0);
  if (!token) return false;
  switch (token->kind) {
    case ThemeTokenKind::Number:
      if (auto v = decimal_value(trim_blanks(token->text))) prep.input = StyleInput::number(*v);
      break;
    case ThemeTokenKind::Typeface:
      substitute_typeface_part(prep, p, token->text);
      break;
    case ThemeTokenKind::Face:
      if (auto face = parse_face_reference(token->text)) prep.input = StyleInput::number(*face);
      break;
    default:
      prep.input = StyleInput::text(token->text);
      break;
  }
  return true;
}

// Accepted or refused; a refusal leaves the record as it was.
ParseResult refuse_outside_reference(const StyleInput& in, PropertyId p) {
  if (const std::string* t = in.as_text(); t && holds_outside_reference(*t))
    return refuse(StyleError::of(StyleErrorKind::Unsupported, p));
  return {};
}

}  // namespace

ParseResult parse_style_value(StyleRecord& record, PropertyId p, const StyleInput& input) {
  if (!is_property(p)) return refuse(StyleError::of(StyleErrorKind::Unsupported, p));
  if (auto outside = refuse_outside_reference(input, p); !outside) return outside;
  Prepared prep{input, {}};
  if (substitute_theme_token(prep, p))
    if (auto outside = refuse_outside_reference(prep.input, p); !outside) return outside;
  // Named defaults ("-loram-" and a name) stand for a whole value.
  auto named = resolve_named_default(p, prep.input);
  if (std::holds_alternative<NamedDefaultNoValue>(named)) return {};
  if (auto* replacement = std::get_if<StyleInput>(&named)) {
    prep.input = std::move(*replacement);
    if (auto outside = refuse_outside_reference(prep.input, p); !outside) return outside;
  }
  // The text pre-pass, which the offset properties skip.
  if (!property_has(p, kSet_offset))
    if (auto pre = pre_pass(prep, p); !pre) return refuse(pre.error());
  // Every grammar validates fully before it writes its one field, so
  // a refusal leaves the record as it was.
  if (auto applied = apply(record, p, prep.input, prep.declared); !applied)
    return refuse(applied.error());
  // Accepted: the declaration and the declared bit.
  set_declaration(record.declarations, p, std::move(prep.declared));
  record.declared.set(p);
  return {};
}

StyleValue computed_property_value(const ComputedStyle& style, PropertyId p) {
  const Field& f = read_field(style, p);
  StyleValue v;
  if (property_value_kind(p) == ValueKind::AnchorInset) {
    v.tag = StyleValue::Tag::Ref;
    v.ref = &f;
    return v;
  }
  if (auto* l = std::get_if<StyleLength>(&f)) {
    v.tag = StyleValue::Tag::Length;
    v.length = *l;
  } else if (auto* x = std::get_if<float>(&f)) {
    v.number = *x;
  } else if (auto* u = std::get_if<std::uint32_t>(&f)) {
    v.number = *u;
  } else if (auto* i = std::get_if<std::int32_t>(&f)) {
    v.number = *i;
  } else if (auto* k = std::get_if<Keyword>(&f)) {
    v.tag = StyleValue::Tag::Keyword;
    v.keyword = keyword_text(*property_keyword_enum(p), k->value);
  } else if (auto* c = std::get_if<Color>(&f)) {
    v.tag = StyleValue::Tag::Color;
    v.color = *c;
  } else if (auto* oc = std::get_if<OptionalColor>(&f)) {
    if (oc->color.is_none()) {
      v.tag = StyleValue::Tag::Keyword;
      v.keyword = oc->absent_word;
    } else {
      v.tag = StyleValue::Tag::Color;
      v.color = oc->color;
    }
  } else if (auto* xy = std::get_if<Vec2>(&f)) {
    v.tag = StyleValue::Tag::Vec2;
    v.vec2 = *xy;
  } else if (auto* lh = std::get_if<LineHeight>(&f)) {
    v.tag = StyleValue::Tag::LineHeight;
    v.line_height = *lh;
  } else if (auto* z = std::get_if<ZIndex>(&f)) {
    if (z->present) {
      v.number = z->value;
    } else {
      v.tag = StyleValue::Tag::Keyword;
      v.keyword = "auto";
    }
  } else {
    v.tag = StyleValue::Tag::Ref;
    v.ref = &f;
  }
  return v;
}

void write_style_value(const StyleValue& v, std::string& out) {
  switch (v.tag) {
    case StyleValue::Tag::Number:
      append_f64(out, v.number);
      return;
    case StyleValue::Tag::Keyword:
      out += v.keyword;
      return;
    case StyleValue::Tag::Vec2:
      append_f32(out, v.vec2.x);
      out += ' ';
      append_f32(out, v.vec2.y);
      return;
    case StyleValue::Tag::LineHeight:
      if (v.line_height.tag == LineHeight::Normal) {
        out += "normal";
      } else {
        append_f32(out, v.line_height.value);
        if (v.line_height.tag == LineHeight::Px) out += "px";
      }
      return;
    case StyleValue::Tag::Color:
      write_color_css(out, v.color, true);
      return;
    case StyleValue::Tag::Length: {
      const StyleLength& l = v.length;
      switch (l.tag) {
        case LengthTag::Auto:
          out += "auto";
          return;
        case LengthTag::Px:
          append_f32(out, l.value);
          out += "px";
          return;
        case LengthTag::Percent:
          append_f32(out, l.value);
          out += "%";
          return;
        case LengthTag::PercentPx:
          write_calc_css(
              CalcNode::list(CalcNodeKind::Sum, {CalcNode::leaf(l.value, CalcUnit::Percent),
                                                 CalcNode::leaf(l.value2, CalcUnit::Px)}),
              out);
          return;
        case LengthTag::SafeArea:
          if (l.value == 0) {
            write_env_reference(kEnvSafeAreaInset, l.b0, 0, out);
          } else {
            write_calc_css(
                CalcNode::list(CalcNodeKind::Sum, {CalcNode::leaf(l.value, CalcUnit::Px),
                                                   CalcNode::env(kEnvSafeAreaInset, l.b0)}),
                out);
          }
          return;
        case LengthTag::Segment:
          write_calc_css(CalcNode::list(CalcNodeKind::Sum, {CalcNode::leaf(l.value, CalcUnit::Px),
                                                            CalcNode::env(l.b2, l.b0, l.b1)}),
                         out);
          return;
        case LengthTag::Relative:
          append_f32(out, l.value);
          out += calc_unit_name(static_cast<CalcUnit>(l.b0));
          return;
        case LengthTag::Calc:
          if (auto* tree = std::get_if<CalcNode>(&l.calc->value))
            write_calc_css(*tree, out);
          else
            out += std::get<DeferredDeclaration>(l.calc->value).text;
          return;
        case LengthTag::Sizing: {
          static constexpr std::string_view kSizing[] = {"min-content", "max-content",
                                                         "fit-content", "content"};
          out += kSizing[l.b0 & 3];
          return;
        }
      }
      return;
    }
    case StyleValue::Tag::Ref:
      if (const auto* paint = std::get_if<Paint>(v.ref))
        write_paint(out, *paint);
      else if (const auto* m = std::get_if<MarkerRef>(v.ref))
        write_marker_ref(out, *m);
      else if (const auto* po = std::get_if<PaintOrderValue>(v.ref))
        write_paint_order(out, *po);
      else if (const auto* d = std::get_if<DashArray>(v.ref))
        write_dash_array(out, *d);
      else if (const auto* a = std::get_if<AspectRatio>(v.ref))
        write_aspect_ratio(out, *a);
      else if (const auto* b = std::get_if<BoxShadowList>(v.ref))
        write_box_shadows(out, *b);
      else if (const auto* ts = std::get_if<TextShadow>(v.ref))
        write_text_shadow(out, *ts);
      else if (const auto* tl = std::get_if<TransformList>(v.ref))
        write_transform_list(out, *tl);
      else if (const auto* cs = std::get_if<CornerShapeValue>(v.ref))
        write_corner_shape(out, *cs);
      else if (const auto* ax = std::get_if<Axis>(v.ref))
        write_axis(out, *ax);
      else if (const auto* lp = std::get_if<LengthPair>(v.ref))
        write_length_pair(out, *lp);
      else if (const auto* fv = std::get_if<FontVariations>(v.ref))
        write_font_variations(out, *fv);
      else if (const auto* ff = std::get_if<FontFeatures>(v.ref))
        write_font_features(out, *ff);
      else if (const auto* sp = std::get_if<SymbolPalette>(v.ref))
        write_symbol_palette(out, *sp);
      else if (const auto* sa = std::get_if<SafeAreaProperties>(v.ref))
        write_safe_area_properties(out, *sa);
      else if (const auto* af = std::get_if<AspectFit>(v.ref))
        write_aspect_fit(out, *af);
      else if (const auto* ls = std::get_if<LiftShape>(v.ref))
        write_lift_shape(out, *ls);
      else if (const auto* dt = std::get_if<DecorationThickness>(v.ref))
        write_decoration_thickness(out, *dt);
      else if (const auto* ext = std::get_if<ExternalValue>(v.ref))
        out += ext->text;
      else if (const auto* edge = std::get_if<std::uint32_t>(v.ref))
        write_anchor_edge(out, *edge);
      return;
  }
}

}  // namespace kernel::style
