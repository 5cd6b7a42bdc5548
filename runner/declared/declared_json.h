#pragma once
// JSON documents as values of the types the plan declares for them: a silent
// form that says only whether a document fits, a located form that names the
// first problem and where it is, and a lenient form for answers whose
// records may carry more members than the type names.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "js/value/json.h"
#include "plan/value.h"

namespace plan {
struct Plan;
}

namespace runner {

// " at {location}" for a non-empty location, else nothing.
std::string location_suffix(std::string_view location);

std::optional<plan::Value> decode_declared_json(const plan::Plan& plan, std::uint32_t type,
                                                const js_value::JsonValue& document);

std::expected<plan::Value, std::string> decode_declared_json_at(const plan::Plan& plan, std::uint32_t type,
                                                                const js_value::JsonValue& document,
                                                                std::string_view location = {});

// As the silent form, except that a record ignores members its type does not
// name, and a record type without fields takes any document.
std::optional<plan::Value> value_from_json(const plan::Plan& plan, std::uint32_t type,
                                           const js_value::JsonValue& json);

// The "passwords" option of an object text: the listed texts, the empty list
// when there is no such member, none when it is not an array of strings.
std::optional<std::vector<std::string>> read_passwords_option(std::string_view json_text);

}  // namespace runner
