#include "motion/animation_text.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/ascii.h"
#include "motion/timing_text.h"
#include "num/float_text.h"

namespace motion {
namespace {

std::unexpected<MotionParseError> message(std::string text) {
  return std::unexpected(MotionParseError{MotionParseError::Kind::Message, std::move(text), ""});
}
MotionParseError message_error(std::string text) {
  return MotionParseError{MotionParseError::Kind::Message, std::move(text), ""};
}
MotionParseError not_a_time(std::string_view token) {
  return MotionParseError{MotionParseError::Kind::NotATime, std::string(token), ""};
}
MotionParseError invalid(MotionValueError e, std::string what = "", std::uint8_t detail = 0) {
  return MotionParseError{MotionParseError::Kind::Invalid, "", std::move(what), e, detail};
}

bool ieq(std::string_view a, std::string_view b) { return base::ascii_iequals(a, b); }

std::optional<double> iteration_count(std::string_view t) {
  if (ieq(t, "infinite")) return std::numeric_limits<double>::infinity();
  auto v = read_number(t);
  if (!v || *v < 0) return std::nullopt;
  return *v;
}
std::optional<AnimationDirection> direction(std::string_view t) {
  if (ieq(t, "normal")) return AnimationDirection::Normal;
  if (ieq(t, "reverse")) return AnimationDirection::Reverse;
  if (ieq(t, "alternate")) return AnimationDirection::Alternate;
  if (ieq(t, "alternate-reverse")) return AnimationDirection::AlternateReverse;
  return std::nullopt;
}
std::optional<FillMode> fill_mode(std::string_view t) {
  if (ieq(t, "none")) return FillMode::None;
  if (ieq(t, "forwards")) return FillMode::Forwards;
  if (ieq(t, "backwards")) return FillMode::Backwards;
  if (ieq(t, "both")) return FillMode::Both;
  return std::nullopt;
}
bool play_state(std::string_view t) { return ieq(t, "running") || ieq(t, "paused"); }

bool quoted(std::string_view t) {
  if (t.size() < 2 || (t.front() != '"' && t.front() != '\'') || t.back() != t.front()) return false;
  const char q = t.front();
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    const char c = t[i];
    if (c == '\n' || c == '\f' || c == '\r') return false;
    if (c == '\\') {
      if (i + 2 >= t.size()) return false;  // it would escape the closing quote
      ++i;
      continue;
    }
    if (c == q) return false;
  }
  return true;
}

bool is_name(std::string_view t) { return quoted(t) || is_keyframes_ident(t); }

constexpr const char* kNotAName =
    "`{}` is not a keyframes name: a name is an identifier other than `initial`, `inherit`, `unset`, `revert`, "
    "`revert-layer` and `default`, or a quoted string";

}  // namespace

bool is_keyframes_ident(std::string_view t) {
  if (t.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!(letter(t[0]) || t[0] == '_' || (t[0] == '-' && t.size() > 1 && !digit(t[1])))) return false;
  for (char c : t)
    if (!(letter(c) || digit(c) || c == '-' || c == '_')) return false;
  for (const char* reserved : {"initial", "inherit", "unset", "revert", "revert-layer", "default"})
    if (ieq(t, reserved)) return false;
  return true;
}

std::string keyframes_name_from_text(std::string_view t) {
  if (ieq(t, "none")) return "none";
  if (quoted(t)) return std::string(t.substr(1, t.size() - 2));
  return std::string(t);
}

