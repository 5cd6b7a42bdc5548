#include "js/value/encode.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "num/template.h"

namespace js_value {

namespace {

using Error = std::unexpected<std::string>;

Error outside() {
  return Error(std::string("a value outside its declared shape"));
}

// Field indices in key order, and whether names repeat.
struct KeyOrderView {
  std::vector<std::uint32_t> storage;
  std::span<const std::uint32_t> indices;
  bool shared_names = false;
};

KeyOrderView view_of(const RecordKeyOrder& order, std::size_t field_count) {
  KeyOrderView view;
  if (std::holds_alternative<KeyOrderDeclared>(order)) {
    view.storage.resize(field_count);
    std::iota(view.storage.begin(), view.storage.end(), 0u);
  } else if (const auto* in = std::get_if<KeyOrderInline>(&order)) {
    view.storage.assign(in->indices.begin(), in->indices.begin() + in->count);
    view.shared_names = in->shared_names;
  } else {
    const auto& heap = std::get<KeyOrderHeap>(order);
    view.storage = heap.indices;
    view.shared_names = heap.shared_names;
  }
  view.indices = view.storage;
  return view;
}

// Converts `value` by `shape` into `out`; with `out` null it only checks, in
// declared order, building nothing. `order` is the key order of a record
// shape when a list already computed it.
std::expected<void, std::string> convert(const plan::Value& value, const ValueShape& shape,
                                         JsonValue* out, const RecordKeyOrder* order = nullptr);

std::expected<void, std::string> convert_record(const plan::Value& value, const ShapeRecord& record,
                                                JsonValue* out, const RecordKeyOrder* order) {
  if (!value.is_record()) return outside();
  const auto fields = value.elements();
  if (fields.size() != record.fields.size()) {
    std::string msg;
    num::push_template(msg, "a record with {} fields where the shape has {}",
                       std::uint64_t{fields.size()}, std::uint64_t{record.fields.size()});
    return Error(std::move(msg));
  }
  if (out == nullptr) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto r = convert(fields[i], *record.fields[i].shape, nullptr);
      if (!r) return r;
    }
    return {};
  }
  RecordKeyOrder own;
  if (order == nullptr) {
    own = record_key_order(record.fields);
    order = &own;
  }
  const KeyOrderView keys = view_of(*order, record.fields.size());
  JsonObject members;
  if (keys.shared_names) {
    members.reserve(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      JsonValue member;
      if (!convert(fields[i], *record.fields[i].shape, &member))
        return convert_record(value, record, nullptr, order);
      members.push_back(JsonMember{record.fields[i].name, std::move(member)});
    }
    out->v = sort_members(std::move(members));
    return {};
  }
  members.reserve(keys.indices.size());
  for (std::uint32_t i : keys.indices) {
    JsonValue member;
    // The error reported must not depend on the names' order: look again in
    // declared order.
    if (!convert(fields[i], *record.fields[i].shape, &member))
      return convert_record(value, record, nullptr, order);
    members.push_back(JsonMember{record.fields[i].name, std::move(member)});
  }
  out->v = std::move(members);
  return {};
}

std::expected<void, std::string> convert(const plan::Value& value, const ValueShape& shape,
                                         JsonValue* out, const RecordKeyOrder* order) {
  if (const ShapeOption* option = shape.as_option()) {
    if (!value.is_option()) return outside();
    const plan::Value* held = value.option_value();
    if (held == nullptr) {
      if (out != nullptr) out->v = JsonNull{};
      return {};
    }
    return convert(*held, *option->element, out);
  }
  if (const ShapeList* list = shape.as_list()) {
    if (!value.is_list()) return outside();
    const ShapeRecord* element_record = list->element->as_record();
    RecordKeyOrder element_order;
    if (element_record != nullptr && out != nullptr)
      element_order = record_key_order(element_record->fields);
    JsonArray items;
    if (out != nullptr) items.reserve(value.elements().size());
    for (const plan::Value& item : value.elements()) {
      if (element_record != nullptr && !item.is_record()) return outside();
      JsonValue* slot = nullptr;
      if (out != nullptr) slot = &items.emplace_back();
      auto r =
          convert(item, *list->element, slot, element_record != nullptr ? &element_order : nullptr);
      if (!r) return r;
    }
    if (out != nullptr) out->v = std::move(items);
    return {};
  }
  if (const ShapeRecord* record = shape.as_record())
    return convert_record(value, *record, out, order);
  if (std::holds_alternative<ShapeNumber>(shape.v)) {
    if (!value.is_number()) return outside();
    const double d = value.as_number();
    if (!std::isfinite(d)) return Error(std::string("a non-finite number"));
    if (out != nullptr) out->v = JsonNumber(d);
    return {};
  }
  if (std::holds_alternative<ShapeBool>(shape.v)) {
    if (!value.is_bool()) return outside();
    if (out != nullptr) out->v = value.as_bool();
    return {};
  }
  if (std::holds_alternative<ShapeStr>(shape.v)) {
    if (!value.is_text()) return outside();
    if (out != nullptr) out->v = std::string(value.as_text());
    return {};
  }
  if (!value.is_unit()) return outside();
  if (out != nullptr) out->v = JsonNull{};
  return {};
}

bool name_less(const ShapeField& a, const ShapeField& b) {
  return a.name < b.name;
}

}  // namespace

RecordKeyOrder record_key_order(std::span<const ShapeField> fields) {
  bool increasing = true;
  for (std::size_t i = 1; i < fields.size() && increasing; ++i)
    increasing = name_less(fields[i - 1], fields[i]);
  if (increasing) return KeyOrderDeclared{};
  if (fields.size() <= 16) {
    KeyOrderInline order;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // Search from the end for the place of field i.
      std::size_t place = order.count;
      while (place > 0 && fields[i].name < fields[order.indices[place - 1]].name)
        --place;
      if (place > 0 && fields[order.indices[place - 1]].name == fields[i].name) {
        order.indices[place - 1] = static_cast<std::uint8_t>(i);
        order.shared_names = true;
        continue;
      }
      std::copy_backward(order.indices.begin() + place, order.indices.begin() + order.count,
                         order.indices.begin() + order.count + 1);
      order.indices[place] = static_cast<std::uint8_t>(i);
      ++order.count;
    }
    return order;
  }
  KeyOrderHeap order;
  order.indices.resize(fields.size());
  std::iota(order.indices.begin(), order.indices.end(), 0u);
  std::stable_sort(
      order.indices.begin(), order.indices.end(),
      [&](std::uint32_t a, std::uint32_t b) { return fields[a].name < fields[b].name; });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < order.indices.size(); ++i) {
    if (kept > 0 && fields[order.indices[kept - 1]].name == fields[order.indices[i]].name) {
      order.indices[kept - 1] = order.indices[i];
      order.shared_names = true;
    } else {
      order.indices[kept++] = order.indices[i];
    }
  }
  order.indices.resize(kept);
  return order;
}

std::expected<JsonValue, std::string> value_to_json(const plan::Value& value,
                                                    const ValueShape& shape) {
  JsonValue out;
  auto r = convert(value, shape, &out);
  if (!r) return std::unexpected(std::move(r.error()));
  return out;
}

}  // namespace js_value
