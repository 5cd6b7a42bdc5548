#include "kernel/arena/sizing.h"

#include <cmath>
#include <limits>

namespace kernel::arena {

namespace {

float fmax_(float a, float b) {
  return std::fmax(a, b);  // a NaN operand is ignored
}
float fmin_(float a, float b) {
  return std::fmin(a, b);
}
// max(min(v, hi), lo), each bound only when given: the minimum wins.
float clamp_opt(float v, std::optional<float> lo, std::optional<float> hi) {
  if (hi) v = fmin_(v, *hi);
  if (lo) v = fmax_(v, *lo);
  return v;
}

// The CSS 2.1 constraint table for replaced elements with an intrinsic ratio.
std::pair<float, float> constrain(float w, float h, float min_w, float min_h, float max_w, float max_h) {
  if (w > max_w && h > max_h) {
    if (max_w / w <= max_h / h) return {max_w, fmax_(min_h, max_w * h / w)};
    return {fmax_(min_w, max_h * w / h), max_h};
  }
  if (w < min_w && h < min_h) {
    if (min_w / w <= min_h / h) return {fmin_(max_w, min_h * w / h), min_h};
    return {min_w, fmin_(max_h, min_w * h / w)};
  }
  if (w < min_w && h > max_h) return {min_w, max_h};
  if (w > max_w && h < min_h) return {max_w, min_h};
  if (w > max_w) return {max_w, fmax_(max_w * h / w, min_h)};
  if (w < min_w) return {min_w, fmin_(min_w * h / w, max_h)};
  if (h > max_h) return {fmax_(max_h * w / h, min_w), max_h};
  if (h < min_h) return {fmin_(min_h * w / h, max_w), min_h};
  return {w, h};
}

}  // namespace

float RatioMap::width_for(float h) const {
  return w0 + k * (fmax_(h, hfloor) - h0);
}
float RatioMap::height_for(float w) const {
  return h0 + (fmax_(w, wfloor) - w0) / k;
}

RatioTransfer transfer_aspect_ratio(const RatioMap& r, const OptSize& known, const OptSize& min_in,
                                    const OptSize& max_in, bool height_as_minimum) {
  RatioTransfer out{known, min_in, max_in};
  if (!known.width) {
    if (min_in.height) {
      float w = r.width_for(*min_in.height);
      if (max_in.width) w = fmin_(*max_in.width, w);
      out.min.width = fmax_(min_in.width.value_or(0), w);
    }
    if (max_in.height) {
      float w = r.width_for(*max_in.height);
      if (min_in.width) w = fmax_(w, *min_in.width);
      out.max.width = max_in.width ? fmin_(*max_in.width, w) : w;
    }
  }
  if (!known.height) {
    if (min_in.width) {
      float h = r.height_for(*min_in.width);
      if (max_in.height) h = fmin_(*max_in.height, h);
      out.min.height = fmax_(min_in.height.value_or(0), h);
    }
    if (max_in.width && !height_as_minimum) {
      float h = r.height_for(*max_in.width);
      if (min_in.height) h = fmax_(h, *min_in.height);
      out.max.height = max_in.height ? fmin_(*max_in.height, h) : h;
    }
  }
  if (known.width && known.height) {
    out.size = known;
  } else if (!known.width && !known.height) {
    out.size = {};
  } else if (known.width) {
    float w = clamp_opt(*known.width, out.min.width, out.max.width);
    float h = r.height_for(w);
    if (height_as_minimum) {
      out.size = {known.width, std::nullopt};
      float capped = out.max.height ? fmin_(h, *out.max.height) : h;
      out.min.height = fmax_(out.min.height.value_or(0), capped);
    } else {
      out.size = {known.width, h};
    }
  } else {
    float h = clamp_opt(*known.height, out.min.height, out.max.height);
    out.size = {r.width_for(h), known.height};
  }
  return out;
}

std::pair<float, float> size_with_natural_ratio(const OptSize& min, const OptSize& max,
                                                const RatioMap& r, float nw, float nh) {
  float cw = fmax_(nw - r.w0, 0), ch = fmax_(nh - r.h0, 0);
  if (cw > 0 && ch > 0) {
    float inf = std::numeric_limits<float>::infinity();
    float min_w = min.width ? fmax_(*min.width - r.w0, 0) : 0;
    float min_h = min.height ? fmax_(*min.height - r.h0, 0) : 0;
    float max_w = max.width ? fmax_(fmax_(*max.width - r.w0, 0), min_w) : inf;
    float max_h = max.height ? fmax_(fmax_(*max.height - r.h0, 0), min_h) : inf;
    auto [w, h] = constrain(cw, ch, min_w, min_h, max_w, max_h);
    return {r.w0 + w, r.h0 + h};
  }
  RatioTransfer t = transfer_aspect_ratio(r, {}, min, max, false);
  std::optional<float> tw = t.min.width, th = t.min.height;
  if (tw && max.width) tw = fmin_(*tw, *max.width);
  if (th && max.height) th = fmin_(*th, *max.height);
  float w = tw ? fmax_(nw, *tw) : nw;
  float h = th ? fmax_(nh, *th) : nh;
  return {clamp_opt(w, min.width, max.width), clamp_opt(h, min.height, max.height)};
}

std::optional<AxisPlacement> place_absolute_on_axis(std::optional<float> s, std::optional<float> e,
                                                    std::optional<float> ms_in,
                                                    std::optional<float> me_in, float container,
                                                    float size, bool a, bool b, bool c,
                                                    std::uint8_t overflow, std::uint8_t align) {
  float ms = ms_in.value_or(0), me = me_in.value_or(0);
  if (!s && !e) return std::nullopt;
  if (s && !e) return AxisPlacement{*s + ms, ms, me};
  if (!s && e) return AxisPlacement{(container - *e) - size - me, ms, me};
  float start = *s, end = fmax_(container - *e, *s);
  if (b) {
    start = fmin_(*s, container - *e);
    end = container - *e;
  }
  float f = (end - start) - size - ms - me;
  AxisPlacement out{0, ms, me};
  auto at_start = [&] { return b ? (end - size) - out.margin_end : start + out.margin_start; };
  auto at_end = [&] { return b ? start + out.margin_start : (end - size) - out.margin_end; };
  if (!ms_in || !me_in) {
    if (!ms_in && !me_in) {
      out.margin_start = out.margin_end = f / 2;
      if (a && f < 0) {
        if (b) {
          out.margin_start = f;
          out.margin_end = 0;
        } else {
          out.margin_start = 0;
          out.margin_end = f;
        }
      }
    } else if (!ms_in) {
      out.margin_start = f;
    } else {
      out.margin_end = f;
    }
    out.position = b ? (end - size) - out.margin_end : start + out.margin_start;
  } else if (overflow == 255) {
    out.position = at_start();
  } else {
    bool to_end = false, centre = false;
    switch (align) {
      case 2:
      case 4:
        to_end = true;
        break;
      case 9:
        centre = true;
        break;
      case 5:
        to_end = a && (b != c);
        break;
      case 6:
        to_end = !(a && (b != c));
        break;
      case 7:
        to_end = a && b;
        break;
      case 8:
        to_end = !b && a;
        break;
      default:
        break;
    }
    if (overflow == 2 && f < 0) {
      to_end = false;
      centre = false;
    }
    out.position = centre ? start + ms + f / 2 : to_end ? at_end() : at_start();
  }
  if (overflow == 0) {
    float lower = ms + fmin_(start, 0);
    float upper = fmax_(end, container) - me - size;
    out.position = b ? fmin_(fmax_(out.position, lower), upper) : fmax_(fmin_(out.position, upper), lower);
  }
  return out;
}

std::pair<float, float> relative_offset(const InsetRect& r, bool rtl, std::uint8_t direction) {
  float y = r.top ? *r.top : r.bottom ? -*r.bottom : 0.0f;
  float x;
  if (!rtl) {
    x = r.left ? *r.left : r.right ? -*r.right : 0.0f;
  } else if (direction == 0 || direction == 2) {
    x = r.right ? *r.right : r.left ? -*r.left : 0.0f;
  } else {
    x = r.right ? -*r.right : r.left ? *r.left : 0.0f;
  }
  return {x, y};
}

}  // namespace kernel::arena
