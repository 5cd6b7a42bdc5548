#pragma once
// The fake agent program, copied into a test's own "bin" folder.

#include <filesystem>
#include <initializer_list>

namespace orvanel::agents {

// Creates `bin` and puts a copy of the fake agent in it under each name.
inline void install_fake_agents(const std::filesystem::path& bin, std::initializer_list<const char*> names) {
  std::filesystem::create_directories(bin);
  for (const char* name : names)
    std::filesystem::copy_file(ORVANEL_FAKE_AGENT, bin / name);
}

}  // namespace orvanel::agents
