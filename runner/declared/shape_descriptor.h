#pragma once
// Answer shape descriptors: a declared answer type flattened into a list
// value, kept beside a kept surface answer, and the rule for when a kept
// descriptor still fits the current one (the order and repetition of a text
// type's literals do not matter).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plan/value.h"

namespace plan {
struct Plan;
}

namespace runner {

inline constexpr int kMaxShapeDepth = 32;

// The constant text a plan function returns (source kind 1), through its
// forwarding stubs: a body that is precisely "Str s; Return". None otherwise.
std::optional<std::string> constant_text_of_source(const plan::Plan& plan, std::uint8_t source_kind,
                                                   std::uint32_t index);

std::optional<plan::Value> shape_descriptor(const plan::Plan& plan, std::uint32_t type);

struct ShapeNode {
  std::uint8_t kind = 0;
  std::string name;
  std::shared_ptr<const ShapeNode> element;
  std::vector<std::pair<std::string, ShapeNode>> entries;
};

bool operator==(const ShapeNode& a, const ShapeNode& b);

std::optional<ShapeNode> parse_shape_descriptor(const plan::Value& value);
bool shapes_fit(const plan::Value& kept, const plan::Value& current);

}  // namespace runner
