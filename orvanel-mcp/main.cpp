// orvanel-mcp: serves the user's meetings, notes, dictations and voice
// commands to AI agents over MCP, one JSON-RPC message per line on standard
// input and one answer per line on standard output.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fault.h"
#include "orvanel/data/mcp/mcp_cli.h"
#include "orvanel/data/mcp/mcp_rpc.h"
#include "orvanel/data/mcp/mcp_stdio.h"
#include "orvanel/data/mcp/tool_catalogue.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/remote/remote_modes.h"

namespace {

[[noreturn]] void usage_and_exit() {
  std::fputs(std::string(orvanel::mcp::kMcpUsage).c_str(), stderr);
  std::exit(orvanel::mcp::kMcpExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a closed pipe must fail with an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto options = orvanel::mcp::parse_mcp_command_line(args);
  if (!options) usage_and_exit();
  std::filesystem::path data_dir = options->data_dir
                                       ? std::filesystem::path(*options->data_dir)
                                       : orvanel::notes::NotesLibrary::data_directory();

  // The built-in tool catalogue is checked before anything is served.
  std::string fault;
  if (!base::catch_internal_fault([] { orvanel::mcp::tool_catalogue(); }, fault)) {
    std::fprintf(stderr, "orvanel-mcp: %s\n", fault.c_str());
    return orvanel::mcp::kMcpExitFailed;
  }

  switch (orvanel::mcp::mcp_mode(*options)) {
    case orvanel::mcp::McpMode::tunnel:
      return orvanel::remote::run_tunnel_mode(*options, data_dir);
    case orvanel::mcp::McpMode::http:
      return orvanel::remote::run_http_mode(*options, data_dir);
    case orvanel::mcp::McpMode::stdio:
      break;
  }

  orvanel::notes::NotesLibrary library(data_dir);
  std::filesystem::path actions_dir = data_dir / "Actions";
  orvanel::mcp::run_mcp_stdio_loop(stdin, stdout, [&](std::string_view line) {
    return orvanel::mcp::answer_line(line, library, actions_dir);
  });
  return orvanel::mcp::kMcpExitOk;
}
