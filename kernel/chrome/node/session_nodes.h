// The nodes a new style session restyles: those whose declarations resolve
// differently under the old and the new session, those whose style depends
// on the session at all, and those that read it through variable or
// environment references.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/arena/arena.h"

namespace kernel::chrome {

// Members of `nodes`, in slot order, holding a declaration (their own or in
// one of their scoped rule lists) that resolves differently under the two
// sessions.
std::vector<std::uint32_t> nodes_resolving_differently(const arena::Arena& arena, const arena::SlotSet& nodes,
                                                       const arena::StyleSession& before,
                                                       const arena::StyleSession& after);
// Live nodes in [first, end): all when forced, else those whose style
// depends on the session, those placed against an anchor, and (when asked)
// those whose safe-area padding on some side is automatic, which the
// session's insets decide.
std::vector<std::uint32_t> session_dependent_nodes(const arena::Arena& arena, std::uint32_t first, std::uint32_t end,
                                                   bool forced, bool check_inset_areas);
// Live nodes in [first, end) that declare a value reading the session through
// a variable or environment reference, or whose kept resolved custom
// properties hold such a value.
std::vector<std::uint32_t> session_reference_nodes(const arena::Arena& arena, std::uint32_t first,
                                                   std::uint32_t end);

}  // namespace kernel::chrome
