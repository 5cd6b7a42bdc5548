#pragma once
// The parts of the runner record whose subsystems have no library of their
// own yet. Each part is created empty with the runner; its subsystem's
// library takes the part's type over when it lands (the record then includes
// that library's header instead), and the record's dump and checkpoint table
// get the part's rows then.

#include <cstdint>

namespace runner {

// Commit and owned sends: the commit checkpoint, owned sends and tasks,
// queued work and gates.
struct CommitPart {};

// Replies and kept answers: kept answers, arrived and late replies.
struct RepliesPart {};

// View-facing derivations: viewport facts, geometry facts, live time texts.
struct ViewPart {};

// Events, focus and routes.
struct EventsPart {};

// Runner router, persisted state and module calls: router state, text axes,
// root font, persisted state.
struct RouterPart {};

// Shares, pickers and request limits: input records, request causes, limits.
struct SharesPart {};

// Frame decoding, frame health and entry configuration: the entry
// configuration, frame-health history, request descriptions.
struct FramesPart {};

// Inspection agent and performance reports: the work-measuring table.
struct InspectionPart {
  // One entry per plan node while work measuring is on; empty while off.
  std::uint64_t measured_nodes = 0;
};

}  // namespace runner
