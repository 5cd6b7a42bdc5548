#pragma once
// The process layer: a careful wrapper over the system's process calls.
// Every child starts in a process group (or session) of its own with default
// signal dispositions and an empty mask; no descriptor but its three
// standard streams reaches it; ids below 2 are never signalled; and a write
// to a child that has gone is an error value, never a SIGPIPE.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/error.h"
#include "vorn/fd.h"

namespace vorn {

struct StdioSpec {
  enum class Kind : std::uint8_t { Pipe = 0, Null = 1, Fd = 2 };
  Kind kind = Kind::Null;
  int fd = -1;  // Fd: handed over; closed by spawn_process in every case

  static StdioSpec pipe() { return {Kind::Pipe, -1}; }
  static StdioSpec null() { return {Kind::Null, -1}; }
  static StdioSpec given(int fd) { return {Kind::Fd, fd}; }
};

struct SpawnRequest {
  StdioSpec stdin_spec = StdioSpec::null();
  StdioSpec stdout_spec = StdioSpec::null();
  StdioSpec stderr_spec = StdioSpec::null();
  std::string program;  // executed directly, never looked up on a search path
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // the whole environment
  std::string cwd;
  std::optional<std::string> argv0;
  bool new_session = false;
};

struct SpawnedProcess {
  pid_t pid = -1;
  UniqueFd stdin_fd;   // write end, when stdin was a pipe
  UniqueFd stdout_fd;  // read ends, when they were pipes
  UniqueFd stderr_fd;
};

// Consumes the request (its given descriptors are closed in every case).
SysResult<SpawnedProcess> spawn_process(SpawnRequest request);

SysResult<void> signal_process(pid_t pid, int signal);
SysResult<void> signal_group(pid_t pgid, int signal);
bool group_alive(pid_t pgid);
SysResult<std::vector<pid_t>> group_members(pid_t pgid);
std::vector<pid_t> group_members_or_empty(pid_t pgid);
SysResult<pid_t> process_group_of(pid_t pid);
// Microseconds since 1970, or none when the process cannot be examined.
std::optional<std::uint64_t> process_start_time(pid_t pid);
// A new value at every boot.
std::optional<std::string> boot_session_id();
std::optional<int> signal_number(std::string_view name);
// The name of a signal number as the platform numbers it ("SIGTERM"), or
// "SIG" and the number.
std::string signal_name(int signal);
bool is_executable(std::string_view path);

struct UserAccount {
  std::string home;
  std::string shell;
};
std::optional<UserAccount> user_account();

using ExitHook = void (*)();
void register_exit_hook(ExitHook hook);

// Blocks until the process has ended, without reaping it, then calls `exited`.
void watch_exit(pid_t pid, const std::function<void()>& exited);

// Writes to a child's input. A reader that has gone is the error EPIPE; the
// signal that the write raises is taken back on this thread, so it never
// reaches the process.
SysResult<std::size_t> write_child_input(int fd, std::string_view bytes);

// The descriptors this process has open (from /proc/self/fd).
std::vector<int> open_descriptors();

}  // namespace vorn
