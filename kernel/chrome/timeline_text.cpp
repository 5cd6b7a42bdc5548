#include "kernel/chrome/timeline_text.h"

#include <array>
#include <string_view>

#include "kernel/style/tokenizer.h"
#include "num/float_text.h"

namespace kernel::chrome {

namespace {

constexpr std::array<std::string_view, 6> kRangeNames = {"cover", "contain", "entry",
                                                         "exit",  "entry-crossing", "exit-crossing"};

void f32(std::string& out, float v) { num::fmt_f32_shortest(out, v); }
void offset(std::string& out, float v, bool percent) {
  f32(out, v);
  out += percent ? "%" : "px";
}
void range_name(std::string& out, std::uint8_t n) {
  // A name past the table is written as none would be: nothing.
  if (n < kRangeNames.size()) out += kRangeNames[n];
}
void inset_side(std::string& out, std::uint32_t kind, float v) {
  if (kind == 2)
    out += "auto";
  else
    offset(out, v, kind == 1);
}

}  // namespace

std::string animation_timeline_css(const TimelineName& name) { return name ? *name : "auto"; }
std::string timeline_name_css(const TimelineName& name) { return name ? *name : "none"; }
std::string timeline_scope_css(const TimelineScope& scope) {
  switch (scope.kind) {
    case TimelineScope::None:
      return "none";
    case TimelineScope::All:
      return "all";
    case TimelineScope::Name:
      return scope.name;
  }
  return "none";
}

std::string animation_range_css(const AnimationRange& r) {
  if (r.start_kind == 2) return "normal";
  std::string out;
  if (r.start_name != kNoRangeName) {
    range_name(out, r.start_name);
    out += ' ';
    offset(out, r.start, r.start_kind == 1);
  } else if (r.start_kind == 1 && r.start == 0) {
    out += "normal";
  } else {
    offset(out, r.start, r.start_kind == 1);
  }
  out += ' ';
  if (r.end_name != kNoRangeName) {
    range_name(out, r.end_name);
    out += ' ';
    offset(out, r.end, (r.end_kind & 1) != 0);
  } else if (r.end_kind == 0) {
    offset(out, r.end, false);
  } else if (r.end_kind == 1 && r.end == 100) {
    out += "normal";
  } else {
    offset(out, r.end, true);
  }
  return out;
}

std::string view_timeline_inset_css(const ViewTimelineInset& v) {
  std::string out;
  if (v.start_kind == 2) {
    out += "auto";
    if (v.end_kind != 2) {
      out += ' ';
      inset_side(out, v.end_kind, v.end);
    }
    return out;
  }
  if (v.start_kind == v.end_kind && v.start == v.end) {
    inset_side(out, v.start_kind, v.start);
    return out;
  }
  inset_side(out, v.start_kind, v.start);
  out += ' ';
  inset_side(out, v.end_kind, v.end);
  return out;
}

std::string grid_line_css(const GridLine& l) {
  std::string out;
  switch (l.kind) {
    case GridLine::Auto:
      return "auto";
    case GridLine::Line:
      return std::to_string(static_cast<std::int16_t>(l.number));
    case GridLine::Named:
      if (l.number != 0) {
        out += std::to_string(static_cast<std::int16_t>(l.number));
        out += ' ';
      }
      style::append_css_identifier(out, l.name);
      return out;
    case GridLine::Span:
      return "span " + std::to_string(l.number);
    case GridLine::NamedSpan:
      out += "span ";
      if (l.number != 0) {
        out += std::to_string(l.number);
        out += ' ';
      }
      style::append_css_identifier(out, l.name);
      return out;
  }
  return "auto";
}

std::string grid_placement_css(const GridPlacement& p) {
  bool omit_end;
  if (p.start.kind != GridLine::Named)
    omit_end = p.end.kind == GridLine::Auto;
  else if (p.end.kind == GridLine::Auto)
    omit_end = p.start.number != 0;
  else
    omit_end = p.end.kind == GridLine::Named && p.start.number == 0 && p.end.number == 0 &&
               p.start.name == p.end.name;
  std::string out = grid_line_css(p.start);
  if (!omit_end) {
    out += " / ";
    out += grid_line_css(p.end);
  }
  return out;
}

}  // namespace kernel::chrome
