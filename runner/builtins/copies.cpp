#include "runner/builtins/copies.h"

namespace runner {

using plan::Value;

namespace {

std::optional<Value> default_at(const VmPlan& plan, std::uint32_t type, int depth) {
  // Plan types are validated to be finite; a cycle would be a broken plan.
  base::check(depth <= 256, "record types nest without end");
  if (type >= plan.types.size()) return std::nullopt;
  const TypeInfo& t = plan.types[type];
  switch (t.kind) {
    case TypeKind::Number:
      return Value::number(0);
    case TypeKind::Bool:
      return Value::boolean(false);
    case TypeKind::Unit:
      return Value::unit();
    case TypeKind::Option:
      return Value::none();
    case TypeKind::List:
      return plan::list_value({});
    case TypeKind::Text:
      if (t.literal_count > 0 && t.literal_start < plan.fields.size()) {
        return plan::text_value(plan.fields[t.literal_start].name);
      }
      return plan::text_value("");
    case TypeKind::Record: {
      if (std::uint64_t{t.field_start} + t.field_count > plan.fields.size()) return std::nullopt;
      std::vector<Value> fields;
      fields.reserve(t.field_count);
      for (std::uint32_t i = 0; i < t.field_count; ++i) {
        std::optional<Value> v = default_at(plan, plan.fields[t.field_start + i].type, depth + 1);
        if (!v) return std::nullopt;
        fields.push_back(std::move(*v));
      }
      return plan::record_value(std::move(fields));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Value> default_value_of_type(const VmPlan& plan, std::uint32_t type) {
  return default_at(plan, type, 0);
}

std::optional<std::vector<Value>> default_record_fields(std::span<const FieldInfo> fields,
                                                        const VmPlan& plan) {
  std::vector<Value> out;
  out.reserve(fields.size());
  for (const FieldInfo& f : fields) {
    std::optional<Value> v = default_at(plan, f.type, 1);
    if (!v) return std::nullopt;
    out.push_back(std::move(*v));
  }
  return out;
}

std::vector<Value> clone_values(std::span<const Value> values) {
  return std::vector<Value>(values.begin(), values.end());
}

}  // namespace runner
