#include "front/kit/no_frame_health.h"

#include "front/kit/links.h"

namespace front::kit {

using core::BatchValue;
using core::ValueMap;

namespace {
ValueMap merged(ValueMap record, const ValueMap& extra) {
  for (const auto& [k, v] : extra) record.set(k, v);
  return record;
}
}  // namespace

NoFrameHealth::NoFrameHealth(const std::optional<std::string>& mode) {
  if (mode == "off") {
    explanation_ = {"Frame Health Is Off",
                    "This app turns frame health off with \"frame_health\": { \"mode\": \"off\" } in app.json. To "
                    "measure frame timings, remove that setting and build the app again."};
  } else {
    explanation_ = {"Frame Health Is Unavailable",
                    "This build links no frame health. A host that embeds Loram links the LoramFrameHealth product "
                    "and calls LoramFrameHealth.install(), as the composition that --embed writes does."};
  }
}

ValueMap NoFrameHealth::metrics(const ValueMap& extra) const {
  return merged(ValueMap{{"format", BatchValue(kFrameHealthMetricsFormat)},
                         {"available", BatchValue(false)},
                         {"error", BatchValue("collection-disabled")},
                         {"reason", BatchValue(explanation_.message)}},
                extra);
}

void NoFrameHealth::report(const ValueMap& extra, const std::function<void(const std::string&)>& done) const {
  ValueMap record = merged(ValueMap{{"format", BatchValue("loram.frame-health/2")},
                                    {"available", BatchValue(false)},
                                    {"error", BatchValue("collection-disabled")},
                                    {"reason", BatchValue(explanation_.message)}},
                           extra);
  done(core::to_json(BatchValue(std::move(record))));  // keys in ascending order
}

ValueMap NoFrameHealth::track(const ValueMap& extra) const {
  return merged(ValueMap{{"format", BatchValue("loram.frame-health.track/1")},
                         {"available", BatchValue(false)},
                         {"track", BatchValue(false)},
                         {"reason", BatchValue("collection-disabled")}},
                extra);
}

ValueMap NoFrameHealth::capture() const {
  return ValueMap{{"available", BatchValue(false)},
                  {"capture", BatchValue(false)},
                  {"reason", BatchValue("collection-disabled")}};
}

ValueMap NoFrameHealth::overlay() const {
  return ValueMap{{"hostApparatus", BatchValue(true)},
                  {"identifier", BatchValue("loram.host.frame-health-overlay")},
                  {"visible", BatchValue(false)},
                  {"effectiveVisible", BatchValue(false)},
                  {"windowLocalBounds", BatchValue::null()},
                  {"excludedFromAppFindings", BatchValue(true)},
                  {"excludedFromAppHitTargets", BatchValue(true)}};
}

ValueMap NoFrameHealth::live_facts() const {
  return ValueMap{{"schemaVersion", BatchValue(1)},
                  {"available", BatchValue(false)},
                  {"status", BatchValue("disabled")},
                  {"unavailableReason", BatchValue(explanation_.message)},
                  {"ui", BatchValue(overlay())}};
}

}  // namespace front::kit
