#pragma once
// The size limits of values that plan code makes: at most 64 levels of
// nesting, 16,777,216 nodes and 64 MiB of text in one value. Large shared
// containers are measured once per evaluation and remembered by address.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "plan/value.h"
#include "runner/vm/fault.h"

namespace runner {

inline constexpr std::uint64_t kMaxValueNodes = 16'777'216;
inline constexpr std::uint64_t kMaxValueTextBytes = 67'108'864;
// The largest text plan code may make: 64 MiB.
inline constexpr std::size_t kTextLimit = 67'108'864;
inline constexpr std::uint32_t kMaxNesting = 64;
// Containers of at least this many nodes are entered in the measurement cache.
inline constexpr std::uint64_t kMeasureCacheMinNodes = 64;

struct ValueMeasure {
  std::uint64_t nodes = 1;
  std::uint64_t bytes = 0;
  std::uint32_t depth = 0;
};

// Keyed by the address of a shared list, record or option cell; the entry
// keeps the value alive so that the address cannot be reused while the entry
// stands.
struct MeasureEntry {
  plan::Value keep;
  ValueMeasure measure;
};
using MeasureCache = std::unordered_map<const void*, MeasureEntry>;

// Measures a value; the fault kind (ValueTooLarge or ValueTooDeep) when it
// passes a limit already.
std::optional<VmFaultKind> measure_value(const plan::Value& v, MeasureCache& cache,
                                         ValueMeasure& out);

// The limit test of a finished measure.
inline std::optional<VmFaultKind> check_measure(const ValueMeasure& m) {
  if (m.depth > kMaxNesting) return VmFaultKind::ValueTooDeep;
  if (m.nodes > kMaxValueNodes || m.bytes > kMaxValueTextBytes) return VmFaultKind::ValueTooLarge;
  return std::nullopt;
}

// A running measure of a container being built element by element.
class ContainerMeasure {
 public:
  // Adds one element; the fault kind when the container passes a limit.
  std::optional<VmFaultKind> add(const plan::Value& element, MeasureCache& cache);
  const ValueMeasure& total() const { return total_; }

 private:
  ValueMeasure total_{};
};

// Enters a finished container's measure under its block (when large enough).
void remember_measure(const plan::Value& container, const ValueMeasure& m, MeasureCache& cache);

}  // namespace runner
