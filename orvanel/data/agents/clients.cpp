#include "orvanel/data/agents/clients.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <vector>

#include "base/utf.h"
#include "base/white_space.h"
#include "orvanel/data/agents/discovery.h"
#include "orvanel/data/agents/subprocess.h"
#include "orvanel/data/json/json.h"

namespace orvanel::agents {

namespace {

namespace json = orvanel::json;

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buf).str();
}

bool contains_plain_or_escaped(std::string_view text, const std::string& needle) {
  if (needle.empty()) return false;
  if (text.find(needle) != std::string_view::npos) return true;
  std::string escaped;
  for (char c : needle) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return text.find(escaped) != std::string_view::npos;
}

const json::Node* member(const json::Node& object, std::string_view key) {
  if (object.kind != json::Node::Kind::Object) return nullptr;
  for (const json::Member& m : object.members)
    if (m.key == key) return &m.value;
  return nullptr;
}

bool is_string(const json::Node* node, std::string_view want) {
  return node && node->kind == json::Node::Kind::String && node->string == want;
}

std::string_view scheme_of(std::string_view url) {
  std::size_t colon = url.find(':');
  return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

}  // namespace

std::string_view client_config_relative_path(AgentKind kind) {
  switch (kind) {
    case AgentKind::Cursor:
      return ".cursor/mcp.json";
    case AgentKind::VsCode:
      return "Library/Application Support/Code/User/mcp.json";
    case AgentKind::ClaudeDesktop:
      return "Library/Application Support/Claude/extensions-installations.json";
    case AgentKind::ClaudeCode:
    case AgentKind::Codex:
      break;
  }
  return "";
}

ClientWorkspace system_workspace() {
  ClientWorkspace w;
  w.has_url_handler = [](std::string_view url) {
    std::string_view scheme = scheme_of(url);
    if (scheme.empty()) return false;
    auto tool = find_agent_executable("xdg-mime", "");
    if (!tool) return false;
    SubprocessRequest req;
    req.program = *tool;
    req.arguments = {"query", "default", "x-scheme-handler/" + std::string(scheme)};
    req.time_limit = std::chrono::seconds(5);
    auto out = run_subprocess(req);
    return out && out->status == 0 && !base::trim_white_space(out->stdout_bytes).empty();
  };
  // Linux has no application bundles: no application is found by identifier.
  w.app_path_for_bundle_id = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
  return w;
}

AgentStatus server_entry_status(std::string_view text, std::string_view helper_path) {
  const std::string helper = base::sanitize_utf8(helper_path);
  if (contains_plain_or_escaped(text, helper)) return AgentStatus::Connected;
  std::filesystem::path h(helper);
  std::filesystem::path third = h.parent_path().parent_path().parent_path();
  // Three ancestors exist when going up three levels still leaves a path
  // that is a proper prefix of the helper's folder.
  if (!helper.empty() && h.has_parent_path() && h.parent_path().has_parent_path() &&
      h.parent_path().parent_path().has_parent_path() && !third.empty() &&
      third != h.parent_path().parent_path()) {
    std::string alt = (third / "MacOS/orvanel-mcp").string();
    if (contains_plain_or_escaped(text, alt)) {
      std::error_code e1, e2;
      auto a = std::filesystem::canonical(alt, e1);
      auto b = std::filesystem::canonical(h, e2);
      if (!e1 && !e2 && a == b) return AgentStatus::Connected;
    }
  }
  return text.find("orvanel-mcp") != std::string_view::npos ? AgentStatus::ConnectedElsewhere
                                                              : AgentStatus::NotConnected;
}

