#pragma once
// The seven tools that tools/list offers: names, descriptions for the agent,
// argument schemas and behaviour hints. The descriptions are part of the
// product's interface and are kept word for word.

#include <cstdint>

#include "orvanel/data/json/json.h"

namespace orvanel::mcp {

// The tool objects, in catalogue order.
json::Array all_tools_schema();
// The eight meeting filters.
json::Object filters_properties();
// "limit" (default `default_limit`, at most `max_limit`) and "offset".
json::Object paging_properties(std::uint64_t default_limit, std::uint64_t max_limit);
// The hints of the read-only tools.
json::Object read_only_annotations();

}  // namespace orvanel::mcp
