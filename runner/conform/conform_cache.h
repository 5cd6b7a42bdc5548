#pragma once
// Checking that a value stored from outside the plan's code (an answer, a
// kept answer, a module's write-back, a commit's result) still has its
// declared type. Lists are remembered per list type: the next check of that
// type re-checks only the elements that are not identical to the remembered
// list's, so a long list that changes a little costs little.

#include <cstdint>
#include <map>

#include "plan/value.h"

namespace plan {
struct Plan;
}

namespace runner {

class ConformCache {
 public:
  bool conform_value(const plan::Plan& plan, const plan::Value& value, std::uint32_t type);
  std::uint64_t elements_checked() const { return elements_checked_; }

 private:
  bool conform(const plan::Plan& plan, const plan::Value& value, std::uint32_t type);
  bool conform_list(const plan::Plan& plan, const plan::Value& value, std::uint32_t type, std::uint32_t elem);

  std::map<std::uint32_t, plan::Value> lists_;
  std::uint64_t elements_checked_ = 0;
  bool borrowed_ = false;
};

}  // namespace runner
