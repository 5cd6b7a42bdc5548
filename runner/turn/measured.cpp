#include "runner/turn/measured.h"

#include "runner/vm/sameness.h"

namespace runner {

bool is_geometry_module(std::string_view module) {
  return module == "loramGeometry" || module == "loramNativeChain" || module == "loramSafeAreaUnsettled";
}

bool same_reading(const MeasuredReading& a, const MeasuredReading& b) {
  if (a.arguments != b.arguments) {
    if (!a.arguments || !b.arguments || a.arguments->size() != b.arguments->size()) return false;
    for (std::size_t i = 0; i < a.arguments->size(); ++i)
      if (!same_value((*a.arguments)[i], (*b.arguments)[i])) return false;
  }
  if (a.values.size() != b.values.size() || a.flags != b.flags) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (!same_value(a.values[i], b.values[i])) return false;
  return true;
}

std::optional<TurnResult> refresh_measured(Runtime& rt, AdmissionWork& work, AdmissionState& state,
                                           std::vector<std::uint32_t> asked, std::string_view reason,
                                           const MeasuredSnapshot& snapshot) {
  if (!asked.empty()) return admit_requests(rt, work, state, reason, std::move(asked));
  if (snapshot.state != 0) return std::nullopt;
  for (const GeometryReader& reader : snapshot.readers) {
    if (!reader.snapshot) continue;
    if (!reader.settled || !same_reading(*reader.settled, *reader.snapshot))
      return admit_requests(rt, work, state, reason, {});
  }
  return std::nullopt;
}

}  // namespace runner
