#pragma once
// The runtime's log lines. Every runtime hands each of its log lines to one
// C callback (installed when the runtime is made); the callback writes the
// line to the system log at the level the runtime asked for: 3 is an error,
// 4 is debug detail, anything else is an ordinary line.

#include <cstdint>
#include <functional>
#include <string_view>

namespace front::core {

enum class RuntimeLogLevel : std::uint8_t { standard, error, debug };

RuntimeLogLevel runtime_log_level(std::uint32_t level);

// The callback the runtime calls (level, the line's bytes, their count). A
// null pointer with a non-zero count writes nothing.
void runtime_log_sink(std::uint32_t level, const std::uint8_t* bytes, std::uint32_t count);

// Where the lines go: by default the system log; tests install their own.
// An empty writer restores the system log.
using RuntimeLogWriter = std::function<void(RuntimeLogLevel, std::string_view)>;
void set_runtime_log_writer(RuntimeLogWriter writer);

}  // namespace front::core
