#include "kernel/svg/dashes.h"

#include <cmath>
#include <limits>

namespace kernel::svg {

float dash_scale(std::optional<double> attribute, double path_length) {
  if (!attribute || !std::isnormal(*attribute) || *attribute <= 0) return 1.f;
  return static_cast<float>(path_length / *attribute);
}

std::vector<float> effective_dashes(const std::vector<float>& declared, float scale, double path_length) {
  double sum = 0;
  for (float v : declared) sum += v;
  if (!(sum > 0)) return {};
  std::vector<float> out;
  out.reserve(declared.size() * 2);
  bool all_zero = true;
  for (float v : declared) {
    out.push_back(v * scale);
    all_zero = all_zero && out.back() == 0;
  }
  if (out.size() % 2 == 1) out.insert(out.end(), out.begin(), out.end());
  if (all_zero && path_length == 0) return {};
  return out;
}

bool charge_dashes(SvgBudget& budget, const std::vector<float>& dashes, bool strokes, double length,
                   std::uint64_t subpaths) {
  if (!budget.charge_units(dashes.size())) return false;
  if (dashes.empty() || !strokes) return true;
  double sum = 0;
  for (float v : dashes) sum += v;
  double along = length * (static_cast<double>(dashes.size()) / 2) / sum;
  if (std::isnan(along)) along = std::numeric_limits<double>::infinity();
  if (!budget.charge_dashes(along)) return false;
  const double ends = static_cast<double>((static_cast<unsigned __int128>(dashes.size()) * subpaths) / 2);
  return budget.charge_dashes(ends);
}

}  // namespace kernel::svg
