// Test support: the pinned DejaVu fonts through the tests' own fontconfig file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/text/fonts.h"

namespace platform::text::testing {

inline const std::filesystem::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

inline FontConfig test_config() {
  auto config = FontConfig::from_file(std::filesystem::path(ORV_TEST_DIR) / "fonts.conf");
  if (!config) throw std::runtime_error(config.error());
  return *config;
}

}  // namespace platform::text::testing
