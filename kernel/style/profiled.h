#pragma once
// Colours in named colour profiles: "color(--name c1 ... / alpha)", the
// built-in profiles and the ones the running session declared, held in one
// process-wide table of at most 1024 entries.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/style/color.h"

namespace kernel::style {

struct SessionProfile {
  std::string name;           // "--" included
  std::string first, second;  // what identifies the profile to the host
};
// Installs the session's profiles on this thread for the scope's life.
class ScopedSessionProfiles {
 public:
  explicit ScopedSessionProfiles(const std::vector<SessionProfile>* profiles);
  ~ScopedSessionProfiles();
  ScopedSessionProfiles(const ScopedSessionProfiles&) = delete;
  ScopedSessionProfiles& operator=(const ScopedSessionProfiles&) = delete;

 private:
  const std::vector<SessionProfile>* previous_;
};

struct ProfiledColorEntry {
  std::vector<float> components;
  std::string text;  // canonical
  // A built-in profile's platform colour space, or a session profile's two texts.
  std::string colour_space;
  std::string session_first, session_second;
  float alpha = 1;
};
inline constexpr std::size_t kProfiledColorLimit = 1024;

std::optional<Color> parse_profiled_color(std::string_view text);
std::shared_ptr<const ProfiledColorEntry> profiled_color_entry(std::uint16_t index);

}  // namespace kernel::style
