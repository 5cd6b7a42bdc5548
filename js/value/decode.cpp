#include "js/value/decode.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "num/template.h"

namespace js_value {

namespace {

using Result = std::expected<plan::Value, std::string>;

std::string_view kind_name(const JsonValue& json) {
  struct Name {
    std::string_view operator()(const JsonNull&) const { return "null"; }
    std::string_view operator()(bool) const { return "a bool"; }
    std::string_view operator()(const JsonNumber&) const { return "a number"; }
    std::string_view operator()(const std::string&) const { return "a string"; }
    std::string_view operator()(const JsonArray&) const { return "an array"; }
    std::string_view operator()(const JsonObject&) const { return "an object"; }
  };
  return std::visit(Name{}, json.v);
}

std::unexpected<std::string> mismatch(const ValueShape& shape, const JsonValue& json) {
  std::string out;
  num::push_template(out, "expected {}, got {}", shape_phrase(shape), kind_name(json));
  return std::unexpected(std::move(out));
}

std::unexpected<std::string> field_error(std::string_view tmpl, std::string_view name) {
  std::string out;
  num::push_template(out, tmpl, name);
  return std::unexpected(std::move(out));
}

// `phrased` is the shape named in a kind mismatch: the outermost of the
// option layers in front of `shape` ("null or a string"), else `shape`.
Result decode(const JsonValue& json, const ValueShape& shape, bool lenient,
              const ValueShape* phrased = nullptr);

Result decode_record(const JsonValue& json, const ShapeRecord& record, const ValueShape& phrased,
                     bool lenient) {
  const JsonObject* members = json.as_object();
  if (members == nullptr) return mismatch(phrased, json);
  std::vector<plan::Value> values;
  values.reserve(record.fields.size());
  for (const ShapeField& field : record.fields) {
    const JsonValue* member = json.find(field.name);
    if (member == nullptr) {
      if (lenient && field.shape->as_option() != nullptr) {
        values.push_back(plan::Value::none());
        continue;
      }
      return field_error("field `{}` is missing", field.name);
    }
    Result inner = decode(*member, *field.shape, lenient);
    if (!inner) {
      std::string out;
      num::push_template(out, "field `{}`: {}", field.name, inner.error());
      return std::unexpected(std::move(out));
    }
    values.push_back(std::move(*inner));
  }
  if (!lenient) {
    std::vector<std::string_view> names;
    names.reserve(record.fields.size());
    for (const ShapeField& field : record.fields)
      names.push_back(field.name);
    std::sort(names.begin(), names.end());
    for (const JsonMember& m : *members) {
      if (!std::binary_search(names.begin(), names.end(), std::string_view(m.key)))
        return field_error("field `{}` is not in the shape", m.key);
    }
  }
  return plan::record_value(std::move(values));
}

Result decode(const JsonValue& json, const ValueShape& shape, bool lenient,
              const ValueShape* phrased) {
  if (phrased == nullptr) phrased = &shape;
  if (const ShapeOption* option = shape.as_option()) {
    if (json.is_null()) return plan::Value::none();
    Result inner = decode(json, *option->element, lenient, phrased);
    if (!inner) return inner;
    return plan::some_value(std::move(*inner));
  }
  if (const ShapeList* list = shape.as_list()) {
    const JsonArray* items = json.as_array();
    if (items == nullptr) return mismatch(*phrased, json);
    std::vector<plan::Value> values;
    values.reserve(items->size());
    for (const JsonValue& item : *items) {
      Result inner = decode(item, *list->element, lenient);
      if (!inner) return inner;
      values.push_back(std::move(*inner));
    }
    return plan::list_value(std::move(values));
  }
  if (const ShapeRecord* record = shape.as_record())
    return decode_record(json, *record, shape, lenient);
  if (std::holds_alternative<ShapeNumber>(shape.v)) {
    const JsonNumber* n = json.as_number();
    if (n == nullptr) return mismatch(*phrased, json);
    const double d = json_number_to_double(*n);
    if (!std::isfinite(d)) return std::unexpected(std::string("a non-finite number"));
    return plan::Value::number(d);
  }
  if (std::holds_alternative<ShapeBool>(shape.v)) {
    const bool* b = json.as_bool();
    if (b == nullptr) return mismatch(*phrased, json);
    return plan::Value::boolean(*b);
  }
  if (std::holds_alternative<ShapeStr>(shape.v)) {
    const std::string* s = json.as_string();
    if (s == nullptr) return mismatch(*phrased, json);
    return plan::text_value(*s);
  }
  // Unit.
  if (!json.is_null()) return mismatch(*phrased, json);
  return plan::Value::unit();
}

}  // namespace

std::expected<plan::Value, std::string> value_from_json(const JsonValue& json,
                                                        const ValueShape& shape, bool lenient) {
  return decode(json, shape, lenient);
}

TextDecodeResult value_from_json_text(std::string_view text, const ValueShape& shape) {
  auto tree = parse_json_text(text);
  if (!tree) return tree.error();
  return value_from_json(*tree, shape, true);
}

}  // namespace js_value
