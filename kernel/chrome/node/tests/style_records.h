#pragma once
// Style records for the node tests, parsed from the inputs given.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>

#include "kernel/style/parser.h"

namespace kernel::chrome {

// A record holding each property parsed from its input.
inline std::shared_ptr<style::StyleRecord> record(std::initializer_list<std::pair<style::PropertyId, style::StyleInput>> d) {
  auto r = std::make_shared<style::StyleRecord>();
  for (const auto& [p, in] : d) EXPECT_TRUE(style::parse_style_value(*r, p, in).has_value());
  return r;
}

}  // namespace kernel::chrome
