// Arbitrary text never crashes the motion syntaxes: mutated samples of every
// grammar (fixed seeds, so a failure reproduces) go through each reader.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "motion/animation_text.h"
#include "motion/clip.h"
#include "motion/keyframes_text.h"
#include "motion/length.h"
#include "motion/path.h"
#include "motion/timing_text.h"
#include "motion/transform.h"
#include "motion/transition_text.h"

namespace motion {
namespace {

std::string mutate(std::string s, std::mt19937& rng) {
  static const std::string alphabet = "0123456789.,;:-+e%()[]{}'\"/ \t\nMmLlCcAaZzpxdegrsvwh\\\x1f";
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  const int edits = 1 + static_cast<int>(pick(6));
  for (int e = 0; e < edits; ++e) {
    switch (pick(4)) {
      case 0:
        if (!s.empty()) s[pick(s.size())] = alphabet[pick(alphabet.size())];
        break;
      case 1:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)), alphabet[pick(alphabet.size())]);
        break;
      case 2:
        if (!s.empty()) s.erase(pick(s.size()), 1 + pick(3));
        break;
      default:
        s += s.substr(pick(s.size() + 1));
        break;
    }
    if (s.size() > 4096) s.resize(4096);
  }
  return s;
}

TEST(SyntaxRobustness, MutatedSamplesNeverCrash) {
  const std::vector<std::string> samples = {
      "M0 0 L10 10 C1 2 3 4 5 6 Q1 1 2 2 T 3 3 A5 5 0 1 1 10 0 Z",
      "path(evenodd, 'M0 0 L1 1')",
      "inset(1px 2% round 3px / 4px)",
      "circle(10px at left top)",
      "polygon(evenodd, 0 0, 100% 0, 50% 100%)",
      "translate(1px, 2px) rotate(45deg) scale(2) skew(1deg, 2deg) matrix(1,0,0,1,0,0)",
      "calc(10px + 5% * 2 - min(1vw, 2vw) / clamp(none, 1, 2))",
      "fade 1s ease-in 200ms infinite alternate both paused, spin 2s steps(4, jump-end)",
      "opacity 200ms cubic-bezier(0.1, 0.7, 1, 0.1) 1s, all 1s -loram-spring(100, 10, 1)",
      "from { opacity: 0; transform: rotate(10deg) } 50% { clip-path: circle(10px); font-variation-settings: 'wght' 400 } to { translate: 10px 20% }",
      "linear(0, 0.5 25% 75%, 1)",
  };
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = mutate(samples[static_cast<std::size_t>(round) % samples.size()], rng);
    (void)parse_path_data(text);
    (void)parse_clip_value(text);
    if (auto t = parse_transform_list(text)) {
      if (transform_lists_interpolable(*t, {})) (void)lerp_transform_lists(*t, {}, 0.5);
    }
    (void)parse_length_expression(text, true);
    (void)parse_animation_list(text);
    (void)parse_transition_list(text);
    (void)parse_keyframes(text);
    (void)parse_easing(text);
    (void)parse_rotate_value(text);
    (void)parse_scale_value(text);
  }
  SUCCEED();
}

}  // namespace
}  // namespace motion
