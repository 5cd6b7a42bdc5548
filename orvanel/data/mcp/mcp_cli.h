#pragma once
// The command line of orvanel-mcp: its five options, the mode they select and
// the usage text of a bad command line.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvanel::mcp {

inline constexpr std::string_view kMcpUsage =
    "usage: orvanel-mcp [--data-dir <dir>] [--http [127.0.0.1:8787] --public-url <https://...> "
    "--access-code <code>]\n"
    "A stdio or Streamable HTTP + OAuth 2.1 MCP server for TM Orvanel.\n";

// Exit statuses of the program.
inline constexpr int kMcpExitOk = 0;
inline constexpr int kMcpExitFailed = 1;
inline constexpr int kMcpExitUsage = 64;

// Each option is absent until given; a later occurrence replaces the value.
struct McpOptions {
  std::optional<std::string> data_dir{};
  std::optional<std::string> http{};
  std::optional<std::string> tunnel{};
  std::optional<std::string> public_url{};
  std::optional<std::string> access_code{};

  bool operator==(const McpOptions&) const = default;
};

enum class McpMode { stdio, http, tunnel };

// The arguments after the program path; nothing on a bad command line.
std::optional<McpOptions> parse_mcp_command_line(std::span<const std::string> args);

// Tunnel before HTTP before standard input.
McpMode mcp_mode(const McpOptions& options);

}  // namespace orvanel::mcp
