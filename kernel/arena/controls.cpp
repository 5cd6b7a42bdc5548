#include "kernel/arena/controls.h"

#include <array>
#include <string_view>

#include "kernel/chrome/builtin_styles.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/text_style.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

namespace {

bool text_is(const AttributeList& list, AttributeKey k, std::string_view want) {
  auto t = attribute_text(list, k);
  return t && *t == want;
}

struct TypeRow {
  std::string_view type;
  ControlKind kind;
};
constexpr std::array<TypeRow, 8> kTypes = {{
    {"file", ControlKind::File},
    {"date", ControlKind::Date},
    {"time", ControlKind::Time},
    {"range", ControlKind::Range},
    {"radio", ControlKind::Radio},
    {"button", ControlKind::Button},
    {"select", ControlKind::Select},
    {"datetime-local", ControlKind::DateTime},
}};

constexpr std::uint8_t kAppearanceNone = 1;

}  // namespace

std::uint8_t computed_keyword(const style::StyleRecord& record, style::PropertyId property) {
  const style::Field& f = style::read_field(record.style, property);
  if (const auto* k = std::get_if<style::Keyword>(&f)) return k->value;
  if (const auto* u = std::get_if<std::uint32_t>(&f)) return static_cast<std::uint8_t>(*u);
  if (const auto* i = std::get_if<std::int32_t>(&f)) return static_cast<std::uint8_t>(*i);
  return 0;
}

ControlKind input_control_kind(NodeKind kind, const AttributeList& attributes) {
  if (kind != NodeKind::Control) return ControlKind::NotAControl;
  if (attributes.empty()) return ControlKind::Other;
  if (auto type = attribute_text(attributes, key::type)) {
    for (const TypeRow& row : kTypes)
      if (*type == row.type) return row.kind;
    if (*type == "progress")
      return find_attribute(attributes, key::value) || find_attribute(attributes, key::start)
                 ? ControlKind::ProgressWithValue
                 : ControlKind::Progress;
  }
  return text_is(attributes, key::accessibilityRole, "switch") ? ControlKind::Switch
                                                               : ControlKind::Other;
}

ControlKind node_control_kind_of(const Arena& arena, std::uint32_t slot) {
  return input_control_kind(arena.kind_of(slot), arena.attributes_of(slot));
}

std::uint8_t text_input_kind(const AttributeList& attributes) {
  if (text_is(attributes, key::semanticTag, "textarea")) return 3;
  if (text_is(attributes, key::type, "search")) return 2;
  if (text_is(attributes, key::type, "password")) return 1;
  return 0;
}

bool is_native_text_input(const Arena& arena, std::uint32_t slot) {
  return arena.kind_of(slot) == NodeKind::TextInput &&
         computed_keyword(arena.style_of(slot), prop::appearance) != kAppearanceNone;
}

bool is_native_control(const Arena& arena, std::uint32_t slot) {
  return arena.kind_of(slot) == NodeKind::Control &&
         computed_keyword(arena.style_of(slot), prop::appearance) != kAppearanceNone &&
         static_cast<std::uint8_t>(node_control_kind_of(arena, slot)) < 9;
}

const style::StyleRecord& fallback_control_record(FallbackControlRecord which) {
  switch (which) {
    case FallbackControlRecord::Button:
      return chrome::builtin_style(chrome::BuiltinStyle::ControlTextReset);
    case FallbackControlRecord::TabOrMenuItem:
      return chrome::builtin_style(chrome::BuiltinStyle::MenuControlTextReset);
    case FallbackControlRecord::TextInput:
      break;
  }
  return chrome::builtin_style(chrome::BuiltinStyle::TextInputReset);
}

const style::StyleRecord* node_control_kind(const Arena& arena, std::uint32_t slot) {
  NodeKind kind = arena.kind_of(slot);
  if (kind != NodeKind::Control && kind != NodeKind::TextInput) return nullptr;
  const style::StyleRecord& own = arena.style_of(slot);
  std::uint8_t size = computed_keyword(own, prop::control_size);
  const auto& list = arena.control_text_records;
  auto record = [&](unsigned index) -> const style::StyleRecord* {
    // A stored size past 0-3 must not index past the list.
    if (!list || index >= list->size() || size > 3) return nullptr;
    return (*list)[index].get();
  };
  const AttributeList& attrs = arena.attributes_of(slot);
  if (node_control_kind_of(arena, slot) == ControlKind::Button) {
    bool item = false;
    for (std::string_view role : {"tab", "menuitem", "menuitemradio", "menuitemcheckbox"})
      item = item || text_is(attrs, key::accessibilityRole, role);
    if (list) return record((item ? 10u : 6u) + size);
    return &fallback_control_record(item ? FallbackControlRecord::TabOrMenuItem
                                         : FallbackControlRecord::Button);
  }
  if (is_native_text_input(arena, slot)) {
    if (!list) return &fallback_control_record(FallbackControlRecord::TextInput);
    if (text_input_kind(attrs) == 3) return record(5);
    if (own.declared.has(prop::control_size)) return record(1u + size);
    return record(0);
  }
  auto platform = style::design_variant();
  if (arena.control_chrome && platform != style::DesignVariant::Ios &&
      platform != style::DesignVariant::Neutral && own.declared.has(prop::control_size) &&
      is_native_control(arena, slot))
    return record(14u + size);
  return nullptr;
}

}  // namespace kernel::arena
