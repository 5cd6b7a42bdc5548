#include "runner/instance/site_work.h"

#include <fmt/format.h>

#include "runner/vm/path_param.h"
#include "runner/vm/sameness.h"

namespace runner::site_work {

using plan::Value;

InstanceError trap(std::string text) {
  return InstanceError{InstanceError::Kind::Trap, std::move(text), {}};
}

// A fault of region or state code as the error of the site.
InstanceError code_fault(const VmFault& f, std::string_view what) {
  if (f.kind == VmFaultKind::Pending) return trap(vm_fault_text(f));
  std::string located = fmt::format("{}{}", what, check_path_param(f.kind, f.pc));
  std::string text = fmt::format("{}: {}", located, vm_fault_text(f));
  return InstanceError::trap_at(f, std::move(located), std::move(text));
}

void locate(InstanceError& e, const Instance& at) {
  if (e.location) return;
  if (e.kind == InstanceError::Kind::TrapAt || e.kind == InstanceError::Kind::Collection) {
    e.location = std::pair{at.id, at.node_row};
  }
}

std::vector<ScopeEntry> extended(std::span<const ScopeEntry> scopes, ScopeEntry entry) {
  std::vector<ScopeEntry> out(scopes.begin(), scopes.end());
  out.push_back(std::move(entry));
  return out;
}

// How two cell values differ: 0 for the same, a bit per differing record
// field, all ones otherwise.
std::uint64_t change_mask(const std::optional<Value>& old_value, const std::optional<Value>& now) {
  if (!old_value && !now) return 0;
  if (!old_value || !now) return kAll;
  if (old_value->is_record() && now->is_record() &&
      old_value->elements().size() == now->elements().size()) {
    auto a = old_value->elements(), b = now->elements();
    if (a.data() == b.data() || a.empty()) return 0;
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_value(a[i], b[i])) mask |= std::uint64_t{1} << std::min<std::size_t>(i, 63);
    }
    return mask;
  }
  return same_value(*old_value, *now) ? 0 : kAll;
}

}  // namespace runner::site_work
