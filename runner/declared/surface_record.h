#pragma once
// Surface records: JSON object text a declared surface is restored from,
// read strictly (at most 32 nested containers, messages naming the byte
// offset) and converted into a value of the resource's declared shape, with
// the path in every message.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "plan/value.h"

namespace plan {
struct Plan;
}

namespace runner {

inline constexpr std::size_t kSurfaceRecordMax = 16'777'216;
inline constexpr int kJsonNodeNesting = 32;

struct JsonNode;
struct JsonNodeNull {};
using JsonNodeArray = std::vector<JsonNode>;
using JsonNodeObject = std::map<std::string, JsonNode, std::less<>>;

struct JsonNode {
  // Null, a scalar (number, bool or text value), an array or an object.
  std::variant<JsonNodeNull, plan::Value, JsonNodeArray, JsonNodeObject> v;
};

struct JsonCursor {
  std::string_view text;
  std::size_t offset = 0;
};

std::expected<JsonNode, std::string> read_json_node(JsonCursor& cursor, int nesting);

std::expected<plan::Value, std::string> json_node_to_value(const plan::Plan& plan, std::uint32_t type,
                                                           const JsonNode* node, const std::string& path, int depth);

std::expected<plan::Value, std::string> read_surface_record(const plan::Plan& plan, std::uint32_t type,
                                                            std::string_view text);

}  // namespace runner