bool plugin_listed(AgentKind kind, const std::string& executable, const std::string& home) {
  std::vector<std::string> args{"plugin", "list", "--json"};
  if (kind == AgentKind::Codex) {
    args.emplace_back("--marketplace");
    args.emplace_back(kPluginMarketplace);
  } else if (kind != AgentKind::ClaudeCode) {
    return false;
  }
  auto out = run_agent_command(executable, home, args);
  if (!out) return false;
  auto doc = json::parse_node(*out);
  if (!doc) return false;
  if (kind == AgentKind::ClaudeCode) {
    if (doc->kind != json::Node::Kind::Array) return false;
    for (const json::Node& item : doc->items)
      if (is_string(member(item, "id"), kPluginId) && is_string(member(item, "scope"), "user")) return true;
    return false;
  }
  const json::Node* installed = member(*doc, "installed");
  if (!installed || installed->kind != json::Node::Kind::Array) return false;
  for (const json::Node& item : installed->items)
    if (is_string(member(item, "pluginId"), kPluginId)) return true;
  return false;
}

AgentStatus probe_agent(AgentKind kind, std::string_view helper_path, const std::string& home,
                        const ClientWorkspace& workspace) {
  switch (kind) {
    case AgentKind::ClaudeCode:
    case AgentKind::Codex: {
      std::optional<std::string> exe;
      if (workspace.find_executable)
        exe = workspace.find_executable(kind, home);
      else
        exe = kind == AgentKind::ClaudeCode ? find_claude_cli() : find_agent_executable("codex", home);
      if (!exe) return AgentStatus::Missing;
      if (plugin_listed(kind, *exe, home)) return AgentStatus::Plugin;
      SubprocessRequest req;
      req.program = *exe;
      req.arguments = {"mcp", "get", std::string(kMcpServerName)};
      if (!home.empty()) req.working_directory = home;
      req.time_limit = std::chrono::seconds(15);
      auto out = run_subprocess(req);
      if (!out || out->status != 0) return AgentStatus::NotConnected;
      return server_entry_status(base::sanitize_utf8(out->stdout_bytes), helper_path);
    }
    case AgentKind::Cursor:
    case AgentKind::VsCode: {
      const bool installed = workspace.has_url_handler &&
                             workspace.has_url_handler(kind == AgentKind::Cursor ? "cursor://" : "vscode:");
      if (!installed) return AgentStatus::Missing;
      auto text = read_file(std::filesystem::path(home) / client_config_relative_path(kind));
      if (!text || !base::is_valid_utf8(*text)) return AgentStatus::NotConnected;
      return server_entry_status(*text, helper_path);
    }
    case AgentKind::ClaudeDesktop: {
      if (!workspace.app_path_for_bundle_id || !workspace.app_path_for_bundle_id(kDesktopBundleId))
        return AgentStatus::Missing;
      auto bytes = read_file(std::filesystem::path(home) / client_config_relative_path(kind));
      if (!bytes) return AgentStatus::NotConnected;
      auto doc = json::parse_node(*bytes);
      if (!doc) return AgentStatus::NotConnected;
      const json::Node* ext = member(*doc, "extensions");
      if (!ext || ext->kind != json::Node::Kind::Object) return AgentStatus::NotConnected;
      for (const json::Member& m : ext->members)
        if (m.key == "orvanel" || std::string_view(m.key).ends_with(".orvanel")) return AgentStatus::Connected;
      return AgentStatus::NotConnected;
    }
  }
  return AgentStatus::NotConnected;
}

std::array<AgentStatus, kAgentKindCount> probe_all_agents(std::string_view helper_path,
                                                          const ClientWorkspace& workspace) {
  std::array<AgentStatus, kAgentKindCount> result;
  result.fill(AgentStatus::NotConnected);
  if (std::getenv("LORAM_AGENT")) return result;
  const char* h = std::getenv("HOME");
  const std::string home = h && base::is_valid_utf8(h) ? h : "";
  const std::string helper(helper_path);
  std::vector<std::future<AgentStatus>> jobs;
  for (std::size_t k = 0; k < kAgentKindCount; ++k)
    jobs.push_back(std::async(std::launch::async, [&, k] {
      return probe_agent(static_cast<AgentKind>(k), helper, home, workspace);
    }));
  for (std::size_t k = 0; k < kAgentKindCount; ++k) result[k] = jobs[k].get();
  return result;
}

}  // namespace orvanel::agents
