#include "runner/vm/program_of.h"

#include <algorithm>

#include "plan/locale.h"
#include "plan/value_bytes.h"

namespace runner {

namespace {

OwnerArm owner_of(const plan::OptIndex& owner) {
  return owner ? OwnerArm{true, *owner} : OwnerArm{};
}

TypeKind type_kind(plan::TypeKind k) {
  switch (k) {
    case plan::TypeKind::Number:
      return TypeKind::Number;
    case plan::TypeKind::Bool:
      return TypeKind::Bool;
    case plan::TypeKind::Text:
      return TypeKind::Text;
    case plan::TypeKind::Unit:
      return TypeKind::Unit;
    case plan::TypeKind::Option:
      return TypeKind::Option;
    case plan::TypeKind::List:
      return TypeKind::List;
    case plan::TypeKind::Record:
      return TypeKind::Record;
  }
  base::internal_fault("type kind outside the plan's enumeration");
}

}  // namespace

VmPlan vm_plan_of(const plan::Plan& p) {
  VmPlan v;
  v.code = p.code.bytes();
  v.values = p.data.bytes();
  v.strings.reserve(p.strings.size());
  for (std::size_t i = 0; i < p.strings.size(); ++i)
    v.strings.push_back(*p.strings.get(i));
  for (const plan::FnRow& f : p.fns) {
    v.fns.push_back(FnInfo{CodeSpan{f.body.start, f.body.length}, f.arity, true});
  }
  for (const plan::SlotRow& s : p.slots) {
    v.slots.push_back(
        SlotInfo{owner_of(s.owner), plan::expect_plan_string(p, s.name), s.persist != 0, s.ty});
  }
  for (const plan::DeriveRow& d : p.derives) {
    std::optional<CodeSpan> body;
    if (d.body.length > 0) body = CodeSpan{d.body.start, d.body.length};
    v.derives.push_back(DeriveInfo{owner_of(d.owner), body, d.unsettled, d.cached,
                                   plan::expect_plan_string(p, d.name)});
  }
  for (const plan::ResourceRow& r : p.resources) {
    v.resources.push_back(ResourceInfo{owner_of(r.owner), plan::expect_plan_string(p, r.name)});
  }
  for (const plan::MutationRow& m : p.mutations) {
    v.mutations.push_back(
        MutationInfo{owner_of(m.owner), m.slot, plan::expect_plan_string(p, m.name)});
  }
  for (const plan::TypeRow& t : p.types) {
    TypeInfo info;
    info.kind = type_kind(t.kind);
    if (info.kind == TypeKind::Record) {
      info.field_start = t.fields.first;
      info.field_count = t.fields.count;
    } else if (info.kind == TypeKind::Text) {
      info.literal_start = t.fields.first;
      info.literal_count = t.fields.count;
    }
    info.element = t.elem;
    v.types.push_back(info);
  }
  for (const plan::FieldRow& f : p.fields) {
    v.fields.push_back(FieldInfo{plan::expect_plan_string(p, f.name), f.ty});
  }
  for (const plan::ArmRow& a : p.arms)
    v.arm_regions.push_back(a.region);
  for (const plan::RouteRow& r : p.routes) {
    v.routes.push_back(
        RouteInfo{plan::expect_plan_string(p, r.name), plan::expect_plan_string(p, r.pattern)});
  }
  v.lookup_message = [&p](std::string_view locale, std::string_view key) {
    return plan::localized_text(p, locale, key);
  };
  v.decode_value = [](std::span<const std::uint8_t> bytes) -> std::optional<plan::Value> {
    plan::ByteCursor cursor(bytes);
    auto value = plan::decode_value(cursor);
    if (!value || !cursor.at_end()) return std::nullopt;
    return std::move(*value);
  };
  return v;
}

}  // namespace runner
