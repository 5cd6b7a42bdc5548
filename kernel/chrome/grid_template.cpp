#include "kernel/chrome/grid_template.h"

#include <cmath>

#include "kernel/chrome/admission.h"

namespace kernel::chrome {

namespace {

bool breadth_finite(const TrackBreadth& b) {
  return b.kind == TrackBreadth::Calc || b.kind == TrackBreadth::Auto || b.kind == TrackBreadth::MinContent ||
         b.kind == TrackBreadth::MaxContent || std::isfinite(b.value);
}

bool size_finite(const TrackSize& s) {
  return breadth_finite(s.min) && (s.form != TrackSize::MinMax || breadth_finite(s.max));
}

bool breadth_admitted(const TrackBreadth& b) {
  if (!breadth_finite(b)) return false;
  switch (b.kind) {
    case TrackBreadth::Length:
    case TrackBreadth::Percent:
    case TrackBreadth::Flex:
      return !(b.value < 0);  // negative zero passes
    case TrackBreadth::Calc:
      return b.calc && !style::calc_uses_container_units(b.calc);
    default:
      return true;
  }
}

bool size_admitted(const TrackSize& s) {
  switch (s.form) {
    case TrackSize::Single:
      return breadth_admitted(s.min);
    case TrackSize::MinMax:
      return breadth_admitted(s.min) && breadth_admitted(s.max);
    case TrackSize::FitContent:
      // The limit is a length or a percentage.
      return (s.min.kind == TrackBreadth::Length || s.min.kind == TrackBreadth::Percent ||
              s.min.kind == TrackBreadth::Calc) &&
             breadth_admitted(s.min);
  }
  return false;
}

bool fixed_breadth(const TrackBreadth& b) {
  return b.kind == TrackBreadth::Length || b.kind == TrackBreadth::Percent || b.kind == TrackBreadth::Calc;
}

bool fixed_size(const TrackSize& s) {
  switch (s.form) {
    case TrackSize::Single:
      return fixed_breadth(s.min);
    case TrackSize::MinMax:
      return fixed_breadth(s.min) || fixed_breadth(s.max);
    case TrackSize::FitContent:
      return false;
  }
  return false;
}

bool names_admitted(const std::vector<LineNames>& lists) {
  for (const LineNames& names : lists)
    for (const std::string& name : names)
      if (!grid_line_name_admitted(name)) return false;
  return true;
}

bool is_none(std::string_view text) {
  if (text.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "none"[i]) return false;
  }
  return true;
}

}  // namespace

bool grid_template_finite(const GridTemplate& t) {
  for (const TrackEntry& e : t.entries) {
    if (const auto* s = std::get_if<TrackSize>(&e)) {
      if (!size_finite(*s)) return false;
    } else {
      for (const TrackSize& s : std::get<TrackRepeat>(e).tracks)
        if (!size_finite(s)) return false;
    }
  }
  return true;
}

bool grid_template_admitted(const GridTemplate& t) {
  if (t.entries.empty()) return is_none(t.text);
  if (t.line_names.size() != t.entries.size() + 1 || !names_admitted(t.line_names)) return false;
  std::uint64_t tracks = 0;
  int automatic = 0;
  bool all_fixed = true;
  for (const TrackEntry& e : t.entries) {
    if (const auto* s = std::get_if<TrackSize>(&e)) {
      if (!size_admitted(*s)) return false;
      all_fixed = all_fixed && fixed_size(*s);
      ++tracks;
    } else {
      const TrackRepeat& r = std::get<TrackRepeat>(e);
      if (r.tracks.empty() || r.line_names.size() != r.tracks.size() + 1 || !names_admitted(r.line_names))
        return false;
      if (r.kind == TrackRepeat::Count && r.count == 0) return false;
      for (const TrackSize& s : r.tracks) {
        if (!size_admitted(s)) return false;
        all_fixed = all_fixed && fixed_size(s);
      }
      if (r.kind == TrackRepeat::Count) {
        tracks += std::uint64_t{r.count} * r.tracks.size();
      } else {
        ++automatic;
        tracks += r.tracks.size();
      }
    }
    if (tracks > kMaxGridTracks) return false;
  }
  if (automatic > 1) return false;
  return automatic == 0 || all_fixed;
}

}  // namespace kernel::chrome