bool looks_like_time(std::string_view t) {
  if (!(t.size() >= 1 && (t.back() == 's' || t.back() == 'S'))) return false;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (i < t.size() && t[i] == '.') ++i;
  return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

std::optional<double> read_time(std::string_view t) {
  if (t.size() >= 2 && ieq(t.substr(t.size() - 2), "ms")) {
    auto v = read_number(t.substr(0, t.size() - 2));
    if (!v) return std::nullopt;
    return *v * 0.001;
  }
  if (!t.empty() && (t.back() == 's' || t.back() == 'S')) return read_number(t.substr(0, t.size() - 1));
  return std::nullopt;
}

std::expected<Easing, MotionParseError> read_easing_longhand(std::string_view text) {
  auto r = parse_easing(text);
  if (!r) {
    if (r.error().kind == MotionParseError::Kind::NotAnEasing)
      return message(fmt::format(
          "`{}` is not an easing: linear, ease, ease-in, ease-out, ease-in-out, step-start, step-end, cubic-bezier(), "
          "steps() or linear()",
          text));
    return std::unexpected(r.error());
  }
  if (std::holds_alternative<Spring>(*r))
    return std::unexpected(MotionParseError{MotionParseError::Kind::SpringNotAllowed, std::string(text), ""});
  return std::get<Easing>(*r);
}

std::optional<MotionParseError> check_animation_record(const AnimationSpec& r) {
  if (!std::isfinite(r.duration)) return invalid(MotionValueError::NonFinite, "duration");
  if (!std::isfinite(r.delay)) return invalid(MotionValueError::NonFinite, "delay");
  if (std::isnan(r.iteration_count)) return invalid(MotionValueError::NonFinite, "iteration count");
  if (r.duration < 0) return invalid(MotionValueError::NegativeDuration);
  if (r.iteration_count < 0) return invalid(MotionValueError::NegativeCount);
  if (auto e = check_easing(r.easing)) return invalid(MotionValueError::Easing, "", static_cast<std::uint8_t>(*e));
  return std::nullopt;
}

std::optional<MotionParseError> apply_animation_longhand(AnimationSpec& r, std::string_view longhand,
                                                         std::string_view raw) {
  const std::string_view v = trim(raw);
  if (longhand == "animation-name") {
    if (!is_name(v)) return message_error(fmt::format(kNotAName, v));
    r.name = keyframes_name_from_text(v);
  } else if (longhand == "animation-duration" || longhand == "animation-delay") {
    auto t = read_time(v);
    if (!t) return not_a_time(v);
    (longhand == "animation-duration" ? r.duration : r.delay) = *t;
  } else if (longhand == "animation-timing-function") {
    auto e = read_easing_longhand(v);
    if (!e) return e.error();
    r.easing = std::move(*e);
  } else if (longhand == "animation-iteration-count") {
    auto n = iteration_count(v);
    if (!n) return message_error(fmt::format("`{}` is not an iteration count: a number 0 or more, or `infinite`", v));
    r.iteration_count = *n;
  } else if (longhand == "animation-direction") {
    auto d = direction(v);
    if (!d) return message_error(fmt::format("`{}` is not a direction: normal, reverse, alternate or alternate-reverse", v));
    r.direction = *d;
  } else if (longhand == "animation-fill-mode") {
    auto f = fill_mode(v);
    if (!f) return message_error(fmt::format("`{}` is not a fill mode: none, forwards, backwards or both", v));
    r.fill_mode = *f;
  } else if (longhand == "animation-play-state") {
    if (!play_state(v)) return message_error(fmt::format("`{}` is not a play state: running or paused", v));
    r.paused = ieq(v, "paused");
  } else {
    return message_error(fmt::format("`{}` is not an animation longhand", longhand));
  }
  return check_animation_record(r);
}

std::expected<AnimationList, MotionParseError> parse_animation_list(std::string_view text) {
  if (!text.empty() && text.front() == kComposedSeparator) {
    std::vector<std::string_view> fields;
    std::string_view rest = text.substr(1);
    for (;;) {
      const auto at = rest.find(kComposedSeparator);
      fields.push_back(rest.substr(0, at));
      if (at == std::string_view::npos) break;
      rest = rest.substr(at + 1);
    }
    if (fields.size() != 8) return message("malformed composed animation longhands");
    static constexpr const char* kLonghands[8] = {
        "animation-name",            "animation-duration",  "animation-timing-function", "animation-delay",
        "animation-iteration-count", "animation-direction", "animation-fill-mode",       "animation-play-state"};
    AnimationSpec r;
    for (std::size_t i = 0; i < 8; ++i)
      if (auto e = apply_animation_longhand(r, kLonghands[i], fields[i])) return std::unexpected(*e);
    if (r.name == "none") return AnimationList{};
    return AnimationList{std::move(r)};
  }
  const std::string_view all = trim(text);
  if (all.empty() || ieq(all, "none")) return AnimationList{};
  AnimationList out;
  for (auto piece : split_top_level(all, ',')) {
    const std::string_view entry = trim(piece);
    std::vector<std::string_view> tokens;
    for (auto t : split_top_level(entry, ' '))
      if (!t.empty()) tokens.push_back(t);
    if (tokens.empty()) return message(fmt::format("`{}` has an empty entry: each comma separates two animations", all));
    if (tokens.size() > 8)
      return message(fmt::format(
          "`{}` has more than eight parts: an animation is a name, a duration, an easing, a delay, an iteration "
          "count, a direction, a fill mode and a play state",
          entry));
    AnimationSpec r;
    int times = 0;
    bool easing_seen = false, count_seen = false, direction_seen = false, fill_seen = false, play_seen = false;
    std::optional<std::string_view> name;
    for (auto tok : tokens) {
      if (auto t = read_time(tok)) {
        if (times == 2) return message(fmt::format("`{}` has a third time: an animation takes a duration, then a delay", entry));
        (times == 0 ? r.duration : r.delay) = *t;
        ++times;
        continue;
      }
      if (looks_like_time(tok)) return std::unexpected(not_a_time(tok));
      if (!easing_seen && is_easing_token(tok)) {
        auto e = read_easing_longhand(tok);
        if (!e) return std::unexpected(e.error());
        r.easing = std::move(*e);
        easing_seen = true;
        continue;
      }
      if (!count_seen) {
        if (auto n = iteration_count(tok)) {
          r.iteration_count = *n;
          count_seen = true;
          continue;
        }
      }
      if (!direction_seen) {
        if (auto d = direction(tok)) {
          r.direction = *d;
          direction_seen = true;
          continue;
        }
      }
      if (!fill_seen) {
        if (auto f = fill_mode(tok)) {
          r.fill_mode = *f;
          fill_seen = true;
          continue;
        }
      }
      if (!play_seen && play_state(tok)) {
        r.paused = ieq(tok, "paused");
        play_seen = true;
        continue;
      }
      if (!name && is_name(tok)) {
        name = tok;
        r.name = keyframes_name_from_text(tok);
        continue;
      }
      // A part given again, or no part at all.
      const char* what = nullptr;
      if (is_easing_token(tok)) what = "an easing";
      else if (iteration_count(tok)) what = "an iteration count";
      else if (direction(tok)) what = "a direction";
      else if (fill_mode(tok)) what = "a fill mode";
      else if (play_state(tok)) what = "a play state";
      if (what) return message(fmt::format("`{}` gives {} twice, `{}` the second time: an animation takes one", entry, what, tok));
      if (is_name(tok))
        return message(fmt::format("`{}` has a second name, `{}`, beside `{}`: an animation has one", entry, tok, *name));
      return message(fmt::format(
          "`{}` in `{}` is no part of an animation: a time, an easing, an iteration count, a direction, a fill mode, "
          "a play state or a name, which is an identifier other than `initial`, `inherit`, `unset`, `revert`, "
          "`revert-layer` and `default`, or a quoted string",
          tok, entry));
    }
    if (auto e = check_animation_record(r)) return std::unexpected(*e);
    if (name && r.name != "none") out.push_back(std::move(r));
  }
  if (out.size() > kMaxAnimations) return std::unexpected(invalid(MotionValueError::TooMany));
  return out;
}

}  // namespace motion

