#include "orvanel/data/mcp/mcp_cli.h"

namespace orvanel::mcp {

std::optional<McpOptions> parse_mcp_command_line(std::span<const std::string> args) {
  McpOptions options;
  std::size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    std::optional<std::string>* required = nullptr;
    std::optional<std::string>* optional = nullptr;
    if (arg == "--data-dir") {
      required = &options.data_dir;
    } else if (arg == "--public-url") {
      required = &options.public_url;
    } else if (arg == "--access-code") {
      required = &options.access_code;
    } else if (arg == "--http") {
      optional = &options.http;
    } else if (arg == "--tunnel") {
      optional = &options.tunnel;
    } else {
      return std::nullopt;
    }
    if (required != nullptr) {
      if (i + 1 >= args.size()) return std::nullopt;
      *required = args[i + 1];
      i += 2;
      continue;
    }
    // An optional value is the next argument unless that is another option.
    if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
      *optional = args[i + 1];
      i += 2;
    } else {
      *optional = std::string();
      i += 1;
    }
  }
  return options;
}

McpMode mcp_mode(const McpOptions& options) {
  if (options.tunnel) return McpMode::tunnel;
  if (options.http) return McpMode::http;
  return McpMode::stdio;
}

}  // namespace orvanel::mcp
