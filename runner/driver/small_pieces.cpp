#include "runner/driver/small_pieces.h"

#include <array>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/white_space.h"

namespace runner {

LoopbackCallbackState loopback_callback_state(std::string_view text) {
  LoopbackCallbackState state;
  constexpr std::string_view kWord = "auth.callback ";
  std::size_t start = 0;
  while (start <= text.size()) {
    auto lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::trim_white_space(line);
    if (line.starts_with(kWord)) state.grants.emplace_back(base::trim_white_space(line.substr(kWord.size())));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return state;
}

namespace {
thread_local std::optional<Platform> agent_platform_override;
}  // namespace

std::optional<Platform> thread_agent_platform() { return agent_platform_override; }

ThreadAgentPlatform::ThreadAgentPlatform(std::optional<Platform> platform)
    : previous_(std::exchange(agent_platform_override, platform)) {}
ThreadAgentPlatform::~ThreadAgentPlatform() { agent_platform_override = previous_; }

std::expected<PlatformPair, std::string> current_platform(Platform host, AutomationStart start,
                                                          EnvironmentReader environment) {
  PlatformPair pair{host, host};
  if (!start.automation) return pair;
  if (agent_platform_override) {
    pair.effective = *agent_platform_override;
    return pair;
  }
  auto agent = environment("LORAM_AGENT");
  if (!agent || (*agent != "live" && *agent != "1")) return pair;
  auto name = environment("LORAM_AGENT_PLATFORM");
  if (!name || name->empty()) return pair;
  auto p = platform_named(*name);
  if (!p)
    return std::unexpected(fmt::format(
        "LORAM_AGENT_PLATFORM: unknown platform {}; choose from android, ios, linux, macos, "
        "terminal, tvos, web, windows, watchos, headless",
        *name));
  pair.effective = *p;
  return pair;
}

ImageEncoding image_encoding(std::string_view type, bool quality_given, double quality) {
  ImageEncoding out;
  out.media_type = std::string(type);
  for (char& c : out.media_type)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (out.media_type.empty()) out.media_type = "image/png";
  out.quality = quality;
  out.quality_applies = quality_given && quality >= 0 && quality <= 1;
  return out;
}

CaptureFormat capture_format(std::string_view type, std::optional<double> quality) {
  const ImageEncoding encoding = image_encoding(type, quality.has_value(), quality.value_or(0));
  CaptureFormat format;
  format.media_type = encoding.media_type;
  if (encoding.quality_applies) format.quality = encoding.quality;
  return format;
}

Request new_surface_capture_request(std::string_view surface, std::string_view path,
                                    std::string_view type, std::optional<double> quality) {
  Request request;
  request.method = "GET";
  request.surface = std::make_shared<const SurfaceWork>(SurfaceWork{
      SurfaceWork::Kind::Capture, std::string(surface), std::string(path), capture_format(type, quality)});
  return request;
}

std::optional<HoldRule> find_hold_rule(FaultTable& table, std::string_view url, std::string_view method) {
  std::lock_guard guard(table.rules->lock);
  const FaultRule* best = best_fault_rule(table.rules->rules, RuleFamily::Hold, url, method, true);
  if (!best) return std::nullopt;
  return HoldRule{best->prefix, best->method};
}

}  // namespace runner
