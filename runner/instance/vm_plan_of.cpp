#include "runner/instance/vm_plan_of.h"

#include "plan/value_bytes.h"

namespace runner {

namespace {

OwnerArm owner_of(const plan::OptIndex& arm) {
  return arm ? OwnerArm{true, *arm} : OwnerArm{};
}

TypeKind type_kind(plan::TypeKind k) {
  return static_cast<TypeKind>(static_cast<int>(k));
}

}  // namespace

VmPlan vm_plan_of(const plan::Plan& plan) {
  VmPlan v;
  v.code = plan.code.bytes();
  v.values = plan.data.bytes();
  v.strings.reserve(plan.strings.size());
  for (std::size_t i = 0; i < plan.strings.size(); ++i) {
    v.strings.push_back(plan::plan_string(plan.strings, i).value_or(std::string_view{}));
  }
  for (const plan::FnRow& f : plan.fns) {
    v.fns.push_back(FnInfo{CodeSpan{f.body.start, f.body.length}, f.arity, f.value});
  }
  for (const plan::SlotRow& s : plan.slots) {
    v.slots.push_back(
        SlotInfo{owner_of(s.owner), v.plan_string(s.name).value_or(""), s.persist != 0, s.ty});
  }
  for (const plan::DeriveRow& d : plan.derives) {
    DeriveInfo info;
    info.owner = owner_of(d.owner);
    if (d.body.length != 0) info.body = CodeSpan{d.body.start, d.body.length};
    info.on_demand = d.unsettled;
    info.cached = d.cached;
    info.name = v.plan_string(d.name).value_or("");
    v.derives.push_back(info);
  }
  for (const plan::ResourceRow& r : plan.resources) {
    v.resources.push_back(ResourceInfo{owner_of(r.owner), v.plan_string(r.name).value_or("")});
  }
  for (const plan::MutationRow& m : plan.mutations) {
    v.mutations.push_back(
        MutationInfo{owner_of(m.owner), m.slot, v.plan_string(m.name).value_or("")});
  }
  for (const plan::TypeRow& t : plan.types) {
    TypeInfo info;
    info.kind = type_kind(t.kind);
    if (t.kind == plan::TypeKind::Record) {
      info.field_start = t.fields.first;
      info.field_count = t.fields.count;
    } else if (t.kind == plan::TypeKind::Text) {
      info.literal_start = t.fields.first;
      info.literal_count = t.fields.count;
    }
    info.element = t.elem;
    v.types.push_back(info);
  }
  for (const plan::FieldRow& f : plan.fields) {
    v.fields.push_back(FieldInfo{v.plan_string(f.name).value_or(""), f.ty});
  }
  for (const plan::ArmRow& a : plan.arms)
    v.arm_regions.push_back(a.region);
  for (const plan::RouteRow& r : plan.routes) {
    v.routes.push_back(
        RouteInfo{v.plan_string(r.name).value_or(""), v.plan_string(r.pattern).value_or("")});
  }
  v.lookup_message = [](std::string_view, std::string_view) -> std::optional<std::string_view> {
    return std::nullopt;
  };
  v.decode_value = [](std::span<const std::uint8_t> bytes) -> std::optional<plan::Value> {
    plan::ByteCursor cursor(bytes);
    auto value = plan::decode_value(cursor);
    if (!value || cursor.position() != bytes.size()) return std::nullopt;
    return std::move(*value);
  };
  return v;
}

}  // namespace runner
