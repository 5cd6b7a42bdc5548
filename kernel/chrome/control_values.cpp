#include "kernel/chrome/control_values.h"

#include "color/color.h"
#include "kernel/style/color_text.h"
#include "kernel/style/wide.h"

#include <algorithm>
#include <cmath>

namespace kernel::chrome {

namespace prop = kernel::style::prop;

namespace {

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
std::uint64_t number(std::string_view s) {
  std::uint64_t v = 0;
  for (char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}
bool leap(std::uint64_t y) {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::optional<__int128> date_millis(std::string_view t) {
  std::size_t b = t.rfind('-');
  if (b == std::string_view::npos) return std::nullopt;
  std::size_t a = t.rfind('-', b == 0 ? std::string_view::npos : b - 1);
  if (b == 0 || a == std::string_view::npos) return std::nullopt;
  std::string_view year = t.substr(0, a), month = t.substr(a + 1, b - a - 1), day = t.substr(b + 1);
  if (day.size() != 2 || month.size() != 2 || !digits(day) || !digits(month)) return std::nullopt;
  if (year.size() <= 3 || !digits(year) || year.size() > 10) return std::nullopt;
  std::uint64_t y = number(year), m = number(month), d = number(day);
  if (y == 0 || y > 0xFFFFFFFFull || m < 1 || m > 12) return std::nullopt;
  int len = kMonthDays[m - 1] + (m == 2 && leap(y) ? 1 : 0);
  if (d < 1 || d > static_cast<std::uint64_t>(len)) return std::nullopt;
  __int128 y1 = static_cast<__int128>(y) - 1;
  __int128 days = 365 * y1 + y1 / 4 - y1 / 100 + y1 / 400;
  for (std::uint64_t i = 1; i < m; ++i) days += kMonthDays[i - 1] + (i == 2 && leap(y) ? 1 : 0);
  days += static_cast<__int128>(d) - 1;
  return days * 86400000 - static_cast<__int128>(62135596800000LL);
}

std::optional<__int128> time_millis(std::string_view t) {
  if (t.size() < 5 || t[2] != ':') return std::nullopt;
  std::string_view h = t.substr(0, 2), rest = t.substr(3);
  if (!digits(h) || number(h) >= 24) return std::nullopt;
  std::size_t colon = rest.find(':');
  std::string_view m = rest.substr(0, colon);
  if (m.size() != 2 || !digits(m) || number(m) > 59) return std::nullopt;
  __int128 out = static_cast<__int128>(number(h)) * 3600000 + static_cast<__int128>(number(m)) * 60000;
  if (colon == std::string_view::npos) return out;
  std::string_view sec = rest.substr(colon + 1);
  std::size_t dot = sec.find('.');
  std::string_view s = sec.substr(0, dot);
  if (s.size() != 2 || !digits(s) || number(s) >= 60) return std::nullopt;
  out += static_cast<__int128>(number(s)) * 1000;
  if (dot != std::string_view::npos) {
    std::string_view f = sec.substr(dot + 1);
    if (f.empty() || f.size() > 3 || !digits(f)) return std::nullopt;
    std::uint64_t v = number(f);
    for (std::size_t i = f.size(); i < 3; ++i) v *= 10;
    out += v;
  }
  return out;
}

float linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

struct Rgbf {
  float r, g, b;
};
Rgbf lift(Rgbf c) {
  float m = std::max({c.r, c.g, c.b});
  if (m == 0) return {84 / 255.0f, 84 / 255.0f, 84 / 255.0f};
  float k = std::min(m + 0.33f, 1.0f) / m;
  return {c.r * k, c.g * k, c.b * k};
}
std::uint32_t byte_of(float v) {
  float s = v * 255.99998f;
  long t = static_cast<long>(s);
  return static_cast<std::uint32_t>(std::clamp(t, 0L, 255L));
}

}  // namespace

std::optional<__int128> control_value_millis(std::uint8_t kind, std::string_view text) {
  switch (kind) {
    case 6:
      return date_millis(text);
    case 7:
      return time_millis(text);
    case 8: {
      std::size_t cut = text.find_first_of(" T");
      if (cut == std::string_view::npos) return std::nullopt;
      auto d = date_millis(text.substr(0, cut));
      auto t = time_millis(text.substr(cut + 1));
      if (!d || !t) return std::nullopt;
      return *d + *t;
    }
    default:
      return std::nullopt;
  }
}

std::pair<float, float> control_intrinsic_size(std::uint8_t k) {
  switch (k) {
    case 1:
      return {38, 22};
    case 3:
    case 176:
      return {347, 25};
    case 4:
      return {46, 36};
    case 5:
      return {129, 16};
    case 6:
    case 42:
    case 44:
    case 66:
      return {164, 36};
    case 7:
      return {132, 36};
    case 8:
    case 57:
      return {247, 36};
    case 9:
      return {64, 34};
    case 10:
      return {20, 20};
    case 11:
    case 155:
    case 156:
    case 189:
    case 242:
    case 252:
      return {160, 16};
    default:
      return {13, 13};
  }
}

std::uint32_t shade_rgba8(std::uint32_t rgba, bool darken) {
  Rgbf c{((rgba >> 24) & 0xFF) / 255.0f, ((rgba >> 16) & 0xFF) / 255.0f, ((rgba >> 8) & 0xFF) / 255.0f};
  std::uint32_t alpha = rgba & 0xFF;
  float L = 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b);
  float m = std::max({c.r, c.g, c.b});
  Rgbf out;
  if (L <= 0.014443844f) {
    Rgbf first = lift(c);
    out = darken ? first : lift(first);
  } else if (darken) {
    float k = std::max((m - 0.33f) / m, 0.0f);
    out = {c.r * k, c.g * k, c.b * k};
  } else {
    out = L > 0.83077f ? c : lift(c);
  }
  return (byte_of(out.r) << 24) | (byte_of(out.g) << 16) | (byte_of(out.b) << 8) | alpha;
}

namespace {

// A plain or wide colour as the colour library's, missing components as zero.
std::optional<color::AbsoluteColor> convertible_of(const style::ColorRecord& r) {
  if (r.kind != style::ColorRecord::Plain && r.kind != style::ColorRecord::Wide) return std::nullopt;
  color::AbsoluteColor a = style::absolute_of(r);
  if (a.missing[0]) a.c0 = 0;
  if (a.missing[1]) a.c1 = 0;
  if (a.missing[2]) a.c2 = 0;
  if (a.missing[3]) a.alpha = 0;
  return a;
}

struct Linear {
  double r, g, b;
};

Linear lift_linear(const Linear& c) {
  double m = std::max({0.0, c.r, c.g, c.b});  // std::max keeps the first of a NaN pair
  if (m == 0) return {0.33, 0.33, 0.33};
  double k = std::min(m + 0.33, std::max(m, 1.0)) / m;
  return {c.r * k, c.g * k, c.b * k};
}

bool starts_light_dark(std::string_view text) {
  constexpr std::string_view kHead = "light-dark(";
  if (text.size() < kHead.size()) return false;
  for (std::size_t i = 0; i < kHead.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHead[i]) return false;
  }
  return true;
}

// The shaded wide colour, or none when its text does not read back or the
// table is full.
std::optional<style::Color> shade_wide_entry(const style::WideColorEntry& entry, bool darken) {
  std::string text;
  if (starts_light_dark(entry.text)) {
    auto light = shade_wide_color(entry.light, darken), dark = shade_wide_color(entry.dark, darken);
    if (!light || !dark) return std::nullopt;
    text = "light-dark(" + *light + ", " + *dark + ")";
  } else {
    auto one = shade_wide_color(entry.light, darken);
    if (!one) return std::nullopt;
    text = *one;
  }
  auto parsed = style::parse_wide_color_text(text);
  if (!parsed) return std::nullopt;
  return style::intern_wide_color(std::move(*parsed));
}

}  // namespace

std::optional<std::string> shade_wide_color(const style::ColorRecord& source, bool darken) {
  auto absolute = convertible_of(source);
  if (!absolute) return std::nullopt;
  color::Rgb rgb = color::convert_color(*absolute);
  Linear c{rgb.r, rgb.g, rgb.b};
  double L = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
  double m = 0;
  for (double v : {c.r, c.g, c.b})
    if (!std::isnan(v) && v > m) m = v;
  Linear out;
  if (L <= 0.014443844) {
    Linear first = lift_linear(c);
    out = darken ? first : lift_linear(first);
  } else if (darken) {
    double k = std::max((m - 0.33) / m, 0.0);
    out = {c.r * k, c.g * k, c.b * k};
  } else {
    out = L > 0.83077 ? c : lift_linear(c);
  }
  color::AbsoluteColor shaded;
  shaded.space = color::ColorSpace::SrgbLinear;
  shaded.c0 = out.r;
  shaded.c1 = out.g;
  shaded.c2 = out.b;
  shaded.alpha = absolute->alpha;
  return color::serialize_color(shaded);
}

std::array<style::Color, 4> inset_border_colors(const style::ComputedStyle& s, const style::Color& current,
                                                ColorResolver resolve) {
  constexpr style::PropertyId colours[4] = {prop::border_color_top, prop::border_color_right,
                                            prop::border_color_bottom, prop::border_color_left};
  constexpr style::PropertyId styles[4] = {prop::border_style_top, prop::border_style_right,
                                           prop::border_style_bottom, prop::border_style_left};
  std::array<style::Color, 4> out;
  for (int i = 0; i < 4; ++i) {
    style::Color& side = out[static_cast<std::size_t>(i)];
    const style::Field& cf = style::read_field(s, colours[i]);
    style::Color c;
    if (const auto* oc = std::get_if<style::OptionalColor>(&cf)) c = oc->color;
    const style::Field& sf = style::read_field(s, styles[i]);
    std::uint8_t border = std::holds_alternative<style::Keyword>(sf) ? std::get<style::Keyword>(sf).value : 0;
    if (border != 3) {  // not inset
      side = c.is_none() ? current : c;
      continue;
    }
    bool darken = i == 0 || i == 3;
    style::Color base = c.is_none() ? style::Color::from_rgba(0xEEEEEEFF) : c;
    side = base;
    if (base.kind == style::ColorKind::Profiled) continue;
    if (base.kind == style::ColorKind::Wide) {
      if (auto entry = style::wide_color_entry(base.index)) {
        if (auto shaded = shade_wide_entry(*entry, darken)) side = *shaded;
        continue;
      }
    }
    ResolvedRgba8 r;
    if (base.kind == style::ColorKind::Rgba)
      r = {0, base.rgba, base.rgba};
    else if (base.kind == style::ColorKind::LightDark)
      r = {1, base.rgba, base.dark};
    else if (resolve)
      r = resolve(base);
    if (r.kind == 0)
      side = style::Color::from_rgba(shade_rgba8(r.first, darken));
    else if (r.kind == 1)
      side = style::Color::light_dark(shade_rgba8(r.first, darken), shade_rgba8(r.second, darken));
  }
  return out;
}

}  // namespace kernel::chrome
