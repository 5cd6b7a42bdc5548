#include "runner/inputs/payload.h"

#include <cmath>
#include <vector>

#include "num/decimal.h"

#include "base/fault.h"

namespace runner {
namespace {

using plan::Value;

Value num(double v) { return Value::number(v); }
Value boolean(bool v) { return Value::boolean(v); }
Value text(std::string_view v) { return plan::text_value(v); }
Value opt_text(const std::optional<std::string>& v) { return v ? plan::some_value(text(*v)) : Value::none(); }

void push_modifiers(std::vector<Value>& out, const Modifiers& m) {
  out.push_back(boolean(m.shift));
  out.push_back(boolean(m.control));
  out.push_back(boolean(m.alt));
  out.push_back(boolean(m.meta));
}

std::optional<Value> media_action(const HostEvent& e) {
  static constexpr std::string_view kActions[] = {"seekbackward", "seekforward", "seekto",
                                                  "previoustrack", "nexttrack",  "stop"};
  if (!e.event) return std::nullopt;
  std::string_view name = plan::event_name(*e.event);
  bool action = false;
  for (std::string_view a : kActions)
    action = action || a == name;
  if (!action || e.texts.empty()) return std::nullopt;
  // Re-read the payload: two numbers and a flag, single spaces between.
  std::string_view payload = e.texts[0];
  std::size_t s1 = payload.find(' ');
  std::size_t s2 = s1 == std::string_view::npos ? s1 : payload.find(' ', s1 + 1);
  if (s2 == std::string_view::npos || payload.find(' ', s2 + 1) != std::string_view::npos) return std::nullopt;
  auto read = [](std::string_view t) -> std::optional<double> {
    if (t.empty()) return std::nullopt;
    auto v = num::parse_f64(t);
    if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
    return *v;
  };
  auto first = read(payload.substr(0, s1));
  auto second = read(payload.substr(s1 + 1, s2 - s1 - 1));
  std::string_view flag = payload.substr(s2 + 1);
  if (!first || !second || (flag != "0" && flag != "1")) return std::nullopt;
  return plan::record_value({text(name), num(*first), num(*second), boolean(flag == "1")});
}

}  // namespace

plan::Value press_payload_value(const Modifiers& modifiers, double x, double y, double detail,
                                std::string_view pointer_type) {
  std::vector<Value> f;
  push_modifiers(f, modifiers);
  f.push_back(num(x));
  f.push_back(num(y));
  f.push_back(num(detail));
  f.push_back(text(pointer_type));
  return plan::record_value(std::move(f));
}

plan::Value scroll_payload_value(std::span<const double> coordinates, double scale,
                                 const std::optional<ScrollExtra>& extra) {
  base::check(coordinates.size() == 6, "scroll coordinates are six numbers");
  std::vector<Value> f;
  for (double c : coordinates)
    f.push_back(num(c));
  f.push_back(extra ? plan::some_value(extra->value) : Value::none());
  f.push_back(num(extra ? extra->number : 0));
  f.push_back(num(scale));
  return plan::record_value(std::move(f));
}

std::optional<plan::Value> event_payload_value(const HostEvent& event) {
  const HostEvent* e = &event;
  while (e->kind == HostEventKind::ActMarked) {
    base::check(e->marked != nullptr, "a marked event without the event it marks");
    e = e->marked.get();
  }
  using K = HostEventKind;
  const auto& n = e->numbers;
  const auto& t = e->texts;
  const auto& fl = e->flags;
  switch (e->kind) {
    case K::Press: return press_payload_value({}, 0, 0, 0, "");
    case K::PressAt: return press_payload_value(e->modifiers, n[0], n[1], n[2], t[0]);
    case K::Toggle:
      return plan::record_value({text(fl[0] ? "open" : "closed"), text(fl[1] ? "open" : "closed")});
    case K::ScrollDragEnd:
      return plan::record_value({num(n[0]), num(n[1]), n.size() == 4 ? plan::some_value(num(n[2])) : Value::none(),
                                 n.size() == 4 ? plan::some_value(num(n[3])) : Value::none()});
    case K::HistorySwipe:
      return plan::record_value({text(t[0]), text(fl[0] ? "forward" : "back"), num(n[0]), num(n[1]), num(n[2])});
    case K::KeyboardGeometryChange: return plan::record_value({num(n[0])});
    case K::FocusIn:
    case K::FocusOut:
      return plan::record_value(
          {text(t[0]), opt_text(t.size() > 1 ? std::optional<std::string>(t[1]) : std::nullopt), boolean(fl[0])});
    case K::KeyDown:
    case K::KeyUp:
    case K::KeyCapture: {
      std::vector<Value> f{text(t[0])};
      push_modifiers(f, e->modifiers);
      f.push_back(text(t[1]));
      f.push_back(boolean(fl[0]));
      f.push_back(boolean(fl[1]));
      return plan::record_value(std::move(f));
    }
    case K::ContextMenu: {
      PointerRecord defaults;
      defaults.type = "mouse";
      return pointer_value(defaults, false);
    }
    case K::ContextMenuAt:
    case K::PointerDown:
    case K::PointerUp:
    case K::PointerMove:
    case K::PointerCancel:
      base::check(e->pointer.has_value(), "a pointer event without its pointer record");
      return pointer_value(*e->pointer, false);
    case K::Wheel: {
      std::vector<Value> f;
      for (double v : n)
        f.push_back(num(v));
      push_modifiers(f, e->modifiers);
      return plan::record_value(std::move(f));
    }
    case K::Drag:
    case K::DragOther:
    case K::DragStart:
    case K::DragEnd:
    case K::DragOver: {
      bool copy = !fl.empty() && fl[0];
      std::vector<Value> types;
      for (const auto& type : t)
        types.push_back(text(type));
      std::vector<Value> f{num(n[0]), num(n[1]), plan::list_value({}), text(""), text(""), text(copy ? "copy" : "none")};
      push_modifiers(f, e->modifiers);
      f.push_back(num(n[2]));
      f.push_back(num(n[3]));
      f.push_back(plan::list_value(std::move(types)));
      f.push_back(plan::list_value({}));
      return plan::record_value(std::move(f));
    }
    case K::AtomPress: {
      std::vector<Value> f{text(t[0]), text(t[1]), text(t[2]), num(n[0]), num(n[1])};
      push_modifiers(f, e->modifiers);
      return plan::record_value(std::move(f));
    }
    case K::ScrollCoordinates: return scroll_payload_value(std::span(n).first(6), n[6], std::nullopt);
    case K::Media: return media_action(*e);
    case K::Clipboard: return plan::record_value({text(t[0]), plan::list_value({})});
    case K::TextSelection: {
      std::vector<Value> rects;
      for (const SelectionRect& r : e->rects)
        rects.push_back(plan::record_value(
            {num(r.x), num(r.y), num(r.width), num(r.height), boolean(false), boolean(false)}));
      return plan::record_value({text(t[0]), num(n[0]), num(n[1]), plan::list_value(std::move(rects))});
    }
    case K::FrameNavigation: {
      base::check(e->navigation.has_value(), "a navigation event without its record");
      const FrameNavigationRecord& r = *e->navigation;
      std::vector<Value> icons;
      for (const auto& icon : r.icons)
        icons.push_back(text(icon));
      return plan::record_value({text(r.url), text(r.destination), num(r.navigation_id), text(r.navigation_type),
                                 text(r.title), plan::list_value(std::move(icons)), boolean(r.can_go_back),
                                 boolean(r.can_go_forward), boolean(r.loading), boolean(r.partitioned),
                                 text(r.controller), text(r.error), text(r.message), boolean(r.recovering)});
    }
    case K::FrameDetail: return e->detail;
    case K::ByteMessage: {
      std::vector<Value> bytes;
      for (unsigned char b : t[1])
        bytes.push_back(num(b));
      return plan::record_value({text(t[0]), plan::list_value(std::move(bytes)), num(n[0]), num(n[1])});
    }
    case K::ResizeRect:
      return plan::record_value({num(n[0]), num(n[1]), num(n[2]), num(n[3]), num(n[1]), num(n[0] + n[2]),
                                 num(n[1] + n[3]), num(n[0])});
    case K::IntersectionEntry: return plan::record_value({boolean(fl[0]), num(n[0])});
    default: return std::nullopt;
  }
}

}  // namespace runner
