#include "motion/keyframes_text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "base/ascii.h"
#include "motion/animation_text.h"
#include "motion/keyframe_sample.h"

namespace motion {
namespace {

std::unexpected<MotionParseError> message(std::string text) {
  return std::unexpected(MotionParseError{MotionParseError::Kind::Message, std::move(text), ""});
}

struct ColourLink {
  std::once_flag once;
  std::atomic<const ColourReader*> reader{nullptr};
};
ColourLink& colour_link() {
  static auto* link = new ColourLink();  // lives until the process ends
  return *link;
}

bool ieq(std::string_view a, std::string_view b) { return base::ascii_iequals(a, b); }

std::vector<std::string_view> words(std::string_view t) {
  std::vector<std::string_view> out;
  for (auto w : split_top_level(t, ' '))
    if (!w.empty()) out.push_back(w);
  return out;
}

std::optional<double> px_or_number(std::string_view t) {
  if (t.size() > 2 && ieq(t.substr(t.size() - 2), "px")) t.remove_suffix(2);
  return read_number(t);
}

std::optional<double> number_or_percent(std::string_view t) {
  if (t.ends_with('%')) {
    auto v = read_number(t.substr(0, t.size() - 1));
    if (!v) return std::nullopt;
    return *v / 100;
  }
  return read_number(t);
}

// One translate word: (px, percent).
std::optional<std::pair<double, double>> translate_word(std::string_view t) {
  if (t.ends_with('%')) {
    auto v = read_number(t.substr(0, t.size() - 1));
    if (!v) return std::nullopt;
    return std::pair{0.0, *v};
  }
  static constexpr const char* kViewport[] = {"vmin", "vmax", "svw", "svh", "lvw", "lvh", "dvw", "dvh", "vw", "vh"};
  for (const char* u : kViewport) {
    const std::string_view unit(u);
    if (t.size() > unit.size() && ieq(t.substr(t.size() - unit.size()), unit)) {
      auto v = read_number(t.substr(0, t.size() - unit.size()));
      if (!v || *v != 0) return std::nullopt;  // no viewport is known here
      return std::pair{0.0, 0.0};
    }
  }
  auto v = px_or_number(t);
  if (!v) return std::nullopt;
  return std::pair{*v, 0.0};
}

struct Declared {
  std::vector<std::pair<AnimatedProperty, MotionValue>> values;
  std::vector<std::pair<AnimatedProperty, MotionValue>> alternates;
  std::optional<ShapedValue> shape;
};

std::optional<AnimatedProperty> keyframe_property(std::string_view name) {
  if (name == "--loram-tint") return AnimatedProperty::TintColor;
  for (const auto& row : kPropertyTable)
    if (row.transition && row.keyframes && row.text == name) return static_cast<AnimatedProperty>(row.code);
  return std::nullopt;
}

std::optional<KeyframeColour> colour(std::string_view text) {
  const auto* reader = colour_link().reader.load(std::memory_order_acquire);
  if (reader == nullptr) return std::nullopt;
  return (*reader)(text);
}

// Reads one declaration's value; an error message, or none for "not a value
// the property takes".
std::expected<Declared, std::optional<MotionParseError>> read_value(AnimatedProperty p, std::string_view v) {
  using P = AnimatedProperty;
  Declared d;
  auto one = [&](double x, double y = 0, double z = 0, double w = 0) {
    d.values.push_back({p, MotionValue{{x, y, z, w}, 0}});
  };
  const auto refuse = std::unexpected(std::optional<MotionParseError>{});
  switch (p) {
    case P::Translate: {
      const auto w = words(v);
      if (w.empty() || w.size() > 2) return refuse;
      auto x = translate_word(w[0]);
      auto y = w.size() == 2 ? translate_word(w[1]) : std::optional{std::pair{0.0, 0.0}};
      if (!x || !y) return refuse;
      one(x->first, y->first, x->second, y->second);
      return d;
    }
    case P::Scale: {
      auto s = parse_scale_value(v);
      if (!s) return refuse;
      one(s->x, s->y);
      return d;
    }
    case P::Rotate: {
      auto r = parse_rotate_value(v);
      if (!r) return refuse;
      one(r->angle, r->x, r->y, r->z);
      return d;
    }
    case P::Opacity: {
      auto n = number_or_percent(v);
      if (!n) return refuse;
      one(*n);
      return d;
    }
    case P::StrokeDashoffset:
    case P::R:
    case P::Cx:
    case P::Cy:
    case P::X:
    case P::Y:
    case P::Rx:
    case P::Ry: {
      auto n = px_or_number(v);
      if (!n) return refuse;
      one(*n);
      return d;
    }
    case P::FontWeight: {
      if (ieq(v, "normal")) one(400);
      else if (ieq(v, "bold")) one(700);
      else if (auto n = read_number(v)) one(*n);
      else return refuse;
      return d;
    }
    case P::FontStretch: {
      static constexpr std::pair<const char*, double> kWidths[] = {
          {"ultra-condensed", 50}, {"extra-condensed", 62.5}, {"condensed", 75},       {"semi-condensed", 87.5},
          {"normal", 100},         {"semi-expanded", 112.5},  {"expanded", 125},       {"extra-expanded", 150},
          {"ultra-expanded", 200}};
      for (auto [k, w] : kWidths)
        if (ieq(v, k)) {
          one(w);
          return d;
        }
      if (v.ends_with('%'))
        if (auto n = read_number(v.substr(0, v.size() - 1))) {
          one(*n);
          return d;
        }
      return refuse;
    }
    case P::FontVariationSettings: {
      if (ieq(v, "normal"))
        return std::unexpected(MotionParseError{
            MotionParseError::Kind::Message,
            "`normal` names no axes, and a keyframe's `font-variation-settings` names the axes it animates: `\"wght\" 400`",
            ""});
      const auto axes = split_top_level(v, ',');
      if (axes.size() > kMaxFontAxes)
        return std::unexpected(MotionParseError{
            MotionParseError::Kind::Message,
            fmt::format("`{}` names more than {} axes: `font-variation-settings` takes at most {}", v, kMaxFontAxes, kMaxFontAxes),
            ""});
      for (auto axis : axes) {
        axis = trim(axis);
        if (axis.size() < 6 || (axis[0] != '"' && axis[0] != '\'') || axis[5] != axis[0]) return refuse;
        for (std::size_t i = 1; i < 5; ++i)
          if (axis[i] < 0x20 || axis[i] > 0x7E) return refuse;
        auto n = read_number(trim(axis.substr(6)));
        if (!n) return refuse;
        const auto tag = [&](std::size_t i) { return static_cast<double>(static_cast<unsigned char>(axis[i])); };
        one(*n, tag(1) * 256 + tag(2), tag(3) * 256 + tag(4));
      }
      return d;
    }
    case P::Visibility: {
      if (ieq(v, "visible")) one(0);
      else if (ieq(v, "hidden")) one(1);
      else if (ieq(v, "collapse")) one(2);
      else return refuse;
      return d;
    }
    case P::BoxShadow: {
      if (ieq(v, "none")) {
        one(0);
        d.values.push_back({P::ShadowColor, MotionValue{}});
        return d;
      }
      // Lengths first (x, y, blur), then the colour.
      const auto w = words(v);
      std::vector<double> lengths;
      std::size_t i = 0;
      for (; i < w.size() && lengths.size() < 3; ++i) {
        auto n = px_or_number(w[i]);
        if (!n) break;
        lengths.push_back(*n);
      }
      if (lengths.size() < 2 || i + 1 != w.size()) return refuse;
      auto c = colour(w[i]);
      if (!c) return refuse;
      one(lengths[0], lengths[1], lengths.size() > 2 ? lengths[2] : 0);
      d.values.push_back({P::ShadowColor, c->light});
      if (c->dark) d.alternates.push_back({P::ShadowColor, *c->dark});
      return d;
    }
    case P::ClipPath: {
      auto c = parse_clip_value(v);
      if (!c) return refuse;
      if (auto e = check_clip_value(*c)) {
        static constexpr MotionValueError kMap[] = {MotionValueError::NonFinite, MotionValueError::TooManyPathCommands,
                                                    MotionValueError::TooManyPolygonPoints, MotionValueError::InvalidClip};
        MotionParseError err{MotionParseError::Kind::Invalid, "", *e == ClipError::NonFinite ? "keyframe value" : ""};
        err.value_error = kMap[static_cast<int>(*e)];
        return std::unexpected(err);
      }
      d.shape = std::move(*c);
      return d;
    }
    case P::Transform: {
      // The list parser refuses more than 32 functions and non-finite lists.
      auto t = parse_transform_list(v);
      if (!t) return refuse;
      d.shape = std::move(*t);
      return d;
    }
    default: {
      if (!descriptor(p).colour) return refuse;
      auto c = colour(v);
      if (!c) return refuse;
      d.values.push_back({p, c->light});
      if (c->dark) d.alternates.push_back({p, *c->dark});
      return d;
    }
  }
}

}  // namespace

bool register_colour_reader(ColourReader reader) {
  bool installed = false;
  std::call_once(colour_link().once, [&] {
    colour_link().reader.store(new ColourReader(std::move(reader)), std::memory_order_release);
    installed = true;
  });
  return installed;
}

std::optional<double> parse_angle(std::string_view raw) {
  const std::string t = base::ascii_lower(raw);
  static constexpr std::pair<const char*, double> kUnits[] = {
      {"deg", 1}, {"grad", 0.9}, {"rad", 57.29577951308232}, {"turn", 360}};
  for (auto [u, f] : kUnits) {
    const std::string_view unit(u);
    if (t.size() > unit.size() && std::string_view(t).ends_with(unit)) {
      auto v = read_number(std::string_view(t).substr(0, t.size() - unit.size()));
      if (!v) return std::nullopt;
      return *v * f;
    }
  }
  return std::nullopt;
}

std::optional<Scale3> parse_scale_value(std::string_view v) {
  if (ieq(trim(v), "none")) return Scale3{};
  const auto w = words(v);
  if (w.empty() || w.size() > 3) return std::nullopt;
  Scale3 s;
  auto x = number_or_percent(w[0]);
  if (!x) return std::nullopt;
  s.x = s.y = *x;
  if (w.size() > 1) {
    auto y = number_or_percent(w[1]);
    if (!y) return std::nullopt;
    s.y = *y;
  }
  if (w.size() > 2) {
    auto z = number_or_percent(w[2]);
    if (!z) return std::nullopt;
    s.z = *z;
  }
  return s;
}

std::optional<Rotation> parse_rotate_value(std::string_view v) {
  const auto w = words(v);
  if (w.size() == 1) {
    auto a = parse_angle(w[0]);
    if (!a) return std::nullopt;
    return Rotation{*a, 0, 0, 1};
  }
  if (w.size() == 2) {
    auto a = parse_angle(w[1]);
    if (!a) return std::nullopt;
    if (ieq(w[0], "x")) return Rotation{*a, 1, 0, 0};
    if (ieq(w[0], "y")) return Rotation{*a, 0, 1, 0};
    if (ieq(w[0], "z")) return Rotation{*a, 0, 0, 1};
    return std::nullopt;
  }
  if (w.size() == 4) {
    auto x = read_number(w[0]), y = read_number(w[1]), z = read_number(w[2]);
    auto a = parse_angle(w[3]);
    if (!x || !y || !z || !a) return std::nullopt;
    return Rotation{*a, *x, *y, *z};
  }
  return std::nullopt;
}

std::expected<KeyframeList, MotionParseError> parse_keyframes(std::string_view text) {
  KeyframeList list;
  std::string_view rest = text;
  while (!trim(rest).empty()) {
    const auto open = rest.find('{');
    if (open == std::string_view::npos)
      return message(fmt::format("`{}` has no `{{`: a keyframe is its selectors, then `{{property: value; …}}`", text));
    const auto close = rest.find('}', open);
    if (close == std::string_view::npos) return message(fmt::format("`{}` has no closing `}}`", text));
    std::optional<Easing> easing;
    std::vector<std::pair<AnimatedProperty, Declared>> declared;
    for (auto piece : split_top_level(rest.substr(open + 1, close - open - 1), ';')) {
      piece = trim(piece);
      if (piece.empty()) continue;
      const auto colon = piece.find(':');
      if (colon == std::string_view::npos)
        return message(fmt::format("`{}` in a keyframe is not `property: value`", piece));
      const std::string_view name = trim(piece.substr(0, colon)), value = trim(piece.substr(colon + 1));
      if (name == "animation-timing-function") {
        auto e = read_easing_longhand(value);
        if (!e) return std::unexpected(e.error());
        easing = std::move(*e);
        continue;
      }
      const auto property = keyframe_property(name);
      if (!property) return message(fmt::format("`{}` is not a property keyframes animate", name));
      auto d = read_value(*property, value);
      if (!d) {
        if (d.error()) return std::unexpected(*d.error());
        return message(fmt::format("`{}` is not a value `{}` takes", value, name));
      }
      declared.push_back({*property, std::move(*d)});
    }
    std::vector<double> offsets;
    for (auto sel : split_top_level(rest.substr(0, open), ',')) {
      sel = trim(sel);
      if (ieq(sel, "from")) offsets.push_back(0);
      else if (ieq(sel, "to")) offsets.push_back(1);
      else if (auto pct = sel.ends_with('%') ? read_number(sel.substr(0, sel.size() - 1)) : std::nullopt;
               pct && *pct >= 0 && *pct <= 100)
        offsets.push_back(*pct / 100);
      else
        return message(fmt::format("`{}` is not a keyframe selector: `from`, `to` or a percentage from 0% to 100%", sel));
    }
    for (double offset : offsets) {
      Keyframe* target = nullptr;
      for (auto& f : list.frames)
        if (f.offset == offset && f.easing.has_value() == easing.has_value() &&
            (!easing || easings_equal(*f.easing, *easing)))
          target = &f;
      if (target == nullptr) {
        list.frames.push_back(Keyframe{offset, easing, {}, {}, {}});
        target = &list.frames.back();
      }
      for (const auto& [property, d] : declared) {
        auto drop = [&](auto& v) {
          for (const auto& [q, val] : d.values)
            std::erase_if(v, [&](const auto& e) { return e.first == q; });
        };
        drop(target->values);
        drop(target->alternate_values);
        target->values.insert(target->values.end(), d.values.begin(), d.values.end());
        target->alternate_values.insert(target->alternate_values.end(), d.alternates.begin(), d.alternates.end());
        if (d.shape) {
          const bool transform = std::holds_alternative<TransformList>(*d.shape);
          std::erase_if(target->shapes, [&](const auto& s) {
            return std::holds_alternative<TransformList>(s.second) == transform;
          });
          target->shapes.push_back({property, *d.shape});
        }
      }
    }
    rest = rest.substr(close + 1);
  }
  std::stable_sort(list.frames.begin(), list.frames.end(),
                   [](const Keyframe& a, const Keyframe& b) { return a.offset < b.offset; });
  if (auto e = check_keyframe_list(list)) {
    MotionParseError err{MotionParseError::Kind::Invalid, "", e->what};
    err.value_error = e->error;
    return std::unexpected(err);
  }
  return list;
}

}  // namespace motion
