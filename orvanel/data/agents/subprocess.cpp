#include "orvanel/data/agents/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <fmt/format.h>


extern char** environ;

namespace orvanel::agents {

namespace {

std::string os_error(int err) { return fmt::format("{} (os error {})", std::strerror(err), err); }

struct Pipe {
  int fd[2] = {-1, -1};
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void close_end(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

using Clock = std::chrono::steady_clock;

}  // namespace

std::expected<SubprocessOutput, std::string> run_subprocess(const SubprocessRequest& req) {
  Pipe in, out, err;
  for (Pipe* p : {&in, &out, &err})
    if (::pipe2(p->fd, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  if (req.working_directory) posix_spawn_file_actions_addchdir_np(&actions, req.working_directory->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> args;
  args.push_back(req.program);
  args.insert(args.end(), req.arguments.begin(), req.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  std::vector<char*> envp;
  if (req.environment) {
    std::vector<std::pair<std::string, std::string>> merged;
    for (const auto& [k, v] : *req.environment) {
      auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& p) { return p.first == k; });
      if (it != merged.end())
        it->second = v;
      else
        merged.emplace_back(k, v);
    }
    for (const auto& [k, v] : merged)
      env_text.push_back(k + "=" + v);
    for (std::string& e : env_text)
      envp.push_back(e.data());
    envp.push_back(nullptr);
  }

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, req.program.c_str(), &actions, &attr, argv.data(),
                          req.environment ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(os_error(rc));
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  for (int fd : {in.fd[1], out.fd[0], err.fd[0]})
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (req.input.empty()) in.close_end(1);

  SubprocessOutput result;
  std::size_t written = 0;
  const auto deadline = Clock::now() + req.time_limit;
  std::optional<Clock::time_point> drain_until;  // after the child's exit
  bool exited = false;
  int wait_status = 0;
  char buf[65536];

  auto take = [&](int& fd, std::string& into, bool& truncated) {
    while (true) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        std::size_t room = req.output_limit > into.size() ? req.output_limit - into.size() : 0;
        into.append(buf, std::min<std::size_t>(room, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) > room) truncated = true;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      ::close(fd);  // end of file or a read error
      fd = -1;
      return;
    }
  };

  while (true) {
    if (!exited) {
      pid_t w = ::waitpid(pid, &wait_status, WNOHANG);
      if (w == pid) {
        exited = true;
        // Whatever the child left running in its group goes with it.
        ::kill(-pid, SIGKILL);
        drain_until = Clock::now() + std::chrono::seconds(2);
      } else if (w < 0 && errno != EINTR) {
        ::kill(-pid, SIGKILL);
        return std::unexpected(os_error(errno));
      } else if (Clock::now() >= deadline) {
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
        return std::unexpected(std::string(kTimeoutMessage));
      }
    }
    if (out.fd[0] < 0 && err.fd[0] < 0 && exited) break;
    if (exited && drain_until && Clock::now() >= *drain_until) break;

    pollfd fds[3];
    nfds_t n = 0;
    if (out.fd[0] >= 0) fds[n++] = {out.fd[0], POLLIN, 0};
    if (err.fd[0] >= 0) fds[n++] = {err.fd[0], POLLIN, 0};
    if (in.fd[1] >= 0) fds[n++] = {in.fd[1], POLLOUT, 0};
    ::poll(fds, n, 25);
    if (out.fd[0] >= 0) take(out.fd[0], result.stdout_bytes, result.stdout_truncated);
    if (err.fd[0] >= 0) take(err.fd[0], result.stderr_bytes, result.stderr_truncated);
    if (in.fd[1] >= 0) {
      while (written < req.input.size()) {
        std::size_t chunk = std::min<std::size_t>(req.input.size() - written, 0x7fffffff);
        ssize_t w = ::write(in.fd[1], req.input.data() + written, chunk);
        if (w > 0) {
          written += static_cast<std::size_t>(w);
          continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) break;
        written = req.input.size();  // the child stopped reading
      }
      if (written >= req.input.size()) in.close_end(1);
    }
  }
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

}  // namespace orvanel::agents