namespace motion {
namespace {

void number(std::string& out, double v) {
  if (v == 0) {
    out += '0';
    return;
  }
  num::fmt_f64_shortest(out, v);
}

void easing_text(std::string& out, const Easing& e) {
  switch (e.kind) {
    case EasingKind::Linear: out += "linear"; return;
    case EasingKind::Ease: out += "ease"; return;
    case EasingKind::EaseIn: out += "ease-in"; return;
    case EasingKind::EaseOut: out += "ease-out"; return;
    case EasingKind::EaseInOut: out += "ease-in-out"; return;
    case EasingKind::CubicBezier:
      out += "cubic-bezier(";
      number(out, e.x1);
      out += ", ";
      number(out, e.y1);
      out += ", ";
      number(out, e.x2);
      out += ", ";
      number(out, e.y2);
      out += ')';
      return;
    case EasingKind::Steps: {
      static constexpr const char* kPositions[] = {"jump-start", "jump-end", "jump-none", "jump-both"};
      out += fmt::format("steps({}, {})", e.steps, kPositions[static_cast<int>(e.position)]);
      return;
    }
    case EasingKind::LinearStops:
      out += "linear(";
      for (std::size_t i = 0; i < e.stops.size(); ++i) {
        if (i) out += ", ";
        number(out, e.stops[i].output);
        out += ' ';
        number(out, e.stops[i].input * 100);
        out += '%';
      }
      out += ')';
      return;
  }
}

}  // namespace

std::string animation_list_text(const AnimationList& list) {
  if (list.empty()) return "none";
  static constexpr const char* kDirections[] = {"normal", "reverse", "alternate", "alternate-reverse"};
  static constexpr const char* kFills[] = {"none", "forwards", "backwards", "both"};
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const AnimationSpec& a = list[i];
    if (i) out += ", ";
    number(out, a.duration);
    out += "s ";
    easing_text(out, a.easing);
    out += ' ';
    number(out, a.delay);
    out += "s ";
    if (std::isinf(a.iteration_count) && a.iteration_count > 0) out += "infinite";
    else number(out, a.iteration_count);
    out += ' ';
    out += kDirections[static_cast<int>(a.direction)];
    out += ' ';
    out += kFills[static_cast<int>(a.fill_mode)];
    out += a.paused ? " paused " : " running ";
    if (is_keyframes_ident(a.name)) {
      out += a.name;
    } else {
      out += '"';
      for (char c : a.name) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out += c;
      }
      out += '"';
    }
  }
  return out;
}

}  // namespace motion
