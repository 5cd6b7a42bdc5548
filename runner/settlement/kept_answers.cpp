#include "runner/settlement/kept_answers.h"

#include <algorithm>

namespace runner {

bool same_arguments(std::span<const plan::Value> a, std::span<const plan::Value> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!plan::values_equal(a[i], b[i])) return false;
  return true;
}

void drop_waits_for_other_arguments(std::vector<ArgumentWait>& waits, std::uint32_t row,
                                    std::span<const plan::Value> arguments) {
  std::erase_if(waits, [&](const ArgumentWait& w) {
    return w.kind == 0 && w.row == row && !same_arguments(w.arguments, arguments);
  });
}

bool same_answered_arguments(const std::optional<std::vector<plan::Value>>& answered, bool shows_kept,
                             std::size_t identifying, std::span<const plan::Value> arguments) {
  if (!answered) return false;
  if (same_arguments(*answered, arguments)) return true;
  return shows_kept && answered->size() == identifying && arguments.size() >= identifying &&
         same_arguments(*answered, arguments.first(identifying));
}

bool snapshot_row_once(std::vector<EffectSnapshot>& snapshots, const EffectSnapshot& snapshot) {
  if (std::any_of(snapshots.begin(), snapshots.end(), [&](const EffectSnapshot& s) { return s.row == snapshot.row; }))
    return false;
  snapshots.push_back(snapshot);
  return true;
}

}  // namespace runner
