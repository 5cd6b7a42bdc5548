#pragma once
// The seven tools that tools/list offers: names, descriptions for the agent,
// argument schemas and behaviour hints. The descriptions are part of the
// product's interface and are kept word for word. The catalogue is data
// (tool_catalogue.json, built into the program as one text), read and
// checked once, when first asked for.

#include <expected>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"

namespace orvanel::mcp {

// The built-in catalogue text.
extern const std::string_view kToolCatalogueJson;

// The tool objects, in catalogue order. A built-in catalogue that does not
// pass `read_tool_catalogue` is an internal fault.
const json::Array& tool_catalogue();
// The result of tools/list as compact JSON text ({"tools":[...]}), made once.
const std::string& tool_list_text();

// Reads a catalogue text ({"tools": [...]}) and checks its shape: every tool
// has a unique name, a description, an object input schema whose required
// names are among its properties, each property with a type, and the four
// behaviour hints. The reason comes back when it is not a catalogue.
std::expected<json::Array, std::string> read_tool_catalogue(std::string_view text);

}  // namespace orvanel::mcp
