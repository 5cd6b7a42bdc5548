#pragma once
// Refreshing after a measured input changed (display scale, root font size,
// time, preferences, page, activities, geometry): named resources are always
// asked again; without any, a pass runs only when a geometry reader's
// settled reading no longer matches the measured snapshot.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/value.h"
#include "runner/turn/admission.h"

namespace runner {

// What a geometry reader was settled or measured with.
struct MeasuredReading {
  std::shared_ptr<const std::vector<plan::Value>> arguments;
  std::vector<plan::Value> values;
  std::array<std::uint8_t, 3> flags{};
};
// The arguments compared as the same record, else field by field; values
// by the same-value comparison; flags byte by byte.
bool same_reading(const MeasuredReading& a, const MeasuredReading& b);

// The resources that read geometry, with their settled reading and the
// snapshot's, in row order.
struct GeometryReader {
  std::uint32_t resource = 0;
  std::optional<MeasuredReading> settled;
  std::optional<MeasuredReading> snapshot;  // none: not in the snapshot
};

// The modules whose resources read geometry.
bool is_geometry_module(std::string_view module);

// The measured snapshot's state: readers are compared only while it is zero.
struct MeasuredSnapshot {
  std::uint8_t state = 0;
  std::vector<GeometryReader> readers;
};

std::optional<TurnResult> refresh_measured(Runtime& rt, AdmissionWork& work, AdmissionState& state,
                                           std::vector<std::uint32_t> asked, std::string_view reason,
                                           const MeasuredSnapshot& snapshot);

}  // namespace runner
