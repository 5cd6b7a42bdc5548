#include "kernel/style/numbers.h"

#include <cmath>
#include <limits>

#include "kernel/style/features.h"
#include "kernel/style/numtext.h"
#include "kernel/style/readers.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
std::optional<float> finite_f32(double v) {
  auto f = static_cast<float>(v);
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

const double* input_number(const StyleInput& in) {
  auto* n = std::get_if<StyleInput::Number>(&in.v);
  return n ? &n->value : nullptr;
}

}  // namespace

std::optional<double> parse_style_number(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  std::size_t e = body.find_first_of("eE");
  std::string_view mantissa = body.substr(0, e);
  std::size_t dot = mantissa.find('.');
  auto all_digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (!is_digit(c)) return false;
    return true;
  };
  if (dot == std::string_view::npos) {
    if (!all_digits(mantissa)) return std::nullopt;
  } else {
    std::string_view before = mantissa.substr(0, dot), after = mantissa.substr(dot + 1);
    if (!(before.empty() || all_digits(before)) || !all_digits(after)) return std::nullopt;
  }
  if (e != std::string_view::npos) {
    std::string_view exp = body.substr(e + 1);
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
    if (!all_digits(exp)) return std::nullopt;
  }
  auto v = decimal_value(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<float> parse_px_number(std::string_view text) {
  bool suffix = text.size() >= 2 && ieq(text.substr(text.size() - 2), "px");
  if (suffix) text.remove_suffix(2);
  auto v = parse_style_number(text);
  if (!v) return std::nullopt;
  if (std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  if (!suffix) {
    std::string_view mantissa = text.substr(0, text.find_first_of("eE"));
    for (char c : mantissa)
      if (c >= '1' && c <= '9') return std::nullopt;
  }
  return static_cast<float>(*v);
}

std::expected<float, StyleError> read_number_property(const StyleInput& input, PropertyId p) {
  auto refuse = [p](std::string_view msg) {
    return std::unexpected(StyleError::wrong_kind(p, msg));
  };
  const double* n = input_number(input);
  const std::string* text = input.as_text();
  switch (p) {
    case prop::letter_spacing: {
      if (text && ieq(trim_blanks(*text), "normal")) return 0.0f;
      if (n)
        if (auto f = finite_f32(*n)) return *f;
      return refuse("number, length, or normal");
    }
    case prop::shape_margin: {
      constexpr std::string_view msg =
          "nonnegative finite length in points/px (percentage shape-margin is not implemented in "
          "loram2 v1)";
      std::optional<double> v;
      if (n)
        v = *n;
      else if (text && text->ends_with("px"))
        v = parse_style_number(std::string_view(*text).substr(0, text->size() - 2));
      if (v && !std::signbit(*v))
        if (auto f = finite_f32(*v)) return *f;
      return refuse(msg);
    }
    case prop::perspective: {
      constexpr std::string_view msg = "`none` or a nonnegative length";
      if (text) {
        std::string_view t = trim_blanks(*text);
        if (ieq(t, "none")) return 0.0f;
        if (auto v = parse_px_number(t); v && *v >= 0) return *v;
        return refuse(msg);
      }
      if (n) {
        if (auto f = finite_f32(*n); f && *f >= 0) return *f;
        return refuse(msg);
      }
      return refuse("number");
    }
    case prop::symbol_value: {
      constexpr std::string_view msg = "`none` or a number from 0 to 1";
      if (text && ieq(trim_blanks(*text), "none")) return -1.0f;
      if (n && (*n == -1 || (*n >= 0 && *n <= 1))) return static_cast<float>(*n);
      return refuse(msg);
    }
    case prop::font_stretch: {
      constexpr std::string_view msg = "a nonnegative percentage or a keyword such as `condensed`";
      if (auto* pc = std::get_if<StyleInput::Percent>(&input.v)) {
        if (auto f = finite_f32(pc->value); f && !std::signbit(*f)) return *f;
        return refuse(msg);
      }
      if (text) {
        std::string_view t = trim_blanks(*text);
        static constexpr std::pair<std::string_view, float> kWords[] = {
            {"ultra-condensed", 50}, {"extra-condensed", 62.5f},
            {"condensed", 75},       {"semi-condensed", 87.5f},
            {"normal", 100},         {"semi-expanded", 112.5f},
            {"expanded", 125},       {"extra-expanded", 150},
            {"ultra-expanded", 200}};
        for (const auto& [w, v] : kWords)
          if (ieq(t, w)) return v;
        if (t.ends_with('%'))
          if (auto v = parse_style_number(t.substr(0, t.size() - 1)))
            if (auto f = finite_f32(*v); f && !std::signbit(*f)) return *f;
      }
      return refuse(msg);
    }
    case prop::min_zoom:
    case prop::max_zoom: {
      constexpr std::string_view msg = "a number or a percentage above 0";
      if (n && *n > 0)
        if (auto f = finite_f32(*n)) return *f;
      if (auto* pc = std::get_if<StyleInput::Percent>(&input.v); pc && pc->value > 0)
        if (auto f = finite_f32(pc->value / 100)) return *f;
      return refuse(msg);
    }
    case prop::rotate:
      if (text) {
        // An angle with an optional axis, read by the motion engine's reader.
        constexpr std::string_view msg =
            "an angle, and optionally an axis: `x`, `y`, `z` or three numbers";
        const RotationAxisReader* reader = rotation_axis_reader();
        if (!reader) return refuse(msg);
        auto reading = (*reader)(*text);
        if (!reading || !std::isfinite(reading->angle)) return refuse(msg);
        double x = reading->x, y = reading->y, z = reading->z;
        if (x == 0 && y == 0 && z == 0) z = 1;
        bool finite = std::isfinite(static_cast<float>(x)) &&
                      std::isfinite(static_cast<float>(y)) && std::isfinite(static_cast<float>(z));
        if (!finite) return refuse(msg);
        return reading->angle;
      }
      break;
    case prop::text_stroke_width:
      if (n)
        if (auto f = finite_f32(*n); f && !(*n < 0)) return *f;
      if (text) {
        auto stroke = parse_text_stroke(*text);
        if (!stroke)
          return std::unexpected(
              StyleError::with_reason(StyleErrorKind::BadTextStroke, p, stroke.error()));
        return stroke->width;
      }
      return refuse("a nonnegative width in px");
    default:
      break;
  }
  // The never-negative number rows.
  bool nonneg = property_has(p, kFlag_nonneg);
  if (n) {
    if (auto f = finite_f32(*n); f && !(nonneg && *n < 0)) return *f;
  }
  return refuse(nonneg ? "nonnegative number" : "number");
}

}  // namespace kernel::style
