#pragma once
// Member admission: whether a member's resource row takes part in this
// settlement at all, decided before anything is evaluated. A row that no
// longer takes part retires (its store marks cleared), a family row is
// settled only while its family lists it (and, for an incremental family
// entry, only when it changed) and waits while the family's entry is not
// there or not ready.

#include <cstdint>
#include <vector>

#include "runner/settlement/settle.h"

namespace plan {
struct Plan;
}

namespace runner {

class ResourceTable;


// What admission reads and changes besides the resource rows and the call
// (whose pass family map it reads).
struct AdmissionContext {
  const plan::Plan& plan;
  ResourceTable& rows;
  std::vector<std::uint32_t>& waiting_rows;
  bool late_resources = false;
};

enum class Admission : std::uint8_t {
  Skipped,    // finished before: nothing changes
  Finished,   // decided here: retired, dropped, or not listed
  Postponed,  // the family's entry is missing or not ready
  Admitted,   // goes on to its gate and arguments, or its family
};

// Decides the member at `position` (row `row`) of the call's work; sets its
// finished flag and the sweep's flags as the decision says.
Admission admit_member(AdmissionContext& ctx, SettleCall& call, std::uint32_t position, std::uint32_t row);

}  // namespace runner
