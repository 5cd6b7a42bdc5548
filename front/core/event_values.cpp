#include "front/core/event_values.h"

#include <algorithm>
#include <cmath>

#include "base/fault.h"
#include "num/float_text.h"

namespace front::core {

std::optional<PointerKind> pointer_kind(std::uint32_t raw) {
  switch (raw) {
    case 29: case 30: case 31: case 65:
      return static_cast<PointerKind>(raw);
    default:
      return std::nullopt;
  }
}

PressInput::PressInput(std::int64_t detail, std::string_view pointer_type)
    : detail_(detail), pointer_type_(pointer_type) {
  base::check(detail >= 0, "a press input's click count is never negative");
  base::check(pointer_type.empty() || pointer_type == "mouse" || pointer_type == "pen" || pointer_type == "touch",
              "a press input's pointer type is none, mouse, pen or touch");
}

const PressInput& PressInput::no_pointer() {
  static const PressInput none(0, "");
  return none;
}

namespace {
// Shortest text that reads back to the same double; ".0" after whole numbers.
void number(std::string& out, double d) { num::fmt_f64_debug(out, d); }
}  // namespace

std::string PointerSample::event_text() const {
  std::string out;
  number(out, x);
  out += ',';
  number(out, y);
  out += ',' + std::to_string(button) + ',' + std::to_string(buttons) + ',';
  number(out, std::isnan(pressure) ? 0.0 : std::clamp(pressure, 0.0, 1.0));
  out += ',' + type + ',' + std::to_string(id) + ',';
  number(out, clientX);
  out += ',';
  number(out, clientY);
  out += ',' + held + ',' + (isPrimary ? "true" : "false");
  return out;
}

namespace field_event_text {

std::string selection(std::int64_t start, std::int64_t end, std::string_view direction, std::string_view value) {
  std::string out = std::to_string(start) + ',' + std::to_string(end) + ',';
  out.append(direction).push_back(',');
  out.append(value);
  return out;
}

std::string input(std::string_view input_type, const std::optional<std::string>& data, bool cancelable,
                  bool is_composing, std::string_view value, std::int64_t start, std::int64_t end,
                  std::string_view direction) {
  std::string out(input_type);
  out += cancelable ? ",1," : ",0,";
  out += is_composing ? "1," : "0,";
  out += data ? std::to_string(data->size()) : std::string("-1");
  out += ',';
  if (data) out += *data;
  out += selection(start, end, direction, value);
  return out;
}

}  // namespace field_event_text
}  // namespace front::core
