#include "js/value/conform.h"

#include <cmath>

#include "base/fault.h"
#include "plan/plan.h"

namespace js_value {

namespace {

const plan::TypeRow& type_row(const plan::Plan& plan, std::uint32_t type) {
  base::check(type < plan.types.size(), "value_conforms: type row out of range");
  return plan.types[type];
}

const plan::FieldRow& field_row(const plan::Plan& plan, std::uint64_t row) {
  base::check(row < plan.fields.size(), "value_conforms: field row out of range");
  return plan.fields[row];
}

bool number_ok(const plan::Value& v, bool finite_only) {
  return v.is_number() && (!finite_only || std::isfinite(v.as_number()));
}

}  // namespace

bool value_conforms(const plan::Value& value, const plan::Plan& plan, std::uint32_t type,
                    bool finite_only) {
  const plan::TypeRow& row = type_row(plan, type);
  switch (row.kind) {
    case plan::TypeKind::Number:
      return number_ok(value, finite_only);
    case plan::TypeKind::Bool:
      return value.is_bool();
    case plan::TypeKind::Text: {
      if (!value.is_text()) return false;
      if (row.fields.count == 0) return true;
      const std::string_view text = value.as_text();
      for (std::uint64_t i = row.fields.first;
           i < std::uint64_t{row.fields.first} + row.fields.count; ++i) {
        if (plan::expect_plan_string(plan, field_row(plan, i).name) == text) return true;
      }
      return false;
    }
    case plan::TypeKind::Unit:
      return value.is_unit();
    case plan::TypeKind::Option: {
      if (!value.is_option()) return false;
      const plan::Value* held = value.option_value();
      if (held == nullptr) return true;
      return row.elem && value_conforms(*held, plan, *row.elem, finite_only);
    }
    case plan::TypeKind::List: {
      if (!value.is_list() || !row.elem) return false;
      const plan::TypeRow& elem = type_row(plan, *row.elem);
      const auto items = value.elements();
      if (elem.kind == plan::TypeKind::Number) {
        for (const plan::Value& v : items)
          if (!number_ok(v, finite_only)) return false;
        return true;
      }
      if (elem.kind == plan::TypeKind::Text && elem.fields.count == 0) {
        for (const plan::Value& v : items)
          if (!v.is_text()) return false;
        return true;
      }
      for (const plan::Value& v : items)
        if (!value_conforms(v, plan, *row.elem, finite_only)) return false;
      return true;
    }
    default:
      break;
  }
  // Records.
  if (!value.is_record()) return false;
  const auto items = value.elements();
  if (items.size() != row.fields.count) return false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!value_conforms(items[i], plan, field_row(plan, std::uint64_t{row.fields.first} + i).ty,
                        finite_only))
      return false;
  }
  return true;
}

}  // namespace js_value
