#include "runner/vm/limits.h"

#include <algorithm>

namespace runner {

namespace {

const void* block_address(const plan::Value& v) {
  if (v.is_list_block()) return v.list_block();
  if (v.is_option()) return v.option_cell();
  return nullptr;
}

// Measures `v` that stands `level` levels below the value being measured; a
// value deeper than the limit stops the walk at once.
std::optional<VmFaultKind> measure_at(const plan::Value& v, MeasureCache& cache, ValueMeasure& out,
                                      std::uint32_t level) {
  out = ValueMeasure{};
  if (v.is_text()) {
    out.bytes = v.as_text().size();
    if (out.bytes > kMaxValueTextBytes) return VmFaultKind::ValueTooLarge;
    return std::nullopt;
  }
  if (!v.is_option() && !v.is_list_block()) return std::nullopt;
  const void* key = block_address(v);
  if (key == nullptr) return std::nullopt;  // the empty option
  if (auto hit = cache.find(key); hit != cache.end()) {
    out = hit->second.measure;
    return std::nullopt;
  }
  bool empty = v.is_list_block() && v.elements().empty();
  if (level >= kMaxNesting && !empty) return VmFaultKind::ValueTooDeep;
  ValueMeasure total{};
  auto add_child = [&](const plan::Value& child) -> std::optional<VmFaultKind> {
    ValueMeasure m;
    if (auto fault = measure_at(child, cache, m, level + 1)) return fault;
    total.nodes += m.nodes;
    total.bytes += m.bytes;
    total.depth = std::max(total.depth, m.depth + 1);
    return check_measure(total);
  };
  if (v.is_option()) {
    if (auto fault = add_child(*v.option_value())) return fault;
  } else {
    for (const plan::Value& e : v.elements()) {
      if (auto fault = add_child(e)) return fault;
    }
  }
  out = total;
  if (out.nodes >= kMeasureCacheMinNodes) cache.emplace(key, MeasureEntry{v, out});
  return std::nullopt;
}

}  // namespace

std::optional<VmFaultKind> check_measure(const ValueMeasure& m) {
  if (m.depth > kMaxNesting) return VmFaultKind::ValueTooDeep;
  if (m.nodes > kMaxValueNodes || m.bytes > kMaxValueTextBytes) return VmFaultKind::ValueTooLarge;
  return std::nullopt;
}

std::optional<VmFaultKind> measure_value(const plan::Value& v, MeasureCache& cache,
                                         ValueMeasure& out) {
  if (auto fault = measure_at(v, cache, out, 0)) return fault;
  return check_measure(out);
}

std::optional<VmFaultKind> ContainerMeasure::add(const plan::Value& element, MeasureCache& cache) {
  ValueMeasure m;
  if (auto fault = measure_at(element, cache, m, 1)) return fault;
  total_.nodes += m.nodes;
  total_.bytes += m.bytes;
  total_.depth = std::max(total_.depth, m.depth + 1);
  return check_measure(total_);
}

void remember_measure(const plan::Value& container, const ValueMeasure& m, MeasureCache& cache) {
  if (m.nodes < kMeasureCacheMinNodes) return;
  if (const void* key = block_address(container)) cache.emplace(key, MeasureEntry{container, m});
}

}  // namespace runner
