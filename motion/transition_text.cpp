#include "motion/transition_text.h"

#include <cmath>

#include <fmt/format.h>

#include "base/ascii.h"
#include "motion/animation_text.h"

namespace motion {
namespace {

std::unexpected<MotionParseError> message(std::string text) {
  return std::unexpected(MotionParseError{MotionParseError::Kind::Message, std::move(text), ""});
}

MotionParseError invalid_transition(const TransitionValueError& e) {
  MotionParseError out{MotionParseError::Kind::InvalidTransition, "", e.what};
  out.detail = static_cast<std::uint8_t>(e.kind);
  return out;
}

}  // namespace

std::optional<std::uint8_t> transition_property_code(std::string_view name) {
  if (name == "all") return kAllProperties;
  if (name == "border-color") return kBorderColors;
  for (const auto& row : kPropertyTable)
    if (row.transition && row.text == name) return row.code;
  return std::nullopt;
}

std::optional<TransitionValueError> check_transition_timing(const Timing& timing, double duration, double delay) {
  using K = TransitionValueError::Kind;
  if (!std::isfinite(duration)) return TransitionValueError{K::NonFinite, "duration", {}, {}};
  if (!std::isfinite(delay)) return TransitionValueError{K::NonFinite, "delay", {}, {}};
  if (duration < 0) return TransitionValueError{K::NegativeDuration, "", {}, {}};
  if (const auto* spring = std::get_if<Spring>(&timing)) {
    if (duration != 0) return TransitionValueError{K::SpringDeclaresDuration, "", {}, {}};
    if (delay < 0) return TransitionValueError{K::SpringNegativeDelay, "", {}, {}};
    if (auto e = check_spring(*spring)) return TransitionValueError{K::Spring, "", {}, *e};
    return std::nullopt;
  }
  if (auto e = check_easing(std::get<Easing>(timing))) return TransitionValueError{K::Easing, "", *e, {}};
  return std::nullopt;
}

std::optional<TransitionValueError> check_transition_list(const TransitionList& list) {
  if (list.size() > kMaxTransitions) return TransitionValueError{TransitionValueError::Kind::TooMany, "", {}, {}};
  for (const auto& t : list)
    if (auto e = check_transition_timing(t.timing, t.duration, t.delay)) return e;
  return std::nullopt;
}

std::expected<TransitionList, MotionParseError> parse_transition_list(std::string_view text) {
  const std::string_view all = trim(text);
  if (all.empty() || base::ascii_iequals(all, "none")) return TransitionList{};
  TransitionList out;
  for (auto piece : split_top_level(all, ',')) {
    const std::string_view entry = trim(piece);
    std::vector<std::string_view> tokens;
    for (auto t : split_top_level(entry, ' '))
      if (!t.empty()) tokens.push_back(t);
    if (tokens.empty()) return message(fmt::format("`{}` has an empty entry: each comma separates two transitions", all));
    if (tokens.size() > 4)
      return message(fmt::format("`{}` has more than four parts: a transition is a property, a duration, an easing and a delay", entry));
    TransitionSpec spec;
    int times = 0;
    bool named = false, eased = false;
    for (auto tok : tokens) {
      if (auto t = read_time(tok)) {
        if (times == 2) return message(fmt::format("`{}` has a third time: a transition takes a duration, then a delay", entry));
        (times == 0 ? spec.duration : spec.delay) = *t;
        ++times;
        continue;
      }
      if (looks_like_time(tok) || is_decimal_number(tok))
        return std::unexpected(MotionParseError{MotionParseError::Kind::NotATime, std::string(tok), ""});
      if (auto code = transition_property_code(base::ascii_lower(tok))) {
        if (named) return message(fmt::format("`{}` names two properties: a transition names one (`all` for every one)", entry));
        spec.property = *code;
        named = true;
        continue;
      }
      auto timing = parse_easing(tok);
      if (!timing) {
        if (timing.error().kind == MotionParseError::Kind::NotAnEasing && !named)
          return std::unexpected(MotionParseError{MotionParseError::Kind::UnknownProperty, std::string(tok), ""});
        return std::unexpected(timing.error());
      }
      if (eased) return message(fmt::format("`{}` has two easings: a transition takes one", entry));
      spec.timing = std::move(*timing);
      eased = true;
    }
    if (auto e = check_transition_timing(spec.timing, spec.duration, spec.delay))
      return std::unexpected(invalid_transition(*e));
    out.push_back(std::move(spec));
  }
  if (out.size() > kMaxTransitions)
    return std::unexpected(invalid_transition(TransitionValueError{TransitionValueError::Kind::TooMany, "", {}, {}}));
  return out;
}

}  // namespace motion
