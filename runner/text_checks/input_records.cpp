#include "runner/text_checks/input_records.h"

#include <cmath>

#include "base/fault.h"
#include "base/split.h"
#include "num/decimal.h"

namespace runner {

namespace {

std::optional<double> number(std::string_view field) {
  auto d = num::parse_f64(field);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return *d;
}

std::optional<std::uint32_t> unsigned_field(std::string_view f) {
  if (!f.empty() && f.front() == '+') f.remove_prefix(1);
  if (f.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

std::uint64_t utf16_units(std::string_view s) {
  std::uint64_t n = 0;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80 || (c >= 0xC0 && c < 0xF0))
      n += 1;
    else if (c >= 0xF0)
      n += 2;
  }
  return n;
}

}  // namespace

std::optional<Modifiers> parse_modifiers(std::string_view text) {
  Modifiers m;
  for (std::string_view token : base::split_fields(text, '+')) {
    if (token.empty()) continue;
    if (token == "Shift")
      m.shift = true;
    else if (token == "Control")
      m.control = true;
    else if (token == "Alt")
      m.alt = true;
    else if (token == "Meta")
      m.meta = true;
    else
      return std::nullopt;
  }
  return m;
}

std::optional<bool> parse_flag(std::string_view text) {
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::optional<PointerRecord> parse_pointer_record(std::string_view text) {
  auto fields = base::split_fields(text, ',');
  if (fields.size() < 9 || fields.size() > 11) return std::nullopt;
  PointerRecord r;
  double* numbers[] = {&r.x, &r.y, &r.button, &r.buttons, &r.pressure};
  for (std::size_t i = 0; i < 5; ++i) {
    auto n = number(fields[i]);
    if (!n) return std::nullopt;
    *numbers[i] = *n;
  }
  r.type = std::string(fields[5]);
  auto id = number(fields[6]);
  auto cx = number(fields[7]);
  auto cy = number(fields[8]);
  if (!id || !cx || !cy) return std::nullopt;
  r.id = *id;
  r.client_x = *cx;
  r.client_y = *cy;
  if (fields.size() > 9) {
    auto m = parse_modifiers(fields[9]);
    if (!m) return std::nullopt;
    r.modifiers = *m;
  }
  if (fields.size() > 10) {
    auto f = parse_flag(fields[10]);
    if (!f) return std::nullopt;
    r.is_primary = *f;
  }
  if (r.buttons < 0 || r.button < -1 || r.pressure < 0 || r.pressure > 1) return std::nullopt;
  if (r.type != "mouse" && r.type != "touch" && r.type != "pen") return std::nullopt;
  return r;
}

plan::Value pointer_value(const PointerRecord& r, bool last) {
  using plan::Value;
  return plan::record_value({Value::number(r.x), Value::number(r.y), Value::number(r.button),
                             Value::number(r.buttons), Value::number(r.pressure), plan::text_value(r.type),
                             Value::number(r.id), Value::number(r.client_x), Value::number(r.client_y),
                             Value::boolean(r.modifiers.shift), Value::boolean(r.modifiers.control),
                             Value::boolean(r.modifiers.alt), Value::boolean(r.modifiers.meta),
                             Value::boolean(last)});
}

std::optional<FieldSelection> parse_field_selection(std::string_view text) {
  FieldSelection out;
  auto c1 = text.find(',');
  if (c1 == std::string_view::npos) return std::nullopt;
  auto c2 = text.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  auto c3 = text.find(',', c2 + 1);
  if (c3 == std::string_view::npos) return std::nullopt;
  auto start = unsigned_field(text.substr(0, c1));
  auto end = unsigned_field(text.substr(c1 + 1, c2 - c1 - 1));
  if (!start || !end) return std::nullopt;
  std::string_view direction = text.substr(c2 + 1, c3 - c2 - 1);
  if (direction == "forward")
    out.direction = 0;
  else if (direction == "backward")
    out.direction = 1;
  else if (direction == "none")
    out.direction = 2;
  else
    return std::nullopt;
  out.text = std::string(text.substr(c3 + 1));
  if (*end < *start || utf16_units(out.text) < *end) return std::nullopt;
  out.start = *start;
  out.end = *end;
  return out;
}

js_value::JsonValue app_list_item_json(const AppListItem& item) {
  js_value::JsonObject o;
  o.push_back({"fields", js_value::JsonValue(js_value::sort_members(item.fields))});
  o.push_back({"ref", js_value::JsonValue(js_value::JsonNumber(item.ref))});
  o.push_back({"source", js_value::JsonValue(item.source)});
  return js_value::JsonValue(std::move(o));
}

std::optional<AppListItem> app_list_item_from_json(const js_value::JsonValue& json) {
  if (!json.as_object()) return std::nullopt;
  const auto* ref = json.find("ref");
  const auto* source = json.find("source");
  const auto* fields = json.find("fields");
  if (!ref || !source || !fields || !source->as_string() || !fields->as_object()) return std::nullopt;
  const auto* n = ref->as_number();
  const auto* u = n ? std::get_if<std::uint64_t>(n) : nullptr;
  if (!u) return std::nullopt;
  return AppListItem{*u, *source->as_string(), *fields->as_object()};
}

std::pair<std::vector<std::uint64_t>, std::uint64_t> copy_desktop_ids(
    const DesktopRegistrations* registrations) {
  if (!registrations) return {{}, 0};
  base::check(registrations->ids.size() <= 128, "desktop registrations hold at most 128 ids");
  return {registrations->ids, registrations->value};
}

}  // namespace runner
