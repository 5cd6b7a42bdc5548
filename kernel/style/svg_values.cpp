#include "kernel/style/svg_values.h"

#include <cmath>
#include <vector>

#include "kernel/style/color_text.h"
#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

bool starts_ci(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && ieq(s.substr(0, p.size()), p);
}

// "#id" inside url(...), quotes stripped; the id.
std::optional<std::string> fragment_id(std::string_view inside) {
  std::string_view t = base::trim_white_space(inside);
  while (!t.empty() && (t.front() == '\'' || t.front() == '"'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == '\'' || t.back() == '"'))
    t.remove_suffix(1);
  if (t.size() < 2 || t[0] != '#') return std::nullopt;
  return std::string(t.substr(1));
}

struct PaintColor {
  Paint::Tag tag;
  Color color;
};

std::optional<PaintColor> parse_paint_color(std::string_view word) {
  if (ieq(word, "none")) return PaintColor{Paint::None, {}};
  if (ieq(word, "currentcolor")) return PaintColor{Paint::CurrentColor, {}};
  if (auto c = resolve_color_value(word)) return PaintColor{Paint::Colour, *c};
  return std::nullopt;
}

}  // namespace

std::optional<Paint> parse_svg_paint(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  Paint p;
  if (!starts_ci(t, "url(")) {
    auto c = parse_paint_color(t);
    if (!c) return std::nullopt;
    p.tag = c->tag;
    p.color = c->color;
    return p;
  }
  std::size_t close = t.find(')', 4);
  if (close == std::string_view::npos) return std::nullopt;
  auto id = fragment_id(t.substr(4, close - 4));
  if (!id) return std::nullopt;
  p.tag = Paint::Reference;
  p.id = std::move(*id);
  std::string_view rest = base::trim_white_space(t.substr(close + 1));
  if (!rest.empty()) {
    auto c = parse_paint_color(rest);
    if (!c) return std::nullopt;
    p.fallback = c->tag == Paint::None           ? Paint::FallbackNone
                 : c->tag == Paint::CurrentColor ? Paint::FallbackCurrent
                                                 : Paint::FallbackColor;
    p.color = c->color;
  }
  return p;
}

std::optional<MarkerRef> parse_marker_ref(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (ieq(t, "none")) return MarkerRef{};
  if (!starts_ci(t, "url(") || t.back() != ')') return std::nullopt;
  auto id = fragment_id(t.substr(4, t.size() - 5));
  if (!id) return std::nullopt;
  return MarkerRef{false, std::move(*id)};
}

std::optional<PaintOrderValue> parse_paint_order(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (ieq(t, "normal")) return PaintOrderValue{};
  auto words = base::split_white_space_words(t);
  if (words.empty()) return std::nullopt;
  PaintOrderValue out;
  bool seen[3] = {false, false, false};
  std::size_t n = 0;
  static constexpr std::string_view kNames[3] = {"fill", "stroke", "markers"};
  for (auto w : words) {
    int code = -1;
    for (int i = 0; i < 3; ++i)
      if (ieq(w, kNames[i])) code = i;
    if (code < 0 || seen[code] || n >= 3) return std::nullopt;
    seen[code] = true;
    out.layers[n++] = static_cast<std::uint8_t>(code);
  }
  for (int i = 0; i < 3; ++i)
    if (!seen[i]) out.layers[n++] = static_cast<std::uint8_t>(i);
  return out;
}

std::optional<DashArray> parse_dash_array(std::string_view text) {
  std::string_view t = base::trim_white_space(text);
  if (ieq(t, "none")) return DashArray{};
  auto pieces = split_words(t, true);
  if (pieces.empty() || pieces.size() > 64) return std::nullopt;
  DashArray out;
  for (auto piece : pieces) {
    if (piece.ends_with("px")) piece.remove_suffix(2);
    auto v = decimal_value(piece);
    if (!v) return std::nullopt;
    auto f = static_cast<float>(*v);
    if (!std::isfinite(f) || f < 0) return std::nullopt;
    out.lengths.push_back(f == 0 ? 0.0f : f);
  }
  return out;
}

std::optional<AspectRatio> parse_aspect_ratio(std::string_view text) {
  std::string spaced;
  for (char c : text) {
    if (c == '/')
      spaced += " / ";
    else
      spaced += c;
  }
  auto words = split_words(spaced, false);
  AspectRatio out;
  std::size_t i = 0;
  auto number = [](std::string_view w) -> std::optional<float> {
    auto v = decimal_value(w);
    if (!v) return std::nullopt;
    auto f = static_cast<float>(*v);
    if (!std::isfinite(f) || f < 0) return std::nullopt;
    return f;
  };
  if (i < words.size() && ieq(words[i], "auto")) {
    out.automatic = true;
    ++i;
  }
  if (i < words.size()) {
    auto w = number(words[i]);
    if (!w) return std::nullopt;
    out.given = true;
    out.width = *w;
    ++i;
    if (i < words.size() && words[i] == "/") {
      ++i;
      if (i >= words.size()) return std::nullopt;
      auto h = number(words[i]);
      if (!h) return std::nullopt;
      out.height = *h;
      ++i;
    }
    if (i < words.size() && ieq(words[i], "auto")) {
      if (out.automatic) return std::nullopt;
      out.automatic = true;
      ++i;
    }
  }
  if (i != words.size() || (!out.given && !out.automatic)) return std::nullopt;
  return out;
}

void write_paint(std::string& out, const Paint& p) {
  auto color_word = [&](Paint::Tag tag, const Color& c) {
    if (tag == Paint::None)
      out += "none";
    else if (tag == Paint::CurrentColor)
      out += "currentcolor";
    else
      write_color_css(out, c, true);
  };
  if (p.tag != Paint::Reference) {
    color_word(p.tag, p.color);
    return;
  }
  out += "url(#";
  out += p.id;
  out += ")";
  if (p.fallback == Paint::NoFallback) return;
  out += ' ';
  color_word(p.fallback == Paint::FallbackNone      ? Paint::None
             : p.fallback == Paint::FallbackCurrent ? Paint::CurrentColor
                                                    : Paint::Colour,
             p.color);
}

void write_marker_ref(std::string& out, const MarkerRef& m) {
  if (m.none) {
    out += "none";
    return;
  }
  out += "url(#";
  out += m.id;
  out += ")";
}

void write_paint_order(std::string& out, const PaintOrderValue& p) {
  static constexpr std::string_view kNames[3] = {"fill", "stroke", "markers"};
  for (int i = 0; i < 3; ++i) {
    if (i) out += ' ';
    out += kNames[p.layers[i] % 3];
  }
}

void write_dash_array(std::string& out, const DashArray& d) {
  if (d.lengths.empty()) {
    out += "none";
    return;
  }
  for (std::size_t i = 0; i < d.lengths.size(); ++i) {
    if (i) out += ' ';
    append_f32(out, d.lengths[i]);
  }
}

void write_aspect_ratio(std::string& out, const AspectRatio& a) {
  if (a.automatic) out += "auto";
  if (!a.given) {
    if (!a.automatic) out += "auto";
    return;
  }
  if (a.automatic) out += ' ';
  append_f32(out, a.width);
  out += " / ";
  append_f32(out, a.height);
}

}  // namespace kernel::style
