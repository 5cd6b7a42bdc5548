#pragma once
// The parts of the runner record whose subsystems have no library of their
// own yet. Each part is created empty with the runner; its subsystem's
// library takes the part's type over when it lands (the record then includes
// that library's header instead), and the record's dump and checkpoint table
// get the part's rows then.

#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plan/value.h"
#include "runner/cells/host_link.h"
#include "runner/record/lifecycle_parts.h"
#include "runner/session/delivery.h"
#include "runner/session/theme.h"
#include "runner/timing/frame_health.h"

namespace runner {

struct Runner;
class RunnerError;  // runner/errors/runner_error.h

// A result held for a request (kept until its request settles or is let go).
struct HeldResult {
  std::uint64_t request = 0;  // the ticket of the request it belongs to
  std::string label;
};

// The first host link's session operations (the host's operation tables
// fill it; a runner without one makes no host call).
class SessionHostLink {
 public:
  virtual ~SessionHostLink() = default;
  // Creation: the start (an error refuses the runner), the step after it,
  // and the boot passes once the first view is out.
  virtual std::optional<RunnerError> start(Runner& runner);
  virtual void after_start(Runner& runner);
  virtual void boot_passes(Runner& runner);
  virtual void let_go(Runner& runner, const HeldResult& result, std::string_view reason) = 0;
  virtual void session_end(Runner& runner) = 0;
};

// Commit and owned sends: the commit checkpoint, owned sends and tasks,
// queued work and gates; so far the first host link.
struct CommitPart {
  std::shared_ptr<SessionHostLink> host_link;
};

// A resource's answer kept from the last session, under the key
// "loram.kept." + the resource's name: the answer, the arguments it was
// recorded for and the content hash of the resource it answered.
struct KeptEntry {
  std::string key;
  std::uint64_t content_hash = 0;
  plan::Value answer;
  std::vector<plan::Value> arguments;
};

// The kept entries, sorted by key.
class KeptEntries {
 public:
  // Adds or replaces the entry of its key.
  void put(KeptEntry entry);
  const KeptEntry* find(std::string_view key) const;
  // Forgets the entry of a key; answers whether there was one.
  bool forget(std::string_view key);
  const std::vector<KeptEntry>& entries() const { return entries_; }

 private:
  std::vector<KeptEntry> entries_;
};

// Replies and kept answers: kept answers, arrived and late replies; so far
// the held results and the kept entries of the last session.
struct RepliesPart {
  std::vector<HeldResult> held_results;
  KeptEntries kept;
};

// View-facing derivations: viewport facts, geometry facts, live time texts.
struct ViewPart {
  // The live time nodes and the time base and place they format with.
  LiveTimeRegistry live_times;
  LiveTimePlace live_place;
};

// Events, focus and routes.
struct EventsPart {};

// Runner router, persisted state and module calls: router state, text axes,
// root font, persisted state. The app's design axes (fixed at boot) and the
// run mode chosen on them.
struct RouterPart {
  std::vector<ModeAxis> axes;
  RunMode mode;
};

// Shares, pickers and request limits. The session's host link cells
// (extension handlers, the wake callback, canned extension answers, the busy
// stopwatch), shared with the host side and worker threads, each cell under
// its own lock.
struct SharesPart {
  std::shared_ptr<HostLink> host_link = std::make_shared<HostLink>();
  // Device requests (pickers, authentication sessions, panels) held until
  // an answer arrives, in the order they were held.
  std::vector<HeldDeviceRequest> device_requests;
};

// Frame decoding, frame health and entry configuration. (The event outbox and
// the clock cell are the runtime's, beside the runner: runner/turn.)
struct FramesPart {
  // What build the session runs and where its plan came from.
  DeliveryRecord delivery;
  // The frame-health collectors, by the collector id the host names them by.
  std::map<std::uint32_t, FrameCollector> frame_collectors;
  // Whether the app's grants declare personal data (a device grant that the
  // device-grant table marks), read once at creation.
  bool declares_personal_data = false;
  // The plan's overrides of system colour roles, made at creation.
  std::vector<ColourOverride> theme_overrides;
};

// Inspection agent and performance reports: the work-measuring table.
struct InspectionPart {
  // One entry per plan node while work measuring is on; empty while off.
  std::uint64_t measured_nodes = 0;
};

}  // namespace runner
