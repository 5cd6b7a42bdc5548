#include "js/value/shape.h"

#include "num/template.h"
#include "plan/plan.h"

namespace js_value {

std::string shape_phrase(const ValueShape& shape) {
  std::string out;
  const ValueShape* s = &shape;
  while (const ShapeOption* o = s->as_option()) {
    out += "null or ";
    s = o->element.get();
  }
  struct Phrase {
    const char* operator()(const ShapeNumber&) const { return "a number"; }
    const char* operator()(const ShapeBool&) const { return "a bool"; }
    const char* operator()(const ShapeStr&) const { return "a string"; }
    const char* operator()(const ShapeUnit&) const { return "null"; }
    const char* operator()(const ShapeOption&) const { return ""; }
    const char* operator()(const ShapeList&) const { return "an array"; }
    const char* operator()(const ShapeRecord&) const { return "an object"; }
  };
  out += std::visit(Phrase{}, s->v);
  return out;
}

}  // namespace js_value

namespace js_value {

std::expected<ValueShape, std::string> shape_of_plan_type(const plan::Plan& plan,
                                                          std::uint32_t type, std::uint64_t depth) {
  using Error = std::unexpected<std::string>;
  if (depth > kMaxShapeDepth) return Error(std::string("a shape nests deeper than 64"));
  if (type >= plan.types.size()) {
    std::string msg;
    num::push_template(msg, "no type row {}", type);
    return Error(std::move(msg));
  }
  const plan::TypeRow& row = plan.types[type];
  switch (static_cast<std::uint8_t>(row.kind)) {
    case 0:
      return ValueShape::number();
    case 1:
      return ValueShape::boolean();
    case 2:
      return ValueShape::str();
    case 3:
      return ValueShape::unit();
    case 4:
    case 5: {
      if (!row.elem) return Error(std::string("an option or list without an element type"));
      auto element = shape_of_plan_type(plan, *row.elem, depth + 1);
      if (!element) return element;
      return row.kind == plan::TypeKind::Option ? ValueShape::option(std::move(*element))
                                                : ValueShape::list(std::move(*element));
    }
    default:
      break;
  }
  const std::uint64_t end = std::uint64_t{row.fields.first} + row.fields.count;
  if (end > plan.fields.size()) return Error(std::string("a record's fields run past the table"));
  std::vector<ShapeField> fields;
  fields.reserve(row.fields.count);
  for (std::uint64_t i = row.fields.first; i < end; ++i) {
    const plan::FieldRow& field = plan.fields[i];
    std::string name(plan::expect_plan_string(plan, field.name));
    auto shape = shape_of_plan_type(plan, field.ty, depth + 1);
    if (!shape) return shape;
    fields.push_back(shape_field(std::move(name), std::move(*shape)));
  }
  return ValueShape::record(std::move(fields));
}

}  // namespace js_value
