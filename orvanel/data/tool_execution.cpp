#include "orvanel/data/tool_execution.h"

#include "orvanel/data/notes_library.h"
#include "orvanel/data/tool_records.h"

namespace orvanel {
namespace {

template <typename Record>
json::Value answer(const NotesResult<Record>& result) {
  if (!result) return tool_result(result.error(), true);
  auto text = output_json(*result);
  if (!text) return tool_result(text.error(), true);
  return tool_result(std::move(*text), false);
}

// The voice-command tools join when the voice-command library lands.
json::Value propose_action(const json::Value&, const std::filesystem::path&) {
  return tool_result("Voice commands are not available in this build.", true);
}
json::Value list_actions(const std::filesystem::path&) {
  return tool_result("Voice commands are not available in this build.", true);
}

}  // namespace

json::Value tool_result(std::string text, bool is_error) {
  return json::Object{
      {"content", json::Array{json::Object{{"text", json::Value(std::move(text))},
                                           {"type", json::Value("text")}}}},
      {"isError", json::Value(is_error)},
  };
}

json::Value call_tool(std::string_view name, const json::Value& arguments, NotesLibrary& library,
                      const std::filesystem::path& actions_dir) {
  if (name == "propose_action") return propose_action(arguments, actions_dir);
  if (name == "list_actions") return list_actions(actions_dir);
  auto args = read_tool_arguments(arguments);
  if (!args) {
    return tool_result(
        "Invalid arguments: " + NotesLibrary::describe_json_error(args.error()) + ".", true);
  }
  if (name == "get_meeting") return answer(library.meeting(*args));
  if (name == "search_notes") return answer(library.search(*args));
  if (name == "list_meetings") return answer(library.list(*args));
  if (name == "list_action_items") return answer(library.action_items(*args));
  if (name == "search_dictations") return answer(library.dictations(*args));
  return tool_result("Unknown tool '" + std::string(name) + "'.", true);
}

}  // namespace orvanel
