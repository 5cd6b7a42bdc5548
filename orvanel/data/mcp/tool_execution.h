#pragma once
// Runs one tool of the catalogue for tools/call. Never a JSON-RPC error: a
// failure is a tool result with "isError" true and a sentence for the agent.

#include <filesystem>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"

namespace orvanel {

class NotesLibrary;

// {"content":[{"text":..,"type":"text"}],"isError":..}
json::Value tool_result(std::string text, bool is_error);

json::Value call_tool(std::string_view name, const json::Value& arguments, NotesLibrary& library,
                      const std::filesystem::path& actions_dir);

}  // namespace orvanel
