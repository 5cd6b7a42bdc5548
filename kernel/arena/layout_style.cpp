#include "kernel/arena/layout_style.h"

namespace kernel::arena {

const LayoutExtras& default_layout_extras() {
  static const LayoutExtras* d = new LayoutExtras();
  return *d;
}

bool layout_extras_equal(const LayoutExtras& a, const LayoutExtras& b) {
  if (a.pinned.size() != b.pinned.size()) return false;
  for (std::size_t i = 0; i < a.pinned.size(); ++i)
    if (a.pinned[i].get() != b.pinned[i].get()) return false;
  for (int i = 0; i < 4; ++i)
    if (!(a.bar_geometry[i] == b.bar_geometry[i]) || a.region_insets[i] != b.region_insets[i] ||
        a.safe_area_edges[i] != b.safe_area_edges[i] ||
        a.pre_safe_area_padding[i] != b.pre_safe_area_padding[i] ||
        a.child_bar_insets[i] != b.child_bar_insets[i])
      return false;
  for (int i = 0; i < 6; ++i)
    if (a.flags[i] != b.flags[i]) return false;
  return a.row_tracks == b.row_tracks && a.column_tracks == b.column_tracks &&
         a.auto_rows == b.auto_rows && a.auto_columns == b.auto_columns &&
         a.column_line_names == b.column_line_names && a.row_line_names == b.row_line_names &&
         a.row_placement == b.row_placement && a.column_placement == b.column_placement &&
         a.natural_width == b.natural_width && a.natural_height == b.natural_height &&
         a.safe_area_reach[0] == b.safe_area_reach[0] && a.safe_area_reach[1] == b.safe_area_reach[1] &&
         a.columns == b.columns && a.safe_area_bar_edge == b.safe_area_bar_edge &&
         a.horizontal_placement == b.horizontal_placement &&
         a.vertical_placement == b.vertical_placement && a.fit_scale_flag == b.fit_scale_flag && a.no_baseline == b.no_baseline &&
         a.bars_container == b.bars_container &&
         a.fit_scale_floor == b.fit_scale_floor;
}

LayoutExtras& LayoutStyle::extras_make_mut() {
  if (!extras) {
    extras = std::make_shared<LayoutExtras>(default_layout_extras());
  } else if (extras.use_count() > 1) {
    // Copies share the pinned registrations: each entry gains a reference.
    extras = std::make_shared<LayoutExtras>(*extras);
  }
  return *extras;
}

}  // namespace kernel::arena
