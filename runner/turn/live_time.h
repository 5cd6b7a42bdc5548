#pragma once
// Live time texts: time elements (a date, a relative time, a running timer
// or a countdown) and time progress elements whose texts follow the wall
// clock. The registry follows the view operations of every committed batch;
// refreshing writes only the texts that changed and schedules the next
// refresh of each node.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runner/instance/view_ops.h"
#include "runner/record/lifecycle_parts.h"
#include "runner/turn/runtime.h"

namespace runner {

// View prop ids read or written here.
namespace live_props {
inline constexpr std::uint16_t kText = 0;
inline constexpr std::uint16_t kType = 15;
inline constexpr std::uint16_t kValue = 17;
inline constexpr std::uint16_t kSemanticTag = 33;
inline constexpr std::uint16_t kMax = 212;
inline constexpr std::uint16_t kDatetime = 272;
inline constexpr std::uint16_t kTimeFormat = 273;
inline constexpr std::uint16_t kStart = 274;
inline constexpr std::uint16_t kEnd = 275;
inline constexpr std::uint16_t kTextReservation = 276;
}  // namespace live_props

// The earliest and latest instants a datetime may name (year 1 to 9999).
inline constexpr double kEarliestInstant = -62135596800000.0;
inline constexpr double kLatestInstant = 253402300799999.0;

using LiveTimeUndo = std::map<std::uint32_t, std::optional<LiveTimeRecord>>;

struct TimeFormatRequest {
  std::string format;
  std::string locale;
  std::string time_zone;
  double datetime = 0;
  double reference = 0;
  double utc_offset = 0;
};

// The host formatter, with the kernel's own as the fallback of the relative
// reservation; the document the ops are committed to.
class LiveTimeHost {
 public:
  virtual ~LiveTimeHost() = default;
  virtual std::optional<std::string> format_time(const TimeFormatRequest& request) = 0;
  virtual std::optional<std::string> format_time_builtin(const TimeFormatRequest& request) = 0;
  virtual bool holds_node(std::uint32_t node) = 0;
  // The node and its descendants, and the subtrees that are kept (placed
  // under a declared parent).
  virtual std::vector<std::uint32_t> subtree(std::uint32_t node) = 0;
  virtual bool declared_subtree(std::uint32_t) { return false; }
  virtual std::optional<PropValue> document_prop(std::uint32_t node, std::uint16_t prop) = 0;
  virtual std::expected<void, std::string> commit(std::vector<ViewOp> ops) = 0;
};

std::string live_place_key(const LiveTimePlace& place);
std::optional<double> earliest_live_time_due(const LiveTimeRegistry& registry);

LiveTimeUndo update_live_times(LiveTimeRegistry& registry, LiveTimeHost& host, const LiveTimePlace& place,
                               double clock, std::vector<ViewOp>& ops);

enum class LiveTimeRefresh : std::uint8_t { NothingToCommit, Committed };
std::expected<LiveTimeRefresh, std::string> refresh_live_times(LiveTimeRegistry& registry, LiveTimeHost& host,
                                                               const LiveTimePlace& place, double clock);

// The unit and shown count of a signed number of minutes.
std::pair<int, double> relative_unit(double minutes);

}  // namespace runner
