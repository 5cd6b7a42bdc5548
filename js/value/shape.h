#pragma once
// `ValueShape`: the declared structure that JSON must have to become a value,
// and that a value must have to be written as JSON. Built from a plan type
// for one conversion and dropped after it.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace plan {
struct Plan;
}

namespace js_value {

struct ValueShape;

struct ShapeField {
  std::string name;
  std::unique_ptr<ValueShape> shape;
};

struct ShapeNumber {};
struct ShapeBool {};
struct ShapeStr {};
struct ShapeUnit {};
struct ShapeOption {
  std::unique_ptr<ValueShape> element;
};
struct ShapeList {
  std::unique_ptr<ValueShape> element;
};
// Fields in declared order; names may repeat.
struct ShapeRecord {
  std::vector<ShapeField> fields;
};

struct ValueShape {
  std::variant<ShapeNumber, ShapeBool, ShapeStr, ShapeUnit, ShapeOption, ShapeList, ShapeRecord> v;

  static ValueShape number() { return {ShapeNumber{}}; }
  static ValueShape boolean() { return {ShapeBool{}}; }
  static ValueShape str() { return {ShapeStr{}}; }
  static ValueShape unit() { return {ShapeUnit{}}; }
  static ValueShape option(ValueShape element) {
    return {ShapeOption{std::make_unique<ValueShape>(std::move(element))}};
  }
  static ValueShape list(ValueShape element) {
    return {ShapeList{std::make_unique<ValueShape>(std::move(element))}};
  }
  static ValueShape record(std::vector<ShapeField> fields) {
    return {ShapeRecord{std::move(fields)}};
  }

  const ShapeOption* as_option() const { return std::get_if<ShapeOption>(&v); }
  const ShapeList* as_list() const { return std::get_if<ShapeList>(&v); }
  const ShapeRecord* as_record() const { return std::get_if<ShapeRecord>(&v); }
};

inline ShapeField shape_field(std::string name, ValueShape shape) {
  return ShapeField{std::move(name), std::make_unique<ValueShape>(std::move(shape))};
}

// Shapes nest at most this deep; a type reached deeper fails.
inline constexpr std::uint64_t kMaxShapeDepth = 64;

// The shape of type row `type` of the plan, built at nesting `depth` (0 for
// every caller outside this library). Errors: "a shape nests deeper than 64",
// "no type row {}", "an option or list without an element type", "a record's
// fields run past the table". A text type's literal set is not part of the
// shape (see value_conforms).
std::expected<ValueShape, std::string> shape_of_plan_type(const plan::Plan& plan,
                                                          std::uint32_t type,
                                                          std::uint64_t depth = 0);

// What the shape expects, for "expected {}, got {}": "a number", "a bool",
// "a string", "null", "null or " + the element's phrase, "an array",
// "an object".
std::string shape_phrase(const ValueShape& shape);

}  // namespace js_value
