#pragma once
// The HTTP and tunnel modes of orvanel-mcp: choose the address, public URL
// and access code from the command line and settings, start the server (and
// the tunnel), write the start-up lines, and serve until the process ends.

#include <filesystem>
#include <string>

#include "orvanel/data/mcp/mcp_cli.h"

namespace orvanel::remote {

// The access code: --access-code, else the settings' code (each only when
// not blank; used untrimmed), else a new one.
std::string choose_access_code(const mcp::McpOptions& options, const std::string& settings_code);

// Both return only on a failed start, with the exit status, after writing
// "orvanel-mcp: <error>" to standard error.
int run_http_mode(const mcp::McpOptions& options, const std::filesystem::path& data_dir);
int run_tunnel_mode(const mcp::McpOptions& options, const std::filesystem::path& data_dir);

}  // namespace orvanel::remote
