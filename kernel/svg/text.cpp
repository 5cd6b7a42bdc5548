#include "kernel/svg/text.h"

#include "base/utf.h"

namespace kernel::svg {

std::string collapse_svg_text(std::string_view text, bool& space_state) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      if (!space_state) {
        out += ' ';
        space_state = true;
      }
    } else {
      out += c;
      space_state = false;
    }
  }
  return out;
}

int step_text_weight(int w) {
  static constexpr int kSteps[11] = {100, 200, 300, 400, 600, 700, 800, 900, 900, 900, 1000};
  if (w >= 1000) return 1000;
  if (w < 1) w = 1;
  const int i = w / 100, r = w - 100 * i;
  return kSteps[i] + (kSteps[i + 1] - kSteps[i]) * r / 100;
}

std::optional<std::string_view> first_position_item(std::string_view list) {
  auto separator = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ','; };
  std::size_t i = 0;
  while (i < list.size() && separator(list[i])) ++i;
  std::size_t end = i;
  while (end < list.size() && !separator(list[end])) ++end;
  if (end == i) return std::nullopt;
  return list.substr(i, end - i);
}

std::optional<float> FixedAdvanceMeasurer::advance(std::string_view text, const SvgTextMetrics& metrics) const {
  if (!base::is_valid_utf8(text)) return std::nullopt;
  std::size_t characters = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  return static_cast<float>(characters) * metrics.font_size * em_fraction_;
}

}  // namespace kernel::svg
