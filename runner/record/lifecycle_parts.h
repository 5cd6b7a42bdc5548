#pragma once
// Records of the lifecycle that live in the runner's parts: the run mode
// (router part), the live time texts (view part) and the device requests
// held for a person (shares part). Their routines are the turn loop's.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runner/instance/props.h"

namespace runner {

// One design axis: its name and its values ("|"-separated in the plan; an
// empty values text gives one value, the empty text).
struct ModeAxis {
  std::string name;
  std::vector<std::string> values;
  friend bool operator==(const ModeAxis&, const ModeAxis&) = default;
};

// Names ordered by bytes, then by length.
struct NameOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    return c != 0 ? c < 0 : a.size() < b.size();
  }
};

struct RunMode {
  std::uint32_t number = 0;
  // Set whenever an update gives a different number; never cleared here.
  bool changed = false;
  // Every accepted `setMode` pair, a later choice replacing an earlier one.
  std::map<std::string, std::string, NameOrder> choices;
  // Axes whose digit `setMode` leaves as it is (the choice is still kept).
  std::set<std::string, NameOrder> held;
  friend bool operator==(const RunMode&, const RunMode&) = default;
};

// One live time node: when its text is next due, the props it formats from
// and what it last wrote.
struct LiveTimeRecord {
  std::optional<double> due;
  std::vector<std::pair<std::uint16_t, PropValue>> props;  // sorted by id
  std::string reservation_key;
  std::string place_key;
  std::optional<std::string> text;
  std::optional<std::string> reservation;
  std::optional<std::string> value_text;
  std::uint32_t hour_digits = 0;
  friend bool operator==(const LiveTimeRecord&, const LiveTimeRecord&) = default;
};

using LiveTimeRegistry = std::map<std::uint32_t, LiveTimeRecord>;

// The runner's time base and place.
struct LiveTimePlace {
  double epoch_at_zero = 0;
  double utc_offset = 0;
  std::string locale;
  std::string time_zone;
  friend bool operator==(const LiveTimePlace&, const LiveTimePlace&) = default;
};

// A request that needs a person at a device surface, held until answered.
struct HeldDeviceRequest {
  std::string capability;
  std::string label;
  std::string request;  // the request's own JSON text
  std::vector<std::string> choices;
  bool has_node = false;
  std::uint32_t node = 0;
  std::uint64_t ticket = 0;
  bool typable = false;
  bool tied = false;  // an authentication session held for the agent
  friend bool operator==(const HeldDeviceRequest&, const HeldDeviceRequest&) = default;
};

}  // namespace runner
