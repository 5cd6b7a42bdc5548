#include "runner/settlement/module_lookups.h"

#include <algorithm>
#include <array>
#include <utility>

namespace runner {

using js_value::JsonArray;
using js_value::JsonObject;
using js_value::JsonValue;

namespace {

constexpr std::array<std::string_view, 4> kErrorMembers = {"error", "message", "android", "apple"};

JsonValue object_with(std::string key, JsonValue value) {
  return JsonValue(JsonObject{{std::move(key), std::move(value)}});
}

bool same_member(const JsonValue& record, const JsonValue& query, std::string_view key) {
  const auto* a = record.find(key);
  const auto* b = query.find(key);
  return a && b && *a == *b;
}

}  // namespace

bool is_error_object(const JsonValue& value) {
  const auto* object = value.as_object();
  if (!object) return false;
  const auto* error = value.find("error");
  if (!error || !error->as_string()) return false;
  return std::ranges::all_of(*object, [](const js_value::JsonMember& m) {
    return std::ranges::find(kErrorMembers, m.key) != kErrorMembers.end();
  });
}

std::optional<JsonValue> answer_network_query(const NetworkSeamState& state, const NetworkQueryCaller& caller,
                                              const JsonValue& arguments, const JsonValue& query) {
  if (!arguments.as_object()) return std::nullopt;
  const auto* kind = arguments.find("network");
  const auto* kind_text = kind ? kind->as_string() : nullptr;
  if (!kind_text || (*kind_text != "browse" && *kind_text != "resolve")) return std::nullopt;
  const bool resolve = *kind_text == "resolve";

  std::string owner = caller.owner;
  if (resolve) {
    const auto* from = arguments.find("from");
    const auto* from_text = from ? from->as_string() : nullptr;
    if (!from_text || !caller.handler_owner) return std::nullopt;
    auto handler_owner = caller.handler_owner(*from_text);
    if (!handler_owner) return std::nullopt;
    owner = std::move(*handler_owner);
  }

  const JsonValue* held = nullptr;
  if (auto it = state.by_owner.find(owner); it != state.by_owner.end()) held = &it->second;
  if (held && is_error_object(*held)) return *held;
  static const JsonArray kNoServices;
  const JsonArray& services = held && held->as_array() ? *held->as_array() : kNoServices;

  if (!resolve) return object_with("services", JsonValue(services));
  for (const auto& record : services) {
    if (same_member(record, query, "type") && same_member(record, query, "name")) return record;
  }
  return object_with("error", JsonValue(std::string("NotFoundError")));
}

std::optional<JsonValue> lookup_feed(const JsonValue& feeds, const JsonValue& values, std::string_view feed_name) {
  const auto* table = feeds.find("feeds");
  const auto* id = table ? table->find(feed_name) : nullptr;
  const auto* id_text = id ? id->as_string() : nullptr;
  if (!id_text) return std::nullopt;
  const auto* value = values.find(*id_text);
  return value ? *value : JsonValue();
}

}  // namespace runner
