#pragma once
// The steps of a runner's creation that the turn loop supplies to the
// record's creation hooks.
#include <span>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "runner/record/runner.h"

namespace runner {

// The names of the plan's resources that may keep an answer across
// launches (every resource not flagged transient), sorted, each once.
std::vector<std::string> keeping_resource_names(const plan::Plan& plan);

class TurnCreationSteps : public CreationSteps {
 public:
  // The stored "loram.kept." keys that no resource of the plan keeps an
  // answer in, in the order given.
  std::vector<std::string> orphan_kept_keys(const plan::Plan& plan, std::span<const std::string> keys) override;
};

}  // namespace runner
