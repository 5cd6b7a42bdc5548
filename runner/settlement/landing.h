#pragma once
// Landing a member's answer: which way an outcome of the ask lands (kept
// beside a conformance failure, absorbed as a failure answer, waited
// through, or ending the settlement), and the reads the source recorded
// while it answered, added to or replacing the row's list.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runner/settlement/ask.h"
#include "runner/settlement/settle.h"

namespace runner {

class ResourceTable;

// What the landing knows of the member and its row when it routes.
struct LandingFacts {
  bool framework_source = false;  // the source is one of the framework's own modules
  bool conformance_failed = false;  // the outcome is a value whose conformance failed
  bool retry_conformance = false;   // the runner retries conformance failures
  bool has_member_record = false;
  bool has_current_answer = false;  // a shared answer, or its record's
  bool live_request = false;        // one of the row's requests in flight is still live
  std::size_t pending_slots = 0;
  bool wait_mark = false;
};

enum class LandingRoute : std::uint8_t {
  ConformanceFailure,  // lands through the settlement work beside its record (reads added)
  EndSettle,           // the failure ends the settlement
  BesideAnswer,        // a failure landed beside the member's current answer
  Placeholder,         // no member record: the row's placeholder decides
  Wait,                // the member waits for its pending request
  LandFailure,         // the settlement work lands the failure
  Value,               // a value lands
  Pending,             // a request was sent
};

// Routes an outcome (after its conformance check).
LandingRoute landing_route(const AskOutcome& outcome, const LandingFacts& facts);

// The reads recorded while the source answered: appended where the row's
// list lacks them (`add`), or replacing it; the row is checkpointed first.
void land_recorded_reads(ResourceTable& rows, std::uint32_t row, std::vector<std::string> reads, bool add);

// The text of the ambient-clock warning for a resource.
std::string ambient_clock_warning(std::string_view resource);

// An answer deferred at bake: the warning (why it was deferred, from the
// outcome) joins the runner's warnings unless the same text is there.
// Answers whether it was added.
bool note_deferred_at_bake(std::vector<std::string>& warnings, std::string_view resource, std::string_view reason);

}  // namespace runner
