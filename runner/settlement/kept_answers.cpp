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

bool carry_member_arguments(std::vector<plan::Value>& request_arguments,
                            std::optional<std::vector<plan::Value>>& first_arguments,
                            std::span<const plan::Value> member_arguments) {
  if (same_arguments(request_arguments, member_arguments)) return false;
  if (!first_arguments) first_arguments = request_arguments;
  request_arguments.assign(member_arguments.begin(), member_arguments.end());
  return true;
}

bool snapshot_row_once(std::vector<EffectSnapshot>& snapshots, const EffectSnapshot& snapshot) {
  if (std::any_of(snapshots.begin(), snapshots.end(), [&](const EffectSnapshot& s) { return s.row == snapshot.row; }))
    return false;
  snapshots.push_back(snapshot);
  return true;
}

}  // namespace runner

namespace runner {

KeptWaitAction kept_wait_step(const KeptWaitInput& in) {
  using Act = KeptWaitAction::Act;
  KeptWaitAction a;
  if (in.listed_surface) {
    if (in.result == 0) {
      if (!in.source_open && !in.surface_known) a.act = Act::Forget;
      a.kept_wait = in.surface_known;
    } else if (!in.source_open) {
      a.act = Act::Forget;
    }
  } else {
    std::uint8_t selector = in.result == 1 ? static_cast<std::uint8_t>(in.kept_taken ? 2 : 1) : in.result;
    if (!in.source_open) {
      if (selector == 2) a.act = Act::Forget;
      if (selector == 1) a.act = Act::Take;
      if (selector == 0) {
        a.act = Act::MarkTaken;
        a.kept_wait = true;
      }
    } else if (in.record_keep || !in.kept_taken) {
      if (selector == 2) a.act = Act::Forget;
      if (selector == 1) a.act = Act::Take;
      if (selector == 0) a.act = Act::Show;
      a.record_cleared = selector != 0;
    }
  }
  bool acted = a.act == Act::Forget || a.act == Act::Take || a.act == Act::Show;
  a.acted_open = acted && in.source_open;
  a.keep = acted && in.record_keep;
  a.pending = a.kept_wait || ((a.act == Act::Forget || a.act == Act::Take) && in.record_keep);
  return a;
}

std::uint8_t kept_wait_check(std::span<const plan::Value> kept, std::span<const plan::Value> member,
                             bool arguments_valid) {
  if (!arguments_valid) return 0;
  if (kept.size() != member.size()) return 2;
  std::uint8_t result = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (plan::values_equal(kept[i], member[i])) continue;
    if (!member[i].is_absent()) return 2;
    result = 1;
  }
  return result;
}

LastSessionAct last_session_step(std::uint8_t result, bool hash_matches) {
  if (result == 2) return LastSessionAct::Forget;
  if (result == 1) return LastSessionAct::Nothing;
  return hash_matches ? LastSessionAct::Show : LastSessionAct::Drop;
}

}  // namespace runner
