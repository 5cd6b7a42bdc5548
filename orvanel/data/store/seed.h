#pragma once
// Demonstration scenarios for screenshots and interface tests: the store and
// its data directory are replaced by a fixed library, optionally with the
// interface in one of a few fixed states.
//
// A data directory is only ever replaced when seeding was allowed
// explicitly (ORVANEL_ALLOW_DEMO_SEEDING=1) and the directory is empty,
// missing, or carries the marker file that an earlier seeding left; a
// user's own data is never wiped.

#include <string_view>

#include "orvanel/data/records/dates.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

// The marker file seeding leaves in the data directory.
inline constexpr std::string_view kSeedMarkerFile = ".orvanel-demo-data";

ActionReply op_seed_scenario(OrvanelStore& s, std::string_view name, records::CfDate now);
// Writes the whole state to the data directory (nothing without one).
void persist_all(const OrvanelStore& s);

}  // namespace orvanel::store
