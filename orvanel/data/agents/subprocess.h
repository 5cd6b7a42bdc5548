#pragma once
// Runs one external program to completion with a hard time limit and
// captures what it writes. Used for every agent command-line tool.
//
// The child runs in a process group of its own. At the time limit the whole
// group is killed, and when the child has exited whatever it left running
// in its group is killed too, so no call leaves processes behind. Each
// output stream keeps at most `output_limit` bytes (the rest is read and
// dropped, and the result says so), and the input is written while the
// output is read, so neither side can block the other.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvanel::agents {

struct SubprocessRequest {
  std::string program;  // a path, or a name looked up on PATH
  std::vector<std::string> arguments;
  // When present, the child's whole environment (later pairs win).
  std::optional<std::vector<std::pair<std::string, std::string>>> environment;
  std::optional<std::string> working_directory;
  std::string input;
  std::chrono::seconds time_limit{30};
  std::size_t output_limit = std::size_t{16} << 20;
};

struct SubprocessOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int status = 0;  // exit code, or -1 when a signal ended the child
  bool stdout_truncated = false;
  bool stderr_truncated = false;
};

inline constexpr std::string_view kTimeoutMessage = "The CLI took too long to respond.";

// The output, or a failure text: the system's message and " (os error N)"
// when the program could not be started, or the time-out message.
std::expected<SubprocessOutput, std::string> run_subprocess(const SubprocessRequest& request);

}  // namespace orvanel::agents
