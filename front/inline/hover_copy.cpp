#include "front/inline/hover_copy.h"

#include <algorithm>

namespace front::inline_text {

void InlineHover::hover(std::optional<std::uint32_t> id) {
  const std::optional<std::uint32_t> previous = hovered_;
  const std::uint64_t mark = ++transition_;
  bool may_enter = false;
  if (!id) {
    if (!previous) return;
    hovered_.reset();
  } else if (hooks_.is_interactive && hooks_.is_interactive(*id)) {
    if (previous == id) return;
    hovered_.reset();
    may_enter = true;
  } else {
    if (!previous) return;
    hovered_.reset();
  }
  if (previous && hooks_.exists && hooks_.exists(*previous) && hooks_.on_hover) hooks_.on_hover(*previous, false);
  if (!may_enter || transition_ != mark) return;
  if (hooks_.is_interactive(*id) && transition_ == mark) {
    hovered_ = id;
    if (hooks_.on_hover) hooks_.on_hover(*id, true);
  }
}

std::u16string copied_text(std::u16string_view copied, std::int64_t location, const std::vector<CopyRun>& runs,
                           const std::vector<std::int64_t>& inserted, const std::vector<CopyInline>& inlines) {
  const bool any_box = std::ranges::any_of(runs, [](const CopyRun& r) { return r.box; });
  if (!any_box && inserted.empty()) return std::u16string(copied);
  const auto n = static_cast<std::int64_t>(copied.size());
  struct Replacement {
    std::int64_t location, length;
    std::u16string text;
  };
  std::vector<Replacement> replacements;
  auto record = [&](std::int64_t from, std::int64_t length, std::u16string text) {
    std::int64_t lo = std::max(from, location), hi = std::min(from + length, location + n);
    if (lo < hi) replacements.push_back({lo - location, hi - lo, std::move(text)});
  };
  if (any_box) {
    std::int64_t offset = 0;
    std::size_t cursor = 0;
    for (const CopyRun& run : runs) {
      if (run.box && !run.atom_icon) {
        std::u16string label;
        while (cursor < inlines.size() && !inlines[cursor].box) ++cursor;
        if (cursor < inlines.size()) {
          const CopyInline& item = inlines[cursor++];
          if (item.box_shown) label = item.accessibility_label.value_or(u"");
        }
        record(offset, 1, std::move(label));
      } else if (run.box) {
        record(offset - 1, 3, u"");
      }
      offset += static_cast<std::int64_t>(run.text.size());
    }
  }
  for (std::int64_t p : inserted)
    if (p >= location && p < location + n) replacements.push_back({p - location, 1, u""});
  if (replacements.empty()) return std::u16string(copied);
  std::stable_sort(replacements.begin(), replacements.end(),
                   [](const Replacement& a, const Replacement& b) { return a.location > b.location; });
  std::u16string out(copied);
  for (const Replacement& r : replacements) {
    // Ranges may overlap (an atom's place and an inserted character); each
    // applies to what is left of the text.
    auto at = static_cast<std::size_t>(std::min<std::int64_t>(r.location, static_cast<std::int64_t>(out.size())));
    auto length = static_cast<std::size_t>(std::min<std::int64_t>(r.length, static_cast<std::int64_t>(out.size() - at)));
    out.replace(at, length, r.text);
  }
  return out;
}

}  // namespace front::inline_text
