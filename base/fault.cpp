#include "base/fault.h"

#include <fmt/format.h>

namespace base {

void internal_fault(std::string_view what, std::source_location where) {
  std::string_view file = where.file_name();
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  throw InternalFault(fmt::format("internal error: {} ({}:{})", what, file, where.line()));
}

}  // namespace base
