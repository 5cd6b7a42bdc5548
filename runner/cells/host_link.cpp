#include "runner/cells/host_link.h"

#include <utility>

#include "js/value/json.h"

namespace runner {
namespace {

BusyTime to_busy_time(HostLink::Clock::duration d) {
  using namespace std::chrono;
  if (d <= HostLink::Clock::duration::zero()) return {};
  auto secs = duration_cast<seconds>(d);
  auto nanos = duration_cast<nanoseconds>(d - secs);
  return BusyTime{static_cast<std::uint64_t>(secs.count()), static_cast<std::uint32_t>(nanos.count())};
}

HostLink::Clock::duration saturating_add(HostLink::Clock::duration a, HostLink::Clock::duration b) {
  if (b > HostLink::Clock::duration::zero() && a > HostLink::Clock::duration::max() - b)
    return HostLink::Clock::duration::max();
  return a + b;
}

std::string forward(const ExtensionHandler& real, std::string_view request) {
  if (!real || !*real) return std::string(kNotSupportedAnswer);
  return (*real)(request);
}

}  // namespace

void HostLink::set_base_sink(ExtensionHandler handler) {
  std::lock_guard lock(base_mutex_);
  base_sink_ = std::move(handler);
}

void HostLink::set_scoped_sink(ExtensionHandler handler, ExtensionHandler scoped_override) {
  std::lock_guard lock(scoped_mutex_);
  scoped_sink_ = std::move(handler);
  scoped_override_ = std::move(scoped_override);
}

void HostLink::set_waker(WakeCallback waker) {
  std::lock_guard lock(waker_mutex_);
  waker_ = std::move(waker);
}

ExtensionHandler HostLink::shared_cell_current() const {
  {
    std::lock_guard lock(scoped_mutex_);
    if (scoped_override_) return scoped_override_;
    if (scoped_sink_) return scoped_sink_;
  }
  std::lock_guard lock(base_mutex_);
  return base_sink_;
}

ExtensionHandler HostLink::shared_cell_current_base_first() const {
  {
    std::lock_guard lock(base_mutex_);
    if (base_sink_) return base_sink_;
  }
  std::lock_guard lock(scoped_mutex_);
  return scoped_override_ ? scoped_override_ : scoped_sink_;
}

void HostLink::shared_cell_wake(std::string_view hint) const {
  WakeCallback waker;
  {
    std::lock_guard lock(waker_mutex_);
    waker = waker_;
  }
  if (waker && *waker) (*waker)(hint);
}

void HostLink::set_extension_answers(std::optional<ExtensionAnswers> table) {
  std::optional<ExtensionAnswers> previous;
  {
    std::lock_guard lock(answers_mutex_);
    previous = std::exchange(answers_, std::move(table));
  }
}

bool HostLink::has_extension_answers() const {
  std::lock_guard lock(answers_mutex_);
  return answers_.has_value();
}

void HostLink::busy_mark(bool running, Clock::time_point now) {
  std::lock_guard lock(busy_mutex_);
  if (!busy_start_ && running) {
    busy_start_ = now;
  } else if (busy_start_ && !running) {
    auto elapsed = now - *busy_start_;
    if (elapsed > Clock::duration::zero()) busy_total_ = saturating_add(busy_total_, elapsed);
    busy_start_.reset();
  }
}

BusyTime HostLink::busy_elapsed(Clock::time_point now) const {
  std::lock_guard lock(busy_mutex_);
  auto total = busy_total_;
  if (busy_start_ && now > *busy_start_) total = saturating_add(total, now - *busy_start_);
  return to_busy_time(total);
}

std::string HostLink::intercept_extension_call(const ExtensionHandler& real, std::string_view request) const {
  auto parsed = js_value::parse_json_text(request);
  if (!parsed || !parsed->as_object()) return forward(real, request);
  const js_value::JsonValue* extension = parsed->find("extension");
  const js_value::JsonValue* sync = parsed->find("sync");
  if (!extension || !extension->as_string() || !sync || !sync->as_string()) return forward(real, request);
  std::string key = *extension->as_string() + "." + *sync->as_string();
  if (const js_value::JsonValue* owner = parsed->find("owner"); owner && owner->as_string()) key += "#" + *owner->as_string();
  bool forward_call = false;
  {
    std::lock_guard lock(answers_mutex_);
    if (!answers_) return std::string(kNotSupportedAnswer);
    auto it = answers_->find(key);
    if (it == answers_->end()) return std::string(kNotSupportedAnswer);
    if (it->second) return *it->second;
    forward_call = true;  // a known key without an answer: the real handler answers
  }
  return forward_call ? forward(real, request) : std::string(kNotSupportedAnswer);
}

}  // namespace runner
