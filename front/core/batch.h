#pragma once
// The decoded form of one runtime reply: the turn's ordered view operations
// and the batch-level facts that travel with them. `Batch::decode` reads a
// binary batch frame or a JSON envelope and never fails: an unreadable reply
// becomes the default batch whose `error` is "unreadable batch".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "front/core/asset_source.h"
#include "front/core/batch_op.h"
#include "front/core/batch_reader.h"

namespace front::core {

inline constexpr std::string_view kUnreadableBatch = "unreadable batch";

struct NativeTimerWake {
  std::uint32_t index = 0;
  std::uint64_t generation = 0;
  double due = 0;
  std::uint32_t interval = 0;
  std::uint32_t tolerance = 0;
  bool once = false;
  bool operator==(const NativeTimerWake&) const = default;
  static NativeTimerWake read(BatchReader& reader);
};

struct OrientationRequest {
  std::int64_t types = 0;
  bool natural = false;
  bool current = false;
  std::vector<std::string> holders;
  bool operator==(const OrientationRequest&) const = default;
};

struct RootTabs {
  std::uint32_t root = 0;
  std::uint32_t tablist = 0;
  std::optional<std::uint32_t> footer;
  std::vector<std::uint32_t> tabs, panels;
  std::vector<bool> navigation;
  std::vector<std::uint32_t> possibleSplits;
  bool unsaid = false, covered = false;
  std::optional<std::uint32_t> accessory;
  std::optional<std::string> accessoryNote;
  std::vector<std::uint32_t> rowsAbove;
  bool operator==(const RootTabs&) const = default;
};

struct SegmentGroup {
  enum class Kind : std::uint8_t { segmented, tabBar };
  std::uint32_t id = 0;
  std::optional<Kind> kind;
  std::vector<std::uint32_t> members;
  bool reports = false;
  bool operator==(const SegmentGroup&) const = default;
};

struct FrameWorkTiming {
  std::uint64_t capture = 0;
  std::optional<double> frame;
  double queued = 0, began = 0, finished = 0, landed = 0;
};

struct ControlRead {
  std::optional<Bytes> face, select, radio;
  bool operator==(const ControlRead&) const = default;
};

struct SplitRead {
  std::uint32_t view = 0, retained = 0, results = 0;
  Bytes json;
  std::uint64_t sequence = 0;
};

struct SplitItem {
  std::string key;
  std::int64_t offset = 0;
  std::optional<std::string> link;
  std::optional<std::int64_t> sectionRows;
  bool operator==(const SplitItem&) const = default;
};

struct SplitPress {
  std::uint32_t row = 0, list = 0;
  std::optional<bool> writesRouter;
  std::optional<SplitItem> item;
  bool operator==(const SplitPress&) const = default;
};

using StringMap = std::vector<std::pair<std::string, std::string>>;

struct Batch {
  enum class ClockWork : std::uint8_t { tick, advance };

  std::vector<BatchOp> ops;
  bool timers = false;
  bool motion = false;
  std::optional<double> clock;
  std::optional<std::string> error;
  bool busy = false;
  bool held = false;
  std::optional<double> timerDueMs;
  bool landing = false;
  bool stored = false;
  std::optional<StringMap> windowState;
  std::vector<std::string> announced;
  bool unchanged = false;
  bool storeReadPending = false;
  bool storeActivationPending = false;
  bool pending = false;
  bool requests = false;
  bool spatial = false;
  bool canvas = false;
  bool frames = false;
  std::vector<std::uint32_t> rides;
  bool presentOnly = false;
  std::optional<std::vector<NativeTimerWake>> nativeTimers;
  std::vector<double> timerWaits;
  bool waitContinue = false;
  bool needsApply = false;
  bool canvasOwed = false;
  bool layoutProvisional = false;
  bool refused = false;
  bool replacesTree = false;
  bool controls = false;
  std::vector<std::string> canvasImages;
  std::vector<std::string> canvasImagesDropped;
  std::optional<StringMap> modes;
  std::optional<std::string> live;
  bool unsupported = false;
  std::optional<std::string> design;
  bool facts = false;
  std::optional<bool> wakelock;
  std::optional<OrientationRequest> orientation;
  std::optional<bool> mustFinish;
  std::optional<bool> deliveryHold;
  std::optional<std::vector<RootTabs>> rootTabs;
  std::optional<std::vector<SegmentGroup>> segmentGroups;
  std::optional<std::vector<RouteInspector>> routeInspectors;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> seq;
  std::optional<double> input;
  std::vector<std::string> alerts;
  std::optional<std::string> budgetWarning;
  std::vector<std::string> journal;
  std::optional<FrameWorkTiming> frameWorkTiming;
  std::uint64_t sequence = 0;
  std::optional<ClockWork> clockWork;
  std::optional<std::map<std::uint32_t, ControlRead>> controlReads;
  std::optional<SplitRead> split;
  std::optional<SplitPress> splitPress;
  bool splitChanged = false;
  std::optional<std::pair<std::uint64_t, std::string>> beneath;

  Batch() = default;
  // The host's own replies.
  Batch(std::vector<BatchOp> ops, bool timers, bool motion, std::optional<double> clock,
        std::optional<std::string> error, std::optional<double> timerDueMs, bool pending = false,
        bool busy = false);

  bool changesViews() const;

  // Never fails; see above.
  static Batch decode(std::span<const std::uint8_t> reply, const ColorChannels* colors = nullptr,
                      AssetSource* assets = nullptr);
  // One JSON envelope; throws the reader's error.
  static Batch decode_json(BatchReader& reader);
};

// The envelope record readers (each reads the next value).
std::optional<StringMap> read_string_map_value(BatchReader& reader);
std::optional<OrientationRequest> read_orientation(BatchReader& reader);
std::vector<RouteInspector> read_route_inspector_list(BatchReader& reader);
std::optional<std::vector<RootTabs>> read_root_tabs_list(BatchReader& reader);
std::optional<std::vector<SegmentGroup>> read_segment_groups(BatchReader& reader);
std::optional<std::pair<std::uint64_t, std::uint64_t>> read_seq(BatchReader& reader);

// Reads one operation object (envelope "ops" elements and JSON op records).
BatchOp read_op(BatchReader& reader);

// A canvas2d op's "lists" name byte ranges of the runtime's memory. They are
// copied only through the reader the runtime's library installs, which
// answers for the ranges it handed out; without one every range is skipped,
// so a reply can never make the decoder read memory of its choosing.
using CanvasMemory = std::function<std::optional<Bytes>(std::uint64_t address, std::int64_t length)>;
void install_canvas_memory(CanvasMemory reader);

// An unsigned 64-bit decimal text: an optional "+" and digits, or "-" and
// digits of value zero; none for anything else (empty, a lone sign, other
// characters, overflow).
std::optional<std::uint64_t> parse_unsigned_text(std::string_view text);

// Value conversions of optional op fields; none when the value does not fit.
namespace value_conv {
std::optional<std::int64_t> int64(const BatchValue& v);
std::optional<std::uint32_t> uint32(const BatchValue& v);
std::optional<std::vector<std::uint32_t>> uint32_list(const BatchValue& v);
std::optional<std::vector<std::optional<double>>> padding(const BatchValue& v);
std::optional<Rect> rect(const BatchValue& v);
std::optional<Rect> loose_rect(const BatchValue& v);
}  // namespace value_conv

}  // namespace front::core
