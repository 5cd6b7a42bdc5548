#pragma once
// The frame-health stand-in of a build that links no frame-health product:
// it collects nothing, explains why in words a developer can act on, and
// answers every report in the collector's own versioned formats with an
// "unavailable" record.

#include <functional>
#include <optional>
#include <string>

#include "front/core/batch_value.h"

namespace front::kit {

class NoFrameHealth {
 public:
  struct Explanation {
    std::string title;
    std::string message;
  };
  // `mode` is the information list's "LoramFrameHealthMode" text, if any.
  explicit NoFrameHealth(const std::optional<std::string>& mode);

  const Explanation& explanation() const { return explanation_; }
  core::ValueMap metrics(const core::ValueMap& extra) const;
  // Hands the report's JSON bytes (keys sorted) to `done` before returning.
  void report(const core::ValueMap& extra, const std::function<void(const std::string&)>& done) const;
  core::ValueMap track(const core::ValueMap& extra) const;
  core::ValueMap capture() const;
  core::ValueMap live_facts() const;
  core::ValueMap overlay() const;

 private:
  Explanation explanation_;
};

}  // namespace front::kit
