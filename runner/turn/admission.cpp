#include "runner/turn/admission.h"

#include <algorithm>

#include <fmt/format.h>

#include "runner/turn/clock.h"

namespace runner {

TurnError hold_source_error(std::string_view source, std::string_view name) {
  return TurnError::of(
      TurnError::Kind::HoldSource, 0, 0,
      fmt::format("hold source {}: {} must answer at once, since nothing can stand in for it while it is pending",
                  source, name));
}

void AdmissionState::note_asked(std::uint32_t resource) {
  if (std::find(asked_set.begin(), asked_set.end(), resource) == asked_set.end()) asked_set.push_back(resource);
}

std::string admission_label(std::string_view reason, std::size_t asked) {
  return fmt::format("{} ({} asked again)", reason, asked);
}

std::string refused_commit_message(std::string_view refusal) {
  return fmt::format("the commit that asked it again was refused: {}", refusal);
}

namespace {

void add_unique(std::vector<std::uint32_t>& list, std::uint32_t r) {
  if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
}

}  // namespace

TurnResult admit_requests(Runtime& rt, AdmissionWork& work, AdmissionState& state, std::string_view reason,
                          std::vector<std::uint32_t> asked, std::optional<std::uint32_t> own, bool own_flag,
                          std::span<const std::uint32_t> extra) {
  Runner& r = *rt.runner;
  const std::string label = admission_label(reason, asked.size());
  read_host_clock(rt);
  RunnerCheckpoint checkpoint = open_runner_checkpoint(r);
  work.settle_measured(rt);
  for (std::uint32_t e : extra) state.note_asked(e);
  state.asked_again.insert(state.asked_again.end(), asked.begin(), asked.end());
  std::sort(state.asked_again.begin(), state.asked_again.end());
  state.asked_again.erase(std::unique(state.asked_again.begin(), state.asked_again.end()), state.asked_again.end());

  TurnResult result = std::optional<TurnOutput>{};
  if (r.turn.poisoned) {
    result = std::unexpected(TurnError::of(TurnError::Kind::Poisoned));
  } else if (auto e = work.settle(rt, state, !(own && own_flag), own)) {
    result = std::unexpected(std::move(*e));
  } else if (auto g = work.update_gates(rt)) {
    result = std::unexpected(std::move(*g));
  } else {
    result = work.flush_render(rt);
  }
  // What the pass changed stays only when its commit went through.
  if (result)
    keep_runner_checkpoint(r, checkpoint);
  else
    roll_back_runner_checkpoint(r, checkpoint);
  work.start_requests(rt, result, r.turn.poisoned);
  work.queue_owed_sends(rt, result.has_value());
  work.write_epoch_line(rt, label, result, r.turn.poisoned);
  if (result || r.turn.poisoned || result.error().kind == TurnError::Kind::HoldSource) {
    state.asked_set.clear();
    return result;
  }

  // A refused commit: roll the asked resources back to a failure naming it.
  if (extra.empty() && !own && state.asked_set.empty()) return result;
  for (std::uint32_t e : extra) state.note_asked(e);
  if (own) state.note_asked(*own);
  std::vector<std::uint32_t> taken = std::move(state.asked_set);
  state.asked_set.clear();
  std::vector<std::uint32_t> roll_back;
  for (std::uint32_t f : taken) {
    if (!work.is_family(f)) {
      add_unique(roll_back, f);
      continue;
    }
    std::erase(state.asked_again, f);
    state.marked.erase(f);
    auto members = work.live_members(f);
    for (std::uint32_t m : members) add_unique(roll_back, m);
    if (members.empty()) add_unique(roll_back, f);
  }
  const std::string message = refused_commit_message(turn_error_text(result.error()));
  for (std::uint32_t f : roll_back) {
    if (work.is_member_row(f) && std::find(state.touched.begin(), state.touched.end(), f) == state.touched.end())
      state.touched.push_back(f);
    if (work.numbering_changes()) ++state.change_counter;
    log_owned_line(r, fmt::format("resource {} failed: {}", work.declared_name(f), message));
    work.fail_resource(rt, f, message);
    std::erase(state.asked_again, f);
    state.marked.erase(f);
    work.forget_request(rt, f);
  }
  work.settle_pending_requests(rt);
  // The pass for the owed reads runs once: when its own commit is refused
  // too, what it asked is failed above and the refusal stands, instead of
  // asking again without end.
  constexpr std::string_view kOwedReads = "the reads a refused commit owed";
  if (reason == kOwedReads) return result;
  return admit_requests(rt, work, state, kOwedReads, {});
}

}  // namespace runner
