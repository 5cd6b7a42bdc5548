#pragma once
// Loading a data object's store from a test's own data directory.

#include <cstdlib>
#include <filesystem>

#include "orvanel/data/store/data_object.h"

namespace orvanel::store::testing_support {

// Runs `data`'s first snapshot request, as the app's first load does, over
// the data directory `root`/Orvanel; the directory's variable is cleared
// again afterwards. The reply's kind: the load ran only where it was
// deferred.
inline CallReply::Kind load_from(OrvanelData& data, const std::filesystem::path& root) {
  ::setenv("ORVANEL_DATA_DIR", (root / "Orvanel").c_str(), 1);
  const CallReply ticket = data.request("loadSnapshot", {});
  if (ticket.kind == CallReply::Kind::Deferred) (*data.take_start_task(ticket.ticket))();
  ::unsetenv("ORVANEL_DATA_DIR");
  return ticket.kind;
}

}  // namespace orvanel::store::testing_support
