#include "front/inline/input_limit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/ascii.h"
#include "base/utf.h"

namespace front::inline_text {
namespace text_input_limit {

const std::vector<std::string_view>& input_types() {
  static const std::vector<std::string_view> types{
      "hidden", "text", "search", "tel",    "url",      "email",    "password", "date",
      "month",  "week", "time",   "datetime-local",     "number",   "range",    "color",
      "checkbox", "radio", "file", "submit", "image",   "reset",    "button"};
  return types;
}

const std::vector<std::string_view>& length_types() {
  static const std::vector<std::string_view> types{"text", "search", "url", "tel", "email", "password"};
  return types;
}

std::string input_type(const Props& props) {
  auto it = props.find("type");
  if (it == props.end()) return "text";
  std::string lowered = base::ascii_lower(it->second);
  const auto& types = input_types();
  if (std::ranges::find(types, std::string_view(lowered)) == types.end()) return "text";
  return lowered;
}

namespace {
// An optional sign and one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::int64_t> parse_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulated as a negative number so that the most negative value fits.
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
    return -value;
  }
  return value;
}
}  // namespace

std::optional<std::int64_t> max_length(const Props& props) {
  auto tag = props.find("semanticTag");
  bool text_area = tag != props.end() && tag->second == "textarea";
  if (!text_area) {
    const auto& types = length_types();
    if (std::ranges::find(types, std::string_view(input_type(props))) == types.end()) return std::nullopt;
  }
  auto it = props.find("maxlength");
  if (it == props.end() || it->second.empty()) return std::nullopt;
  auto value = parse_decimal(it->second);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

bool allows(std::int64_t length, const std::vector<TextReplacement>& replacements, const Props& props) {
  auto limit = max_length(props);
  if (!limit) return true;
  std::int64_t removed = 0, inserted = 0;
  for (const auto& r : replacements) {
    removed += r.length;
    inserted += static_cast<std::int64_t>(r.text.size());
  }
  std::int64_t now = length - removed + inserted;
  return now <= *limit || now <= length;
}

std::string truncated(std::string_view text, const Props& props) {
  auto limit = max_length(props);
  if (!limit || text.empty()) return std::string(text);
  std::string out;
  std::int64_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t cp = base::decode_utf8(text, pos);
    units += cp >= 0x10000 ? 2 : 1;
    if (units > *limit) break;
    out.append(text.substr(start, pos - start));
  }
  return out;
}

}  // namespace text_input_limit

bool TextInputFormatter::is_partial_string_valid(std::u16string_view proposed, std::u16string_view original) const {
  auto owner = owner_.lock();
  if (!owner) return true;
  if (owner->program_replacing()) return true;
  auto limit = text_input_limit::max_length(owner->props());
  if (!limit) return true;
  auto length = static_cast<std::int64_t>(proposed.size());
  if (length > *limit) return original.size() >= proposed.size();
  return true;
}

void TextAreaContainer::set_size(double width, double height) {
  bool changed = width != width_ || height != height_;
  width_ = width;
  height_ = height;
  if (changed) last_simple_ = simple_layout();
}

void TextAreaContainer::set_padding(double padding) {
  bool changed = padding != padding_;
  padding_ = padding;
  if (changed) last_simple_ = simple_layout();
}

bool TextAreaContainer::set_markup(std::weak_ptr<const MarkdownEditing> markup) {
  markup_ = std::move(markup);
  bool simple = simple_layout();
  if (simple == last_simple_) return false;
  last_simple_ = simple;
  return true;
}

bool TextAreaContainer::simple_layout() const {
  auto markup = markup_.lock();
  if (!markup || !(width_ > 0) || !std::isfinite(width_) || !storage_ || storage_->empty()) return true;
  double usable = width_ - 2 * padding_;
  if (!(usable > 0)) return true;
  return !markup->needs_wide_lines(*storage_, width_, height_, usable);
}

FragmentRect TextAreaContainer::line_fragment(FragmentRect r, std::int64_t index, bool right_to_left) const {
  auto markup = markup_.lock();
  if (!markup || !(r.width > 0) || !storage_ || index < 0 || index >= static_cast<std::int64_t>(storage_->size()))
    return r;
  double need = markup->line_width(index, *storage_, width_, height_) + 2 * padding_;
  if (r.width < need) {
    if (right_to_left) r.x -= need - r.width;
    r.width = need;
  }
  return r;
}

}  // namespace front::inline_text
