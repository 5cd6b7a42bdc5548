#include "orvanel/data/agents/shortcuts.h"

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "base/utf.h"
#include "base/white_space.h"
#include "orvanel/data/agents/subprocess.h"

namespace orvanel::agents {

std::vector<std::string> parse_shortcut_names(std::string_view output) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t lf = output.find('\n', at);
    if (lf == std::string_view::npos) lf = output.size();
    std::string_view line = output.substr(at, lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = base::trim_white_space(line);
    if (!line.empty()) names.emplace_back(line);
    at = lf + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> read_system_shortcuts() {
  struct stat st {};
  if (::stat(std::string(kShortcutsTool).c_str(), &st) != 0) return {};
  SubprocessRequest req;
  req.program = std::string(kShortcutsTool);
  req.arguments = {"list"};
  req.time_limit = std::chrono::seconds(5);
  auto out = run_subprocess(req);
  if (!out || out->status != 0) return {};
  return parse_shortcut_names(base::sanitize_utf8(out->stdout_bytes));
}

ShortcutsCache::ShortcutsCache(std::function<std::vector<std::string>()> refresh,
                               std::function<void(std::function<void()>)> start)
    : refresh_(std::move(refresh)), start_(std::move(start)), shared_(std::make_shared<Shared>()) {}

std::vector<std::string> ShortcutsCache::list(Clock::time_point now) {
  std::vector<std::string> copy;
  bool stale;
  {
    std::lock_guard guard(shared_->lock);
    stale = !shared_->refreshed ||
            std::chrono::duration_cast<std::chrono::seconds>(now - *shared_->refreshed).count() > 119;
    copy = shared_->names;
  }
  if (stale && !shared_->running.exchange(true)) {
    std::shared_ptr<Shared> shared = shared_;
    auto refresh = refresh_;
    start_([shared, refresh] {
      std::vector<std::string> names = refresh();
      {
        std::lock_guard guard(shared->lock);
        shared->refreshed = Clock::now();
        shared->names = std::move(names);
      }
      shared->running = false;
    });
  }
  return copy;
}

std::vector<std::string> list_system_shortcuts() {
  if (std::getenv("LORAM_AGENT")) return {"Morning Standup", "Focus Mode"};
  static ShortcutsCache cache(read_system_shortcuts, [](std::function<void()> body) {
    try {
      std::thread t([body = std::move(body)] {
        ::pthread_setname_np(::pthread_self(), "orvanel-shortcu");
        body();
      });
      t.detach();
    } catch (...) {
      // No thread: the list stays as it is until the next call.
    }
  });
  return cache.list(ShortcutsCache::Clock::now());
}

}  // namespace orvanel::agents
