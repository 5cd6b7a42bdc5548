#pragma once
// The refusal of a runtime whose plan and linked data source name different
// applications, with advice on which side to fix.

#include <string>
#include <string_view>

#include "base/debug_text.h"

namespace runner {

struct AppMismatch {
  std::string plan;
  std::string host;
  std::string fix;
};

AppMismatch app_mismatch_error(std::string_view plan_id, std::string_view host_id);

// AppMismatch { plan: "..", host: "..", fix: ".." }
void write_debug(base::DebugWriter& w, const AppMismatch& e);

}  // namespace runner
