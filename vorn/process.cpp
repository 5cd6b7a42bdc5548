#include "vorn/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/fault.h"
#include "base/utf.h"

namespace vorn {
namespace {

SysError invalid_input(std::string_view message) { return io_error(message, EINVAL); }

// The names a caller may give, and the platform's numbers for them.
struct SignalName {
  std::string_view name;
  int number;
};
constexpr SignalName kSignals[] = {
    {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT}, {"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM},
    {"SIGSTOP", SIGSTOP}, {"SIGCONT", SIGCONT}, {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
};
// Names reported for the end of a child, beyond those a caller may send.
constexpr SignalName kReportedSignals[] = {
    {"SIGILL", SIGILL}, {"SIGTRAP", SIGTRAP}, {"SIGABRT", SIGABRT}, {"SIGFPE", SIGFPE},
    {"SIGBUS", SIGBUS}, {"SIGSEGV", SIGSEGV}, {"SIGPIPE", SIGPIPE}, {"SIGALRM", SIGALRM},
};

// Moves a descriptor below 3 to the lowest free number of at least 3.
SysResult<void> lift(UniqueFd& fd) {
  if (!fd.valid() || fd.get() >= 3) return {};
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return std::unexpected(os_error(errno));
  fd.reset(moved);
  return {};
}

struct ProcStat {
  char state = '?';
  pid_t pgrp = 0;
  unsigned long long start_ticks = 0;
};

std::optional<ProcStat> read_proc_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name is in parentheses and may hold spaces: read after the last ')'.
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  ProcStat out;
  pid_t ppid;
  fields >> out.state >> ppid >> out.pgrp;
  std::string skip;
  for (int i = 0; i < 16; ++i) fields >> skip;  // fields 6 to 21
  fields >> out.start_ticks;                    // field 22
  if (!fields) return std::nullopt;
  return out;
}

std::mutex g_hooks_mutex;
std::vector<ExitHook> g_hooks;
std::atomic<pid_t> g_hooks_pid{0};
std::once_flag g_hooks_installed;

void run_exit_hooks() {
  if (::getpid() != g_hooks_pid.load()) return;
  std::unique_lock lock(g_hooks_mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  std::vector<ExitHook> hooks = g_hooks;
  lock.unlock();
  for (ExitHook hook : hooks) hook();
}

}  // namespace

SysResult<SpawnedProcess> spawn_process(SpawnRequest request) {
  // The given descriptors belong to the request from here on.
  UniqueFd given[3];
  StdioSpec* specs[3] = {&request.stdin_spec, &request.stdout_spec, &request.stderr_spec};
  for (int i = 0; i < 3; ++i)
    if (specs[i]->kind == StdioSpec::Kind::Fd) given[i].reset(specs[i]->fd);

  auto has_nul = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
  std::vector<std::string> argv_text;
  argv_text.push_back(request.argv0 ? *request.argv0 : request.program);
  for (auto& a : request.args) argv_text.push_back(a);
  std::vector<std::string> env_text;
  bool nul = has_nul(request.program) || has_nul(request.cwd);
  for (auto& a : argv_text) nul = nul || has_nul(a);
  for (auto& [name, value] : request.env) {
    if (name.empty() || name.find('=') != std::string::npos)
      return std::unexpected(invalid_input("an environment name that is empty or has `=`"));
    nul = nul || has_nul(name) || has_nul(value);
    env_text.push_back(name + "=" + value);
  }
  if (nul) return std::unexpected(invalid_input("a NUL in an argument"));
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child's end of each stream and the caller's.
  UniqueFd child_end[3], parent_end[3];
  for (int i = 0; i < 3; ++i) {
    switch (specs[i]->kind) {
      case StdioSpec::Kind::Pipe: {
        int p[2];
        if (::pipe2(p, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
        // stdin: the child reads p[0]; stdout, stderr: the child writes p[1].
        child_end[i].reset(i == 0 ? p[0] : p[1]);
        parent_end[i].reset(i == 0 ? p[1] : p[0]);
        break;
      }
      case StdioSpec::Kind::Null:
        break;
      case StdioSpec::Kind::Fd:
        child_end[i] = std::move(given[i]);
        break;
    }
    if (auto r = lift(child_end[i]); !r) return std::unexpected(r.error());
  }

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  if (int e = ::posix_spawnattr_init(&attr); e != 0) return std::unexpected(os_error(e));
  if (int e = ::posix_spawn_file_actions_init(&actions); e != 0) {
    ::posix_spawnattr_destroy(&attr);
    return std::unexpected(os_error(e));
  }
  auto cleanup = [&] {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
  };
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  flags |= request.new_session ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
  int e = ::posix_spawnattr_setflags(&attr, flags);
  if (e == 0) e = ::posix_spawnattr_setsigdefault(&attr, &all);
  if (e == 0) e = ::posix_spawnattr_setsigmask(&attr, &none);
  if (e == 0 && !request.new_session) e = ::posix_spawnattr_setpgroup(&attr, 0);
  for (int i = 0; e == 0 && i < 3; ++i) {
    if (child_end[i].valid())
      e = ::posix_spawn_file_actions_adddup2(&actions, child_end[i].get(), i);
    else
      e = ::posix_spawn_file_actions_addopen(&actions, i, "/dev/null", O_RDWR, 0);
  }
  // Nothing but the three streams reaches the child, even a descriptor
  // opened elsewhere without close-on-exec.
  if (e == 0) e = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (e == 0) e = ::posix_spawn_file_actions_addchdir_np(&actions, request.cwd.c_str());
  if (e != 0) {
    cleanup();
    return std::unexpected(os_error(e));
  }
  pid_t pid = -1;
  e = ::posix_spawn(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data());
  cleanup();
  if (e != 0) return std::unexpected(os_error(e));
  SpawnedProcess out;
  out.pid = pid;
  out.stdin_fd = std::move(parent_end[0]);
  out.stdout_fd = std::move(parent_end[1]);
  out.stderr_fd = std::move(parent_end[2]);
  return out;
}

SysResult<void> signal_process(pid_t pid, int signal) {
  if (pid < 2) return std::unexpected(invalid_input("not a child's pid"));
  if (::kill(pid, signal) != 0) return std::unexpected(os_error(errno));
  return {};
}

SysResult<void> signal_group(pid_t pgid, int signal) {
  if (pgid < 2) return std::unexpected(invalid_input("not a child's process group"));
  if (::kill(-pgid, signal) != 0) return std::unexpected(os_error(errno));
  return {};
}

SysResult<std::vector<pid_t>> group_members(pid_t pgid) {
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return std::unexpected(io_error("could not list process group", errno));
  std::vector<pid_t> members;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || pid <= 0) continue;
    auto stat = read_proc_stat(static_cast<pid_t>(pid));
    if (!stat) continue;  // gone meanwhile
    if (stat->pgrp == pgid && stat->state != 'Z') members.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(d);
  return members;
}

std::vector<pid_t> group_members_or_empty(pid_t pgid) {
  auto m = group_members(pgid);
  return m ? std::move(*m) : std::vector<pid_t>{};
}

bool group_alive(pid_t pgid) {
  if (pgid < 2) return false;
  if (::kill(-pgid, 0) != 0 && errno != EPERM) return false;
  auto members = group_members(pgid);
  return !members || !members->empty();
}

SysResult<pid_t> process_group_of(pid_t pid) {
  pid_t g = ::getpgid(pid);
  if (g < 0) return std::unexpected(os_error(errno));
  return g;
}

std::optional<std::uint64_t> process_start_time(pid_t pid) {
  auto stat = read_proc_stat(pid);
  if (!stat) return std::nullopt;
  std::ifstream in("/proc/stat");
  std::string word;
  std::uint64_t boot = 0;
  while (in >> word) {
    if (word == "btime") {
      in >> boot;
      break;
    }
  }
  long ticks = ::sysconf(_SC_CLK_TCK);
  if (boot == 0 || ticks <= 0) return std::nullopt;
  std::uint64_t since_boot_us = stat->start_ticks * 1000000ull / static_cast<std::uint64_t>(ticks);
  return boot * 1000000ull + since_boot_us;
}

std::optional<std::string> boot_session_id() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  if (!std::getline(in, id) || id.empty() || id.size() > 64 || !base::is_valid_utf8(id)) return std::nullopt;
  return id;
}

std::optional<int> signal_number(std::string_view name) {
  for (const auto& s : kSignals)
    if (s.name == name) return s.number;
  return std::nullopt;
}

std::string signal_name(int signal) {
  for (const auto& s : kSignals)
    if (s.number == signal) return std::string(s.name);
  for (const auto& s : kReportedSignals)
    if (s.number == signal) return std::string(s.name);
  return "SIG" + std::to_string(signal);
}

bool is_executable(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  std::string p(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, p.c_str(), X_OK, AT_EACCESS) == 0;
}

std::optional<UserAccount> user_account() {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  return UserAccount{entry.pw_dir ? entry.pw_dir : "", entry.pw_shell ? entry.pw_shell : ""};
}

void register_exit_hook(ExitHook hook) {
  g_hooks_pid = ::getpid();
  {
    std::lock_guard guard(g_hooks_mutex);
    bool present = false;
    for (ExitHook h : g_hooks) present = present || h == hook;
    if (!present) g_hooks.push_back(hook);
  }
  std::call_once(g_hooks_installed, [] { std::atexit(run_exit_hooks); });
}

void watch_exit(pid_t pid, const std::function<void()>& exited) {
  siginfo_t info;
  for (;;) {
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) break;
    if (errno != EINTR) break;
  }
  base::check(info.si_pid != 0 || errno == ECHILD, "a blocking wait observes an exit");
  exited();
}

SysResult<std::size_t> write_child_input(int fd, std::string_view bytes) {
  // Block SIGPIPE on this thread for the write; a SIGPIPE the write raises
  // stays pending on this thread and is taken back before the mask returns.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n;
  do {
    n = ::write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  int err = errno;
  if (n < 0 && err == EPIPE && !was_pending) {
    struct timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (n < 0) return std::unexpected(os_error(err));
  return static_cast<std::size_t>(n);
}

std::vector<int> open_descriptors() {
  std::vector<int> out;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return out;
  int own = ::dirfd(d);
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end != '\0' || fd == own) continue;
    out.push_back(static_cast<int>(fd));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vorn
