#pragma once
// The host link: cells the runtime shares with the native host side and
// worker threads (the extension handlers, the wake callback, canned
// extension answers, the busy stopwatch). Each cell has its own lock, held
// only to copy or update the cell; no handler or callback runs under it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

using ExtensionHandler = std::shared_ptr<const std::function<std::string(std::string_view)>>;
using WakeCallback = std::shared_ptr<const std::function<void(std::string_view)>>;
// Answer key to answer text; a key without an answer forwards the call.
using ExtensionAnswers = std::map<std::string, std::optional<std::string>, std::less<>>;

inline constexpr std::string_view kDocWatchHint = "doc-watch:doc:/";
inline constexpr std::string_view kNotSupportedAnswer = R"({"error":"NotSupportedError"})";

struct BusyTime {
  std::uint64_t seconds = 0;
  std::uint32_t nanos = 0;  // below 1000000000
  bool operator==(const BusyTime&) const = default;
};

class HostLink {
 public:
  using Clock = std::chrono::steady_clock;  // monotonic; it does not advance while the machine sleeps

  void set_base_sink(ExtensionHandler handler);
  void set_scoped_sink(ExtensionHandler handler, ExtensionHandler scoped_override = nullptr);
  void set_waker(WakeCallback waker);

  // The override, else the scoped handler, else the base handler.
  ExtensionHandler shared_cell_current() const;
  // The base handler, else the override, else the scoped handler.
  ExtensionHandler shared_cell_current_base_first() const;
  void shared_cell_wake(std::string_view hint) const;

  void set_extension_answers(std::optional<ExtensionAnswers> table);
  bool has_extension_answers() const;

  void busy_mark(bool running, Clock::time_point now = Clock::now());
  BusyTime busy_elapsed(Clock::time_point now = Clock::now()) const;

  // The answer of a blocking extension call: a canned answer when the table
  // has one, NotSupportedError when no table is installed or the key is not
  // in it, else the real handler's answer.
  std::string intercept_extension_call(const ExtensionHandler& real, std::string_view request) const;

 private:
  mutable std::mutex base_mutex_, waker_mutex_, scoped_mutex_, answers_mutex_, busy_mutex_;
  ExtensionHandler base_sink_;
  WakeCallback waker_;
  ExtensionHandler scoped_sink_, scoped_override_;
  std::optional<ExtensionAnswers> answers_;
  std::optional<Clock::time_point> busy_start_;
  Clock::duration busy_total_{};
};

}  // namespace runner
