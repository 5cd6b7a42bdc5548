#include "platform/desktop/desktop.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

extern char** environ;

namespace platform {

bool MemoryPasteboard::set_text(std::string_view text) {
  std::lock_guard guard(lock_);
  text_ = std::string(text);
  return true;
}

std::optional<std::string> MemoryPasteboard::text() const {
  std::lock_guard guard(lock_);
  return text_;
}

bool is_openable_target(std::string_view target) {
  return !target.empty() && target.front() != '-' && target.find('\0') == std::string_view::npos;
}

bool XdgOpener::open(std::string_view target) {
  if (!is_openable_target(target)) return false;
  std::string arg(target);
  char program[] = "xdg-open";
  char* argv[] = {program, arg.data(), nullptr};
  // The opener runs detached in its own process group; a double fork keeps
  // it from becoming a zombie of this process.
  pid_t first = ::fork();
  if (first < 0) return false;
  if (first == 0) {
    ::setsid();
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    pid_t child = 0;
    int rc = ::posix_spawnp(&child, program, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    ::_exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RecordingOpener::open(std::string_view target) {
  if (!is_openable_target(target)) return false;
  std::lock_guard guard(lock_);
  opened_.emplace_back(target);
  return true;
}

std::vector<std::string> RecordingOpener::opened() const {
  std::lock_guard guard(lock_);
  return opened_;
}

}  // namespace platform
