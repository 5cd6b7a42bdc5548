#pragma once
// The host's fetch hooks over the automation driver's fixtures and faults.
// Each hook is a one-shot closure: it answers one fetch, or checks one GET
// against the fault rules, and then lets go of what it captured (the
// request, the shared logs). Running a hook a second time is a broken
// invariant of the fetch path.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/settlement/fetch_fixtures.h"

namespace runner {

using FixtureFetchHook = std::function<std::expected<FixtureFetchAnswer, std::string>()>;
using FaultGetHook = std::function<std::optional<std::string>(std::string_view url)>;

// Answers `request` from `fixture` when run, recording it in `log`.
FixtureFetchHook fixture_fetch_hook(FixtureFetchRequest request, FetchResponse fixture,
                                    std::shared_ptr<FetchLog> log, std::function<void()> note_use);

// Checks a GET against the driver's fault rules when run; a fault's text is
// the failure (also appended to `failures`).
FaultGetHook fault_get_hook(FaultTable rules, std::shared_ptr<FaultLog> failures);

}  // namespace runner
