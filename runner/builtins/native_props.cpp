#include "runner/builtins/native_props.h"

#include <cmath>

#include "num/js_number.h"
#include "plan/opcodes.h"
#include "runner/builtins/text_ops.h"
#include "runner/vm/json_text.h"

namespace runner {

using plan::Value;

namespace {

const js_value::JsonValue kNullShape{};

const js_value::JsonValue* member(const js_value::JsonValue& shape, std::string_view name) {
  return shape.as_object() != nullptr ? shape.find(name) : nullptr;
}

}  // namespace

bool write_shaped_json(const Value& value_in, const js_value::JsonValue& shape_in,
                       std::string& out) {
  const Value* value = &value_in;
  const js_value::JsonValue* shape = &shape_in;
  while (value->is_option() && !value->is_none()) {
    if (const js_value::JsonValue* inner = member(*shape, "o")) shape = inner;
    value = value->option_value();
  }
  const Value& v = *value;
  if (v.is_number()) {
    double d = v.as_number();
    if (std::isfinite(d)) {
      num::push_js_number(out, d);
    } else {
      out.append("null");
    }
    return true;
  }
  if (v.is_bool()) {
    out.append(v.as_bool() ? "true" : "false");
    return true;
  }
  if (v.is_text()) {
    push_json_string(v.as_text(), out);
    return true;
  }
  if (v.is_none()) {
    out.append("null");
    return true;
  }
  if (v.is_list()) {
    const js_value::JsonValue* element = member(*shape, "l");
    if (element == nullptr) return false;
    out.push_back('[');
    bool first = true;
    for (const Value& e : v.elements()) {
      if (!first) out.push_back(',');
      first = false;
      if (!write_shaped_json(e, *element, out)) return false;
    }
    out.push_back(']');
    return true;
  }
  if (v.is_record()) {
    const js_value::JsonValue* fields = member(*shape, "r");
    if (fields == nullptr || fields->as_array() == nullptr) return false;
    const js_value::JsonArray& entries = *fields->as_array();
    auto values = v.elements();
    out.push_back('{');
    bool first = true;
    for (std::size_t i = 0; i < values.size() && i < entries.size(); ++i) {
      if (values[i].is_none()) continue;
      const js_value::JsonArray* entry = entries[i].as_array();
      if (entry == nullptr || entry->empty() || (*entry)[0].as_string() == nullptr) return false;
      if (!first) out.push_back(',');
      first = false;
      push_json_string(*(*entry)[0].as_string(), out);
      out.push_back(':');
      const js_value::JsonValue& field_shape = entry->size() > 1 ? (*entry)[1] : kNullShape;
      if (!write_shaped_json(values[i], field_shape, out)) return false;
    }
    out.push_back('}');
    return true;
  }
  return false;  // unit
}

std::expected<Value, VmFault> native_props_text(std::span<const Value> pairs, std::uint64_t pc) {
  auto mismatch = [&] {
    return std::unexpected(VmFault::at(VmFaultKind::TypeMismatch, pc,
                                       static_cast<std::uint64_t>(plan::Opcode::NativeProps)));
  };
  std::string out = "{";
  std::string text;
  bool first = true;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const Value& key = pairs[i];
    const Value* value = &pairs[i + 1];
    if (value->is_none()) continue;
    text.clear();
    std::string_view name;
    if (key.is_text()) {
      name = key.as_text();
      if (value->is_option()) value = value->option_value();
      if (!append_plain_text(*value, text)) return mismatch();
    } else if (key.is_list() && key.elements().size() == 2 && key.elements()[0].is_text() &&
               key.elements()[1].is_text()) {
      name = key.elements()[0].as_text();
      auto shape = js_value::parse_json_text(key.elements()[1].as_text());
      if (!shape) return mismatch();
      if (!write_shaped_json(*value, *shape, text)) return mismatch();
    } else {
      return mismatch();
    }
    if (!first) out.push_back(',');
    first = false;
    push_json_string(name, out);
    out.push_back(':');
    push_json_string(text, out);
    if (out.size() > kTextLimit) {
      return std::unexpected(VmFault::at(VmFaultKind::StringTooLong, pc));
    }
  }
  out.push_back('}');
  if (out.size() > kTextLimit) return std::unexpected(VmFault::at(VmFaultKind::StringTooLong, pc));
  return plan::text_value(out);
}

}  // namespace runner
