#include "kernel/style/translate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kernel/style/calc_parse.h"
#include "kernel/style/numbers.h"
#include "kernel/style/text_util.h"

namespace kernel::style {

namespace {

constexpr double kMaxF32 = std::numeric_limits<float>::max();

bool finite_f32(double v) {
  return std::isfinite(static_cast<float>(v));
}

std::optional<TranslateLength> fast_px(std::string_view t) {
  if (t.size() < 3 || !t.ends_with("px")) return std::nullopt;
  std::string_view s = t.substr(0, t.size() - 2);
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  std::size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || whole.size() > 9 || !digits(whole)) return std::nullopt;
  if (dot != std::string_view::npos && (frac.empty() || frac.size() > 3 || !digits(frac)))
    return std::nullopt;
  std::uint64_t n = 0;
  for (char c : whole)
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  for (char c : frac)
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  double div = frac.size() == 0 ? 1 : frac.size() == 1 ? 10 : frac.size() == 2 ? 100 : 1000;
  double v = static_cast<double>(n) / div;
  TranslateLength out;
  out.amount = static_cast<float>(negative ? -v : v);
  return out;
}

std::optional<TranslateLength> viewport(double amount, std::uint8_t unit, float percent) {
  TranslateLength out;
  out.percent = percent;
  if (amount == 0) return out;
  out.kind = TranslateLength::Viewport;
  out.unit = unit;
  out.amount = static_cast<float>(amount);
  return out;
}

// A strict calc() text as a compact length, or nothing.
std::optional<StyleLength> calc_length(std::string_view text) {
  if (text.find('(') == std::string_view::npos) return std::nullopt;
  CalcParsed parsed = parse_calc_length(text, true);
  if (!parsed.ok) return std::nullopt;
  CalcNode tree = simplify_calc(std::move(parsed.node));
  canonicalize_nan(tree);
  return make_style_length(std::move(tree));
}

}  // namespace

std::optional<PxRemPercent> sum_px_rem_percent(const CalcNode& node) {
  PxRemPercent out;
  double percent = 0;
  auto take = [&](const CalcNode& leaf) {
    if (!leaf.is_leaf() || !std::isfinite(leaf.value)) return false;
    if (leaf.unit == CalcUnit::Px)
      out.px += leaf.value;
    else if (leaf.unit == CalcUnit::Rem)
      out.rem += leaf.value;
    else if (leaf.unit == CalcUnit::Percent)
      percent += leaf.value;
    else
      return false;
    return true;
  };
  if (node.kind == CalcNodeKind::Sum) {
    for (const auto& t : node.children)
      if (!take(t)) return std::nullopt;
  } else if (!take(node)) {
    return std::nullopt;
  }
  if (!std::isfinite(out.px) || !std::isfinite(out.rem) || !finite_f32(percent))
    return std::nullopt;
  out.percent = static_cast<float>(percent);
  return out;
}

std::optional<TranslateLength> px_rem_length(double px, double rem) {
  if (!std::isfinite(px) || !std::isfinite(rem)) return std::nullopt;
  TranslateLength out;
  if (rem != 0) {
    if (!finite_f32(px + 16 * rem)) return std::nullopt;
    out.kind = TranslateLength::PxRem;
    out.px = px;
    out.rem = rem;
    return out;
  }
  if (!finite_f32(px)) return std::nullopt;
  out.amount = static_cast<float>(px);
  return out;
}

std::optional<ViewportTerm> single_viewport_term(const CalcNode& node) {
  ViewportTerm out;
  double percent = 0;
  bool any = false;
  auto take = [&](const CalcNode& leaf) {
    if (!leaf.is_leaf() || !std::isfinite(leaf.value)) return false;
    auto code = static_cast<std::uint8_t>(leaf.unit);
    if (code <= 9) {
      if (any && leaf.unit != out.unit) return false;
      any = true;
      out.unit = leaf.unit;
      out.amount += leaf.value;
      return true;
    }
    if (leaf.unit == CalcUnit::Percent && node.kind == CalcNodeKind::Sum) {
      percent += leaf.value;
      return true;
    }
    return false;
  };
  if (node.kind == CalcNodeKind::Sum) {
    for (const auto& t : node.children)
      if (!take(t)) return std::nullopt;
  } else if (!take(node)) {
    return std::nullopt;
  }
  if (!any || !std::isfinite(out.amount) || !finite_f32(percent)) return std::nullopt;
  out.percent = static_cast<float>(percent);
  return out;
}

