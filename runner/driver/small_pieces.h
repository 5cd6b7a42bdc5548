#pragma once
// Small pieces of the runtime's start and requests: the loopback-callback
// grants of the grants text, the platform the runtime presents (with the
// automation agent's override), image-encoding options, and the hold rule
// that parks a request.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runner/driver/fault_rules.h"
#include "runner/requests/request.h"
#include "runner/vm/platform.h"

namespace runner {

struct LoopbackCallbackState {
  std::vector<std::string> grants;  // the `auth.callback` lines, in order
};
LoopbackCallbackState loopback_callback_state(std::string_view grants_text);

struct PlatformPair {
  Platform host = Platform::Macos;
  Platform effective = Platform::Macos;
};
// The host platform and the effective one. The agent's override
// (`LORAM_AGENT_PLATFORM`, read while `LORAM_AGENT` is "live" or "1") counts
// only for a start marked for automation; a normal start presents the host
// platform whatever the environment holds.
// For a start marked for automation, the owner thread's agent platform, when
// one is set, is the effective platform before any switch is read.
std::expected<PlatformPair, std::string> current_platform(
    Platform host, AutomationStart start, EnvironmentReader environment = process_environment);

// The owner thread's agent platform override (none by default). An
// in-process automation driver sets it for the runners it creates on its
// thread; `ThreadAgentPlatform` puts the previous value back on every path.
std::optional<Platform> thread_agent_platform();
class ThreadAgentPlatform {
 public:
  explicit ThreadAgentPlatform(std::optional<Platform> platform);
  ~ThreadAgentPlatform();
  ThreadAgentPlatform(const ThreadAgentPlatform&) = delete;
  ThreadAgentPlatform& operator=(const ThreadAgentPlatform&) = delete;

 private:
  std::optional<Platform> previous_;
};

struct ImageEncoding {
  std::string media_type;
  double quality = 0;
  bool quality_applies = false;
};
ImageEncoding image_encoding(std::string_view type, bool quality_given, double quality);

// The format of a surface capture, by the image-encoding rule above.
CaptureFormat capture_format(std::string_view type, std::optional<double> quality);
// The request of a surface capture: method "GET", the surface and path as its
// target, the format from the type and quality, every other field empty.
Request new_surface_capture_request(std::string_view surface, std::string_view path,
                                    std::string_view type, std::optional<double> quality);

struct HoldRule {
  std::string prefix;
  std::optional<std::string> method;
};
std::optional<HoldRule> find_hold_rule(FaultTable& table, std::string_view url,
                                       std::string_view method);

}  // namespace runner
