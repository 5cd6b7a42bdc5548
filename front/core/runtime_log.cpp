#include "front/core/runtime_log.h"

#include <syslog.h>

#include <mutex>
#include <utility>

namespace front::core {
namespace {

std::mutex& writer_lock() {
  static std::mutex m;
  return m;
}

RuntimeLogWriter& writer() {
  static RuntimeLogWriter w;
  return w;
}

void system_log(RuntimeLogLevel level, std::string_view line) {
  int priority = level == RuntimeLogLevel::error ? LOG_ERR : level == RuntimeLogLevel::debug ? LOG_DEBUG : LOG_NOTICE;
  syslog(priority, "%.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace

RuntimeLogLevel runtime_log_level(std::uint32_t level) {
  switch (level) {
    case 3: return RuntimeLogLevel::error;
    case 4: return RuntimeLogLevel::debug;
    default: return RuntimeLogLevel::standard;
  }
}

void runtime_log_sink(std::uint32_t level, const std::uint8_t* bytes, std::uint32_t count) {
  if (!bytes && count > 0) return;
  std::string_view line(reinterpret_cast<const char*>(bytes), bytes ? count : 0);
  RuntimeLogWriter w;
  {
    std::lock_guard lock(writer_lock());
    w = writer();
  }
  if (w) {
    w(runtime_log_level(level), line);
  } else {
    system_log(runtime_log_level(level), line);
  }
}

void set_runtime_log_writer(RuntimeLogWriter w) {
  std::lock_guard lock(writer_lock());
  writer() = std::move(w);
}

}  // namespace front::core
