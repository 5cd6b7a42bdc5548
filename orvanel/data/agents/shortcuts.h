#pragma once
// The user's system shortcuts, listed by the platform's Shortcuts command
// line ("/usr/bin/shortcuts list"). The list is cached for two minutes and
// refreshed in the background, so callers never wait for the tool.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::agents {

inline constexpr std::string_view kShortcutsTool = "/usr/bin/shortcuts";

// The names in the tool's output: one per line (a carriage return before the
// line feed dropped), trimmed, empty ones left out, sorted by bytes.
std::vector<std::string> parse_shortcut_names(std::string_view output);

// Runs the tool; an empty list when it is missing, fails or runs too long.
std::vector<std::string> read_system_shortcuts();

class ShortcutsCache {
 public:
  using Clock = std::chrono::steady_clock;
  // `refresh` produces a fresh list; `start` runs a refresh body elsewhere
  // (a detached thread in the program, inline in tests).
  ShortcutsCache(std::function<std::vector<std::string>()> refresh,
                 std::function<void(std::function<void()>)> start);

  // The cached list (possibly empty or old); starts one refresh when the
  // list was never refreshed or is 120 seconds old or older.
  std::vector<std::string> list(Clock::time_point now);

 private:
  struct Shared {
    std::mutex lock;
    std::optional<Clock::time_point> refreshed;
    std::vector<std::string> names;
    std::atomic<bool> running{false};
  };
  std::function<std::vector<std::string>()> refresh_;
  std::function<void(std::function<void()>)> start_;
  std::shared_ptr<Shared> shared_;
};

// The process-wide list: under LORAM_AGENT the two fixed names, else the cache
// over the tool with a thread "orvanel-shortcuts-list" for each refresh.
std::vector<std::string> list_system_shortcuts();

}  // namespace orvanel::agents