std::optional<TranslateLength> parse_translate_length(std::string_view t) {
  if (auto fast = fast_px(t)) return fast;
  if (!t.empty() && t.back() == '%') {
    auto v = parse_style_number(t.substr(0, t.size() - 1));
    if (!v || std::fabs(*v) > kMaxF32) return std::nullopt;
    TranslateLength out;
    out.percent = static_cast<float>(*v);
    return out;
  }
  if (auto px = parse_px_number(t)) {
    TranslateLength out;
    out.amount = *px;
    return out;
  }
  if (t.size() > 3 && ieq(t.substr(t.size() - 3), "rem")) {
    auto v = parse_style_number(t.substr(0, t.size() - 3));
    if (v && std::isfinite(*v)) {
      if (*v == 0) return TranslateLength{};
      if (finite_f32(16 * *v)) {
        TranslateLength out;
        out.kind = TranslateLength::PxRem;
        out.rem = *v;
        return out;
      }
    }
  }
  for (std::uint8_t code = 0; code <= 9; ++code) {
    std::string_view suffix = calc_unit_name(static_cast<CalcUnit>(code));
    if (t.size() <= suffix.size() || !ieq(t.substr(t.size() - suffix.size()), suffix)) continue;
    auto v = parse_style_number(t.substr(0, t.size() - suffix.size()));
    if (!v) continue;
    if (!std::isfinite(*v) || !finite_f32(*v)) break;
    return viewport(*v, code, 0);
  }
  auto l = calc_length(t);
  if (!l) return std::nullopt;
  TranslateLength out;
  switch (l->tag) {
    case LengthTag::Px:
      out.amount = l->value;
      return out;
    case LengthTag::Percent:
      out.percent = l->value;
      return out;
    case LengthTag::PercentPx:
      out.percent = l->value;
      out.amount = l->value2;
      return out;
    case LengthTag::Relative:
      if (l->b0 >= 10 || !std::isfinite(l->value)) return std::nullopt;
      return viewport(l->value, l->b0, 0);
    case LengthTag::Calc: {
      const auto* tree = std::get_if<CalcNode>(&l->calc->value);
      if (!tree) return std::nullopt;
      if (auto sums = sum_px_rem_percent(*tree)) {
        auto r = px_rem_length(sums->px, sums->rem);
        if (!r) return std::nullopt;
        r->percent = sums->percent;
        return r;
      }
      if (auto term = single_viewport_term(*tree)) {
        if (!finite_f32(term->amount)) return std::nullopt;
        return viewport(term->amount, static_cast<std::uint8_t>(term->unit), term->percent);
      }
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

std::expected<TranslateOffset, std::string_view> parse_translate_offset(std::string_view text,
                                                                        bool press) {
  constexpr std::string_view k3d =
      "one or two lengths, each px (unitless zero allowed), rem, a viewport unit (vw, vh, vmin, "
      "vmax, svw, svh, lvw, lvh, dvw, dvh), a percentage of the box, or a calc() of them such as "
      "calc(50% - 12px), calc(1rem - 4px) or calc(50svh - 25%), then an optional z length in px "
      "or rem";
  constexpr std::string_view k2d =
      "one or two lengths (x and optional y), each px (unitless zero allowed), rem, a viewport "
      "unit, a percentage of the box, or a calc() of them";
  std::string_view expectation = press ? k2d : k3d;
  auto parts = split_words_outside_parens(text);
  if (press && parts.size() >= 3)
    return std::unexpected(
        "x and optional y only: a press is a 2D offset; use transitions for 3D motion");
  if (parts.empty() || parts.size() >= 4) return std::unexpected(expectation);
  TranslateOffset out;
  auto x = parse_translate_length(parts[0]);
  if (!x) return std::unexpected(expectation);
  out.x = *x;
  if (parts.size() >= 2) {
    auto y = parse_translate_length(parts[1]);
    if (!y) return std::unexpected(expectation);
    out.y = *y;
  }
  if (parts.size() == 3) {
    std::string_view z = parts[2];
    std::optional<double> rem;
    if (z.size() > 3 && ieq(z.substr(z.size() - 3), "rem"))
      rem = parse_style_number(z.substr(0, z.size() - 3));
    bool rem_ok = rem && std::isfinite(*rem) && (*rem == 0 || finite_f32(16 * *rem));
    if (auto px = parse_px_number(z)) {
      out.z.amount = *px;
    } else if (rem_ok) {
      if (*rem != 0) {
        out.z.kind = TranslateLength::PxRem;
        out.z.rem = *rem;
      }
    } else if (auto l = calc_length(z)) {
      if (l->tag == LengthTag::Px) {
        out.z.amount = l->value;
      } else if (l->tag == LengthTag::Calc && std::holds_alternative<CalcNode>(l->calc->value)) {
        auto sums = sum_px_rem_percent(std::get<CalcNode>(l->calc->value));
        if (!sums || sums->percent != 0) return std::unexpected(kZLengthExpectation);
        auto r = px_rem_length(sums->px, sums->rem);
        if (!r) return std::unexpected(kZLengthExpectation);
        out.z = *r;
      } else {
        return std::unexpected(kZLengthExpectation);
      }
    } else {
      return std::unexpected(kZLengthExpectation);
    }
  }
  return out;
}

float resolve_translate_length(const TranslateLength& c, const LayoutContext& cx) {
  auto finish = [](double v, double limit) {
    if (std::isnan(v)) return 0.0f;
    return static_cast<float>(std::clamp(v, -limit, limit));
  };
  switch (c.kind) {
    case TranslateLength::Plain:
      return c.amount;
    case TranslateLength::PxRem:
      return finish(c.px + c.rem * cx.root_font_size, kMaxF32);
    case TranslateLength::Viewport: {
      double w = cx.viewport_width, h = cx.viewport_height;
      double base;
      switch (c.unit) {
        case 0:
        case 4:
        case 6:
        case 8:
          base = w;
          break;
        case 1:
        case 5:
        case 7:
        case 9:
          base = h;
          break;
        case 2:
          base = std::min(w, h);
          break;
        default:
          base = std::max(w, h);
          break;
      }
      return finish(base * c.amount / 100, 33554432.0);
    }
  }
  return 0;
}

}  // namespace kernel::style
