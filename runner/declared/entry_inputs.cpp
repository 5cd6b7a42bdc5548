#include "runner/declared/entry_inputs.h"

#include "base/fault.h"
#include "js/value/json.h"
#include "plan/plan.h"
#include "runner/declared/declared_json.h"

namespace runner {
namespace {

std::optional<std::uint32_t> root_slot_type(const plan::Plan& plan, std::string_view name) {
  for (const plan::SlotRow& row : plan.slots) {
    if (!row.owner && plan::expect_plan_string(plan, row.name) == name) return row.ty;
  }
  return std::nullopt;
}

}  // namespace

std::expected<plan::Value, std::string> decode_entry_configuration(const plan::Plan& plan, std::uint32_t slot_type,
                                                                   std::string_view configuration) {
  auto parsed = js_value::parse_json_text(configuration);
  if (!parsed) return std::unexpected("entry configuration: " + js_value::to_string(parsed.error()));
  base::check(slot_type < plan.types.size(), "a slot type outside the type table");
  const plan::TypeRow& row = plan.types[slot_type];
  if (row.kind != plan::TypeKind::Record) return std::unexpected(std::string("entry configuration is not a record of choices"));
  std::vector<plan::Value> fields;
  for (std::uint32_t i = 0; i < row.fields.count; ++i) {
    const plan::FieldRow& field = plan.fields[row.fields.first + i];
    std::string_view name = plan::expect_plan_string(plan, field.name);
    const plan::TypeRow& ft = plan.types[field.ty];
    const js_value::JsonValue* member = parsed->as_object() ? parsed->find(name) : nullptr;
    if (ft.kind == plan::TypeKind::Text && ft.fields.count > 0) {
      std::optional<plan::Value> v = member ? decode_declared_json(plan, field.ty, *member) : std::nullopt;
      fields.push_back(v ? std::move(*v)
                         : plan::text_value(plan::expect_plan_string(plan, plan.fields[ft.fields.first].name)));
    } else if (ft.kind == plan::TypeKind::Option && ft.elem && plan.types[*ft.elem].kind == plan::TypeKind::Text) {
      bool id = member && member->as_string() && !member->as_string()->empty();
      fields.push_back(id ? plan::some_value(plan::text_value(*member->as_string())) : plan::Value::none());
    } else {
      return std::unexpected("entry configuration: `" + std::string(name) +
                             "` is neither fixed choices nor an entry's id");
    }
  }
  return plan::record_value(std::move(fields));
}

std::expected<EntrySeed, std::string> decode_entry_inputs(const plan::Plan& plan,
                                                          const std::optional<std::string>& props,
                                                          const std::optional<std::string>& configuration) {
  const std::string props_slot = plan.activity_slots.empty() ? "snapshot_props" : "snapshot_state";
  if (plan.slots.empty()) {
    if (props) return std::unexpected(std::string("entry has no props slot"));
    return EntrySeed{};
  }
  EntrySeed seed;
  if (props) {
    auto type = root_slot_type(plan, props_slot);
    if (!type) return std::unexpected(std::string("entry has no props slot"));
    auto parsed = js_value::parse_json_text(*props);
    if (!parsed) return std::unexpected("entry props: " + js_value::to_string(parsed.error()));
    auto value = decode_declared_json(plan, *type, *parsed);
    if (!value) return std::unexpected(std::string("entry props: not of the declared shape"));
    seed.emplace_back(props_slot, std::move(*value));
  }
  if (configuration) {
    if (auto type = root_slot_type(plan, "snapshot_configuration")) {
      auto value = decode_entry_configuration(plan, *type, *configuration);
      if (!value) return std::unexpected(value.error());
      seed.emplace_back("snapshot_configuration", std::move(*value));
    }
  }
  return seed;
}

}  // namespace runner
