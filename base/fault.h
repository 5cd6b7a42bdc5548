#pragma once
// Broken invariants. A check that fails raises an InternalFault, which the
// boundary that drives a runtime (a host call, a program's main loop) catches
// and turns into its "internal error" answer; nothing below it continues with
// a state it cannot trust. Never use this for errors that input can cause:
// those are values.

#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

class InternalFault : public std::logic_error {
 public:
  explicit InternalFault(const std::string& what) : std::logic_error(what) {}
};

[[noreturn]] void internal_fault(std::string_view what,
                                 std::source_location where = std::source_location::current());

inline void check(bool ok, std::string_view what,
                  std::source_location where = std::source_location::current()) {
  if (!ok) [[unlikely]]
    internal_fault(what, where);
}

// Runs `body`; an InternalFault comes back as its message instead of leaving.
// For call boundaries that must answer whatever happens below them.
template <typename F>
auto catch_internal_fault(F&& body, std::string& message) -> bool {
  try {
    body();
    return true;
  } catch (const InternalFault& fault) {
    message = fault.what();
    return false;
  }
}

}  // namespace base
