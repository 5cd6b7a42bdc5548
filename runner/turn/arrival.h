#pragma once
// Arrival handles: linked modules that read tags arriving at a reader. When
// the app leaves the foreground their pending writes are aborted and their
// scans interrupted (under the platform's own reader sheet) or suspended;
// coming back resumes the suspended scans and offers the tag still at the
// reader again.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runner/turn/device_requests.h"

namespace runner {

// A module of the runner's module list: its name, its second name, its
// arrival settings (an object's members as strings) and its seam facts.
struct ModuleEntry {
  std::string name;
  std::string second;
  std::optional<std::map<std::string, std::string>> arrival;
  std::map<std::string, std::string> seam_facts;
};

struct ArrivalHandle {
  std::string module;
  std::map<std::string, std::string> arrival;
};

struct PendingMemberCall {
  std::string module;
  std::string member;
  std::string arguments;
  std::uint64_t ticket = 0;
  std::uint64_t device_ticket = 0;
};

// The module host's state the handles read.
struct ModuleState {
  std::map<std::string, std::string> entries;  // "<module>.<name>" -> JSON text
  std::set<std::uint64_t> suspended_scans;
};

class ArrivalHost {
 public:
  virtual ~ArrivalHost() = default;
  virtual std::vector<PendingMemberCall> pending_calls() = 0;
  virtual void answer_module_call(std::uint64_t ticket, std::string_view answer) = 0;
  virtual void tag_arrived(std::string_view module, const std::map<std::string, std::string>& arrival,
                           std::string_view tag) = 0;
  // The wake callback of the shared wake cell (nothing when none).
  virtual void wake() = 0;
};

// One handle per module name (the first), for modules with arrival settings.
std::vector<ArrivalHandle> arrival_handles(const std::vector<ModuleEntry>& modules);
std::vector<PendingMemberCall> pending_member_calls(ArrivalHost& host, std::string_view module,
                                                    const std::vector<std::string>& members);
// The array the handle keeps under "<module>.<from>" ("tags" by default), as
// its element texts; empty when absent or not an array.
std::vector<std::string> handle_list(const ModuleState& state, const ArrivalHandle& handle);

// Retires the runner's held device requests of the calls it suspends.
void module_foreground_changed(Runtime& rt, const std::vector<ModuleEntry>& modules, ModuleState& state,
                               ArrivalHost& host, bool left);

}  // namespace runner
