#pragma once
// Text records the front end hands in with input events: the pointer record
// with its modifier list, the text-field selection record; the pointer value
// a handler receives; app-list items in JSON and the desktop registration
// ids. A parser gives nothing when the text does not follow its layout.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "js/value/json.h"
#include "plan/value.h"

namespace runner {

struct Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;
  bool operator==(const Modifiers&) const = default;
};

struct PointerRecord {
  std::string type;
  double x = 0, y = 0, button = 0, buttons = 0, pressure = 0, id = 0, client_x = 0, client_y = 0;
  Modifiers modifiers;
  bool is_primary = true;
};

std::optional<Modifiers> parse_modifiers(std::string_view text);
std::optional<bool> parse_flag(std::string_view text);
std::optional<PointerRecord> parse_pointer_record(std::string_view text);
// The record value of 14 fields a pointer handler receives.
plan::Value pointer_value(const PointerRecord& record, bool last);

struct FieldSelection {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint8_t direction = 0;  // forward 0, backward 1, none 2
  std::string text;
};
std::optional<FieldSelection> parse_field_selection(std::string_view text);

struct AppListItem {
  std::uint64_t ref = 0;
  std::string source;
  js_value::JsonObject fields;  // in key order
  bool operator==(const AppListItem&) const = default;
};
js_value::JsonValue app_list_item_json(const AppListItem& item);
std::optional<AppListItem> app_list_item_from_json(const js_value::JsonValue& json);

struct DesktopRegistrations {
  std::vector<std::uint64_t> ids;  // at most 128
  std::uint64_t value = 0;
};
std::pair<std::vector<std::uint64_t>, std::uint64_t> copy_desktop_ids(
    const DesktopRegistrations* registrations);

}  // namespace runner
