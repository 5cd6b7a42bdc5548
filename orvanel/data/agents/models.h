#pragma once
// The models each notes-writing tool offers: Claude's built-in three, Codex's
// own cache file, and what Gemini and Ollama list when asked.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvanel::agents {

using ModelChoices = std::vector<std::pair<std::string, std::string>>;  // id, label

// One tool's models with its status line.
struct ToolModelList {
  ModelChoices models;
  std::string message;
  bool found = false;
};

// Appends the choice unless its id is empty, starts with "-", holds white
// space or is listed already; an empty label becomes the id.
void push_model_choice(ModelChoices& list, std::string_view id, std::string_view label);
// The choices in a JSON listing ("codex": its cache file; others: a model list).
void parse_model_list_json(ModelChoices& list, std::string_view bytes, std::string_view tool);
// The choices in "ollama list" output.
void parse_ollama_list(ModelChoices& list, std::string_view output);
// The tool's output for a listing command (8-second limit), or none.
std::optional<std::string> run_model_list_command(const std::string& executable,
                                                  const std::vector<std::string>& arguments);
// Looks up the tool's models ("claude", "codex", "gemini", "ollama").
ToolModelList list_tool_models(std::string_view tool);

}  // namespace orvanel::agents
