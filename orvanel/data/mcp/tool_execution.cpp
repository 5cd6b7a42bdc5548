#include "orvanel/data/mcp/tool_execution.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/notes/tool_records.h"
#include "orvanel/data/records/voice_command.h"
#include "orvanel/data/records/voice_command_library.h"

namespace orvanel::mcp {
namespace {

template <typename Record>
json::Value answer(const notes::NotesResult<Record>& result) {
  if (!result) return tool_result(result.error(), true);
  auto text = notes::output_json(*result);
  if (!text) return tool_result(text.error(), true);
  return tool_result(std::move(*text), false);
}

// The voice commands of `Actions` and of its `Proposed` folder; files that
// cannot be used are listed by name and reason, approved ones first.
json::Value list_actions(const std::filesystem::path& actions_dir) {
  records::LoadedActions approved = records::load_actions(actions_dir, false);
  records::LoadedActions proposed = records::load_actions(actions_dir, true);
  json::Array actions, proposals, invalid;
  for (const records::ActionEntry& e : approved.entries)
    actions.push_back(voice_action_to_value(e.action));
  for (const records::ActionEntry& e : proposed.entries)
    proposals.push_back(voice_action_to_value(e.action));
  for (const records::LoadedActions* loaded : {&approved, &proposed}) {
    for (const records::InvalidActionFile& f : loaded->invalid) {
      invalid.emplace_back(records::action_file_display_name(f.path) + ": " + f.error);
    }
  }
  json::Value output = json::Object{{"actions", json::Value(std::move(actions))},
                                    {"invalid", json::Value(std::move(invalid))},
                                    {"proposed", json::Value(std::move(proposals))}};
  return tool_result(json::to_string(json::sort_json_keys(output)), false);
}

// What one proposal may hold: no real command comes near, and past these a
// proposal would only cost time and memory, at once and at every later
// listing of the commands.
constexpr std::size_t kProposalTextLimit = 4096;  // bytes of one text
constexpr std::size_t kProposalListLimit = 64;    // entries of one list

// The first text or list of the arguments past the limits, described.
std::optional<std::string> oversized(const json::Value& value, const std::string& where) {
  if (value.is_string() && value.as_string().size() > kProposalTextLimit)
    return fmt::format("`{}` is longer than {} bytes.", where, kProposalTextLimit);
  if (value.is_array()) {
    const json::Array& items = value.as_array();
    if (items.size() > kProposalListLimit)
      return fmt::format("`{}` holds more than {} entries.", where, kProposalListLimit);
    for (std::size_t i = 0; i < items.size(); ++i)
      if (auto found = oversized(items[i], fmt::format("{}[{}]", where, i))) return found;
  }
  if (value.is_object()) {
    for (const auto& [key, member] : value.as_object()) {
      if (key.size() > kProposalTextLimit)
        return fmt::format("A key of `{}` is longer than {} bytes.", where, kProposalTextLimit);
      if (auto found = oversized(member, where.empty() ? key : where + "." + key)) return found;
    }
  }
  return std::nullopt;
}

// Saves a new proposal; the user approves it in the application.
json::Value propose_action(const json::Value& arguments, const std::filesystem::path& actions_dir) {
  if (auto found = oversized(arguments, "")) return tool_result("Invalid action: " + *found, true);
  auto action = records::voice_action_from_value(arguments);
  if (!action) {
    return tool_result("Invalid action: " + records::describe_action_json_error(action.error()),
                       true);
  }
  std::vector<std::string> problems = action->problems();
  if (!problems.empty()) return tool_result("Invalid action: " + problems.front(), true);
  auto written = records::create_action_in(*action, actions_dir / "Proposed");
  if (!written) return tool_result("Invalid action: " + written.error(), true);

  std::string text = "Proposed \"" + action->name +
                     "\". The user approves it in TM Orvanel \u203a Settings \u203a Voice "
                     "Commands before it can run.";
  std::vector<std::string> collisions =
      records::action_collisions(*action, records::load_actions(actions_dir, false).entries);
  if (!collisions.empty()) {
    text += " Note: these phrases are already used at the same scope: ";
    for (std::size_t i = 0; i < collisions.size(); ++i) {
      if (i) text += ", ";
      text += collisions[i];
    }
    text += ".";
  }
  return tool_result(std::move(text), false);
}

}  // namespace

json::Value tool_result(std::string text, bool is_error) {
  return json::Object{
      {"content", json::Array{json::Object{{"text", json::Value(std::move(text))},
                                           {"type", json::Value("text")}}}},
      {"isError", json::Value(is_error)},
  };
}

json::Value call_tool(std::string_view name, const json::Value& arguments,
                      notes::NotesLibrary& library, const std::filesystem::path& actions_dir) {
  if (name == "propose_action") return propose_action(arguments, actions_dir);
  if (name == "list_actions") return list_actions(actions_dir);
  auto args = notes::read_tool_arguments(arguments);
  if (!args) {
    return tool_result(
        "Invalid arguments: " + notes::NotesLibrary::describe_json_error(args.error()) + ".", true);
  }
  if (name == "get_meeting") return answer(library.meeting(*args));
  if (name == "search_notes") return answer(library.search(*args));
  if (name == "list_meetings") return answer(library.list(*args));
  if (name == "list_action_items") return answer(library.action_items(*args));
  if (name == "search_dictations") return answer(library.dictations(*args));
  return tool_result("Unknown tool '" + std::string(name) + "'.", true);
}

}  // namespace orvanel::mcp
