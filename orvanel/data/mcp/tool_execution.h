#pragma once
// Runs one tool of the catalogue for tools/call. Never a JSON-RPC error: a
// failure is a tool result with "isError" true and a sentence for the agent.

#include <filesystem>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"

namespace orvanel::notes {
class NotesLibrary;
}  // namespace orvanel::notes

namespace orvanel::mcp {

// {"content":[{"text":..,"type":"text"}],"isError":..}
json::Value tool_result(std::string text, bool is_error);

json::Value call_tool(std::string_view name, const json::Value& arguments,
                      notes::NotesLibrary& library, const std::filesystem::path& actions_dir);

}  // namespace orvanel::mcp
