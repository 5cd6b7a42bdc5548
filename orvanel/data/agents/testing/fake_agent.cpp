// A stand-in for the agent command-line tools in tests. Linked (or copied)
// under the name "claude", "codex", "gemini" or "ollama", it answers as that
// tool would, steered by environment variables:
//   FAKE_AGENT_MODE      "ok" (default), "fail", "huge", "hang"
//   FAKE_PLUGIN_LIST     the output of "plugin list --json" (default "[]")
//   FAKE_MCP_GET         the output of "mcp get orvanel"; unset: exit 1
//   FAKE_MODEL_LIST      what "gemini models list" and "ollama list" print;
//                        unset: exit 1
//   FAKE_HELPER_REPLY    what "orvanel-mcp" answers (default: a tool list
//                        holding "search_notes")
//   FAKE_CLAUDE_REPLY    what "claude -p" prints (default: a JSON result)
//   FAKE_AGENT_LOG       a file that receives the name, the arguments (one per
//                        line), then "cwd=", "cwd_mode=" and "stdin_bytes=" lines
// Any other command prints "<name>: " followed by its standard input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  std::string name = argv[0];
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (const char* log = std::getenv("FAKE_AGENT_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", name.c_str());
      for (const auto& a : args) std::fprintf(f, "%s\n", a.c_str());
      std::fclose(f);
    }
  }
  std::string input;
  const bool reads_input = !(args.size() >= 2 && (args[0] == "plugin" || args[0] == "mcp"));
  if (reads_input) input.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  if (const char* log = std::getenv("FAKE_AGENT_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      char cwd[4096] = "";
      struct stat st {};
      if (!::getcwd(cwd, sizeof cwd) || ::stat(cwd, &st) != 0) st.st_mode = 0;
      std::fprintf(f, "cwd=%s\ncwd_mode=%o\nstdin_bytes=%zu\n", cwd, st.st_mode & 0777u, input.size());
      std::fclose(f);
    }
  }
  const char* mode_env = std::getenv("FAKE_AGENT_MODE");
  const std::string_view mode = mode_env ? mode_env : "ok";
  if (mode == "hang") {
    for (;;) ::pause();
  }
  if (mode == "empty") return 0;
  if (mode == "fail_silent") return 2;
  if (mode == "fail") {
    std::fprintf(stderr, "%s: something went wrong\n", name.c_str());
    return 2;
  }
  if (mode == "huge") {
    std::string block(1 << 16, 'x');
    for (int i = 0; i < 1024; ++i)
      if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size()) return 0;
    return 0;
  }
  if (args.size() >= 3 && args[0] == "plugin" && args[1] == "list") {
    const char* list = std::getenv("FAKE_PLUGIN_LIST");
    std::fputs(list ? list : "[]", stdout);
    return 0;
  }
  if (args.size() == 3 && args[0] == "mcp" && args[1] == "get") {
    const char* entry = std::getenv("FAKE_MCP_GET");
    if (!entry) {
      std::fprintf(stderr, "No MCP server found with name: %s\n", args[2].c_str());
      return 1;
    }
    std::fputs(entry, stdout);
    return 0;
  }
  if ((name == "gemini" && !args.empty() && args[0] == "models") ||
      (name == "ollama" && args.size() == 1 && args[0] == "list")) {
    const char* list = std::getenv("FAKE_MODEL_LIST");
    if (!list) return 1;
    std::fputs(list, stdout);
    return 0;
  }
  if (name == "orvanel-mcp") {
    const char* reply = std::getenv("FAKE_HELPER_REPLY");
    if (input.find("tools/list") == std::string::npos) return 1;
    std::fputs(reply ? reply : "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"tools\":[{\"name\":\"search_notes\"}]}}\n",
               stdout);
    return 0;
  }
  if (name == "claude" && !args.empty() && args[0] == "-p") {
    const char* reply = std::getenv("FAKE_CLAUDE_REPLY");
    std::fputs(reply ? reply : "{\"type\":\"result\",\"result\":\"# Claude notes\\n\",\"is_error\":false}", stdout);
    return 0;
  }
  std::cout << name << ": " << input;
  return 0;
}
