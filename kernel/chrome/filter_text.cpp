#include "kernel/chrome/filter_text.h"

#include "kernel/style/color_text.h"
#include "num/float_text.h"

namespace kernel::chrome {

namespace {

void wide(std::string& out, float v) { num::fmt_f64_shortest(out, static_cast<double>(v)); }

void call(std::string& out, const char* name, float v, const char* unit) {
  out += name;
  out += '(';
  wide(out, v);
  out += unit;
  out += ')';
}

}  // namespace

std::string filter_list_css(const std::vector<FilterFunction>& items, bool resolve_roles) {
  if (items.empty()) return "none";
  std::string out;
  for (const FilterFunction& f : items) {
    if (!out.empty()) out += ' ';
    switch (f.kind) {
      case FilterFunction::Url:
        out += "url(#";
        out += f.id;
        out += ')';
        break;
      case FilterFunction::Blur:
        call(out, "blur", f.value, "px");
        break;
      case FilterFunction::Brightness:
        call(out, "brightness", f.value, "");
        break;
      case FilterFunction::Contrast:
        call(out, "contrast", f.value, "");
        break;
      case FilterFunction::DropShadow:
        out += "drop-shadow(";
        wide(out, f.value);
        out += "px ";
        wide(out, f.y);
        out += "px ";
        wide(out, f.blur);
        out += "px";
        if (f.color) {
          out += ' ';
          style::write_color_css(out, *f.color, !resolve_roles);
        }
        out += ')';
        break;
      case FilterFunction::Grayscale:
        call(out, "grayscale", f.value, "");
        break;
      case FilterFunction::HueRotate:
        call(out, "hue-rotate", f.value, "deg");
        break;
      case FilterFunction::Invert:
        call(out, "invert", f.value, "");
        break;
      case FilterFunction::Opacity:
        call(out, "opacity", f.value, "");
        break;
      case FilterFunction::Saturate:
        call(out, "saturate", f.value, "");
        break;
      case FilterFunction::Sepia:
        call(out, "sepia", f.value, "");
        break;
    }
  }
  return out;
}

std::string drag_timeline_css(const std::optional<DragTimeline>& v) {
  if (!v) return "none";
  return v->name + (v->y_axis ? " y" : " x");
}

}  // namespace kernel::chrome
