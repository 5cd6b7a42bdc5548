#include "front/inline/box_table.h"

#include <algorithm>
#include <cmath>

namespace front::inline_text {
namespace {

bool has_alpha(const Color& c) { return c.size() >= 4 && c[3] > 0; }

}  // namespace

std::vector<std::int64_t> collect_inline_boxes(const InlineBackground& background, platform::text::TextRange range,
                                               BoxTable& table) {
  std::vector<const InlineBackground*> chain{&background};
  for (const auto& o : background.outer) chain.push_back(o.get());
  std::vector<std::int64_t> created;
  std::int64_t depth = -1;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    ++depth;  // skipped entries count too
    const InlineBackground* entry = *it;
    if (entry == nullptr) continue;
    // The alpha of a host colour is its fourth number (out of 255) or, in
    // the nine-number form, its last.
    bool visible = entry->color.size() == 9 ? entry->color[8] > 0 : has_alpha(entry->color);
    if (!visible && !entry->border) continue;
    bool any_reach = std::ranges::any_of(entry->reach, [](double r) { return r != 0; });
    if (!entry->radii.empty() || any_reach || entry->border || entry->clone || !background.clone_reaches.empty() ||
        !background.outer.empty())
      table.needs_boxes = true;
    if (auto found = table.index.find(entry->box); found != table.index.end()) {
      if (range.length > 0) {
        auto& extent = table.boxes[found->second].extent;
        std::int64_t lo = std::min(extent.location, range.location), hi = std::max(extent.end(), range.end());
        extent = {lo, hi - lo};
      }
      continue;
    }
    InlineBoxes::Box box;
    box.id = entry->box;
    box.extent = range;
    box.radii = entry->radii;
    box.color = entry->color;
    box.depth = depth;
    box.before = entry->reach[0];
    box.after = entry->reach[1];
    box.above = entry->reach[2];
    box.below = entry->reach[3];
    box.border = entry->border;
    box.opacity = entry->opacity;
    box.clone = entry->clone;
    table.index.emplace(entry->box, table.boxes.size());
    created.push_back(static_cast<std::int64_t>(table.boxes.size()));
    table.boxes.push_back(std::move(box));
  }
  return created;
}

std::optional<AttachedBoxes> attach_inline_boxes(std::u16string_view text, const std::vector<BackgroundSpan>& spans,
                                                 const std::vector<EmptyInline>& empties, bool edge_room,
                                                 bool room_run, bool rtl) {
  BoxTable table;
  table.needs_boxes = edge_room || room_run;
  bool registered = false;
  for (const BackgroundSpan& s : spans) {
    if (!s.background || s.background->box == 0) continue;
    collect_inline_boxes(*s.background, s.range, table);
    registered = true;
  }
  struct Remembered {
    const EmptyInline* empty;
    std::vector<std::int64_t> boxes;
  };
  std::map<std::int64_t, std::vector<Remembered>> remembered;
  for (const EmptyInline& e : empties) {
    if (e.offset <= 0 || !e.background || e.background->box == 0) continue;
    auto created = collect_inline_boxes(*e.background, {e.offset, 0}, table);
    registered = true;
    remembered[e.offset].push_back({&e, std::move(created)});
  }
  if (!registered) return std::nullopt;

  AttachedBoxes out;
  if (table.needs_boxes) {
    auto list = std::make_shared<InlineBoxes>();
    list->boxes = std::move(table.boxes);
    list->rtl = rtl;
    out.boxes = std::move(list);
  }
  for (const BackgroundSpan& s : spans) {
    if (s.background && s.background->box != 0) out.backgrounds.push_back({s.range, s.background->with_boxes(out.boxes)});
    else out.backgrounds.push_back(s);
  }
  if (out.boxes) {
    for (const auto& [offset, entries] : remembered) {
      // The composed character before the element; a surrogate pair whole.
      std::int64_t at = offset - 1;
      std::int64_t length = 1;
      auto size = static_cast<std::int64_t>(text.size());
      if (at >= size) continue;
      char16_t c = text[static_cast<std::size_t>(at)];
      if (c >= 0xDC00 && c <= 0xDFFF && at > 0) {
        char16_t lead = text[static_cast<std::size_t>(at - 1)];
        if (lead >= 0xD800 && lead <= 0xDBFF) {
          --at;
          length = 2;
        }
      } else if (c >= 0xD800 && c <= 0xDBFF && at + 1 < size) {
        char16_t trail = text[static_cast<std::size_t>(at + 1)];
        if (trail >= 0xDC00 && trail <= 0xDFFF) length = 2;
      }
      std::vector<EmptyBoxes> list;
      for (const Remembered& r : entries)
        list.push_back(EmptyBoxes{r.empty->background->with_boxes(out.boxes), r.boxes, r.empty->past});
      out.empty_boxes.emplace_back(platform::text::TextRange{at, length}, std::move(list));
    }
  }
  return out;
}

std::optional<HostColor> color_from_components(const std::vector<double>& c) {
  if (c.size() < 4) return std::nullopt;
  if (c.size() == 9 && std::isfinite(c[4])) {
    double index = std::trunc(c[4]);
    HostColor::Space space;
    bool known = true;
    if (index == 0) space = HostColor::Space::extended_srgb;
    else if (index == 1) space = HostColor::Space::extended_display_p3;
    else if (index == 2) space = HostColor::Space::extended_linear_srgb;
    else known = false;
    if (known) return HostColor{space, c[5], c[6], c[7], c[8]};
  }
  return HostColor{HostColor::Space::srgb, c[0] / 255, c[1] / 255, c[2] / 255, c[3] / 255};
}

}  // namespace front::inline_text
