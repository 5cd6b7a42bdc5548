#include "orvanel/data/agents/models.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/core.h>

#include "base/utf.h"
#include "base/white_space.h"
#include "orvanel/data/agents/discovery.h"
#include "orvanel/data/agents/notes.h"
#include "orvanel/data/agents/subprocess.h"
#include "orvanel/data/json/json.h"

namespace orvanel::agents {

namespace {

namespace json = orvanel::json;
namespace fs = std::filesystem;

const json::Node* member(const json::Node& object, std::string_view key) {
  if (object.kind != json::Node::Kind::Object) return nullptr;
  const json::Node* found = nullptr;
  for (const json::Member& m : object.members)
    if (m.key == key) found = &m.value;
  return found;
}

bool has_white_space(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();)
    if (base::is_white_space(base::decode_utf8(s, pos))) return true;
  return false;
}

}  // namespace

void push_model_choice(ModelChoices& list, std::string_view id, std::string_view label) {
  if (id.empty() || id.front() == '-' || has_white_space(id)) return;
  if (std::any_of(list.begin(), list.end(), [&](const auto& c) { return c.first == id; })) return;
  list.emplace_back(std::string(id), std::string(label.empty() ? id : label));
}

void parse_model_list_json(ModelChoices& list, std::string_view bytes, std::string_view tool) {
  auto doc = json::parse_node(bytes);
  if (!doc) return;
  const json::Node* items = &*doc;
  if (const json::Node* models = member(*doc, "models")) items = models;
  if (items->kind != json::Node::Kind::Array) return;
  for (const json::Node& item : items->items) {
    if (item.kind != json::Node::Kind::Object) continue;
    const json::Node* id = nullptr;
    const json::Node* label = nullptr;
    if (tool == "codex") {
      const json::Node* visibility = member(item, "visibility");
      if (visibility && !(visibility->kind == json::Node::Kind::String && visibility->string == "list")) continue;
      id = member(item, "slug");
      label = member(item, "display_name");
    } else {
      id = member(item, "modelId");
      if (!id) id = member(item, "id");
      label = member(item, "displayName");
    }
    if (!id || id->kind != json::Node::Kind::String) continue;
    const bool text_label = label && label->kind == json::Node::Kind::String;
    push_model_choice(list, id->string, text_label ? std::string_view(label->string) : std::string_view(id->string));
  }
}

void parse_ollama_list(ModelChoices& list, std::string_view output) {
  const std::string text = base::sanitize_utf8(output);
  std::string_view rest = text;
  for (std::size_t at = 0; at < rest.size();) {
    std::size_t lf = rest.find('\n', at);
    if (lf == std::string_view::npos) lf = rest.size();
    std::string_view line = rest.substr(at, lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto pieces = base::split_white_space_words(line);
    if (pieces.size() >= 2 && pieces[1] != "ID") push_model_choice(list, pieces[0], pieces[0]);
    at = lf + 1;
  }
}

std::optional<std::string> run_model_list_command(const std::string& executable,
                                                  const std::vector<std::string>& arguments) {
  const std::string dir = scratch_directory();
  SubprocessRequest req;
  req.program = executable;
  req.arguments = arguments;
  req.environment = agent_command_env(executable, dir);
  req.working_directory = dir;
  req.time_limit = std::chrono::seconds(8);
  auto out = run_subprocess(req);
  if (!out || out->status != 0) return std::nullopt;
  return std::move(out->stdout_bytes);
}

ToolModelList list_tool_models(std::string_view tool) {
  ToolModelList r;
  if (tool != "claude" && tool != "codex" && tool != "gemini" && tool != "ollama") return r;
  auto exe = summary_cli_path(tool);
  if (!exe) {
    r.message = "CLI not found.";
    return r;
  }
  r.found = true;
  bool fallback = false;
  if (tool == "claude") {
    push_model_choice(r.models, "sonnet", "Claude Sonnet");
    push_model_choice(r.models, "opus", "Claude Opus");
    push_model_choice(r.models, "fable", "Claude Fable");
  } else if (tool == "codex") {
    const char* codex_home = std::getenv("CODEX_HOME");
    const char* home = std::getenv("HOME");
    std::optional<fs::path> dir;
    if (codex_home && *codex_home)
      dir = fs::path(codex_home);
    else if (home)
      dir = fs::path(home) / ".codex";
    if (dir) {
      std::ifstream in(*dir / "models_cache.json", std::ios::binary);
      std::ostringstream buf;
      if (in && (buf << in.rdbuf()) && base::is_valid_utf8(buf.str()))
        parse_model_list_json(r.models, buf.str(), "codex");
    }
    if (r.models.empty()) r.message = "Run Codex once, then refresh.";
  } else if (tool == "gemini") {
    if (auto out = run_model_list_command(*exe, {"models", "list", "--output-format", "json"}))
      parse_model_list_json(r.models, *out, "gemini");
    if (r.models.empty()) {
      push_model_choice(r.models, "auto", "Auto");
      r.message = "Sign in to Gemini and refresh for more models.";
      fallback = true;
    }
  } else {
    auto out = run_model_list_command(*exe, {"list"});
    if (!out) {
      r.message = "Open Ollama and refresh.";
    } else {
      parse_ollama_list(r.models, *out);
      if (r.models.empty()) r.message = "Install an Ollama model, then refresh.";
    }
  }
  if (!r.models.empty() && !fallback)
    r.message = r.models.size() == 1 ? std::string("1 model") : fmt::format("{} models", r.models.size());
  return r;
}

}  // namespace orvanel::agents
