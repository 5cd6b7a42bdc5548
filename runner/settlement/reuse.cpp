#include "runner/settlement/reuse.h"

#include <array>

#include <fmt/format.h>

namespace runner {

namespace {

constexpr std::array<std::string_view, 3> kRuleBuiltins{"loramNativeChain", "loramGeometry",
                                                        "loramSafeAreaUnsettled"};

using Route = ReuseDecision::Route;

// C: whether the member record's answer is reused as it is.
bool reuses_record(const ReuseFacts& f) {
  if (!f.has_record || !(f.arguments_valid || f.same_arguments) || f.acted_open) return false;
  bool at_once = f.same_arguments || f.kept_wait_pending;
  if (!at_once) {
    if (!f.current_arguments_equal) return false;
    if (f.framework_source && !(f.record_keep && (f.keep_rule || f.keep_switch))) return false;
    bool fresh = f.live || (!f.listed && (f.observation_fresh || f.module_work_keeps));
    if (!fresh) return false;
    if (f.record_answered && !f.member_answered && !f.member_asked_for_placeholder) return false;
  }
  // An answer with an origin is not trusted when the store it read may have
  // moved under a closed source and something else could stand in for it.
  bool stand_in = f.has_upstream ? f.upstream_holds_answer : f.declares_placeholder;
  if (f.origin_answer && !f.source_open && f.store_read_mark && f.reuse_guard && stand_in) return false;
  return true;
}

// F: whether the member keeps waiting for its own answer.
bool keeps_waiting(const ReuseFacts& f) {
  if (f.renewal || f.acted_open || f.source_open || f.framework_source || f.rule_builtin) return false;
  if (f.modules_bound && f.plan_module_named) {
    if (!f.has_record || !f.module_answers_itself) return false;
  } else if (!f.has_record) {
    return false;
  }
  return f.record_keep && !f.record_answered;
}

// H: ask, or form the answer without the source.
Route whether_to_ask(const ReuseFacts& f, bool hold, bool keep_waiting) {
  if (f.skipped) return Route::NotAsked;
  bool asks_directly = f.source_open || f.framework_source || f.rule_builtin ||
                       (f.modules_bound && f.plan_module_named && !f.module_answers_itself);
  if (asks_directly && !(f.placeholder_switch && f.member_asked_for_placeholder)) return Route::Ask;
  if (keep_waiting || hold) return Route::NotAsked;
  return f.has_fallback ? Route::NotAsked : Route::Ask;
}

}  // namespace

bool rule_builtin_source(std::string_view source) {
  for (std::string_view s : kRuleBuiltins)
    if (s == source) return true;
  return false;
}

ReuseDecision decide_reuse(const ReuseFacts& f) {
  ReuseDecision d;
  // C, then D.
  bool reused = reuses_record(f);
  if (reused) {
    d.leaves_asked_again = f.listed && f.live;
  } else if (f.has_record) {
    if (f.pinned) {
      reused = true;
      d.leaves_asked_again = f.listed && f.live;
    } else if (f.arguments_valid && f.source_open) {
      if (f.wait_exists) {
        reused = true;
        d.leaves_asked_again = f.listed;
      } else if (f.kept_process_with_origin) {
        reused = true;
        d.tells_kept_process = true;
      }
    }
  }
  // E, F.
  d.hold = !f.acted_open && f.row_hold && f.record_keep;
  d.keep_waiting = keeps_waiting(f);
  if (reused) {
    d.route = Route::Reused;
    return d;
  }
  // G.
  if (!f.arguments_valid) {
    d.route = Route::Ask;
    return d;
  }
  bool takes_g;
  if (!f.renewal)
    takes_g = !f.source_open && !f.instance_row && !d.hold && !d.keep_waiting;
  else
    takes_g = !d.hold && !d.keep_waiting && !(f.source_open && f.acted_open && f.has_record);
  if (takes_g) {
    bool never = f.framework_source || f.rule_builtin || (f.plan_module_named && f.modules_bound) ||
                 f.module_answers_itself || !f.has_build_time_answer || f.waits_for_store_source;
    if (!never) {
      if (!f.source_open) {
        d.route = Route::BuildTime;
        d.marks_shows_kept = f.listed || f.store_read_mark || !f.feeds_another_row;
        return d;
      }
      if (!f.listed && !f.recorded_arguments_decode) {
        d.route = Route::PlanFault;
        return d;
      }
      if (!f.listed && f.recorded_arguments_equal && !(f.store_read_mark && !f.shows_kept)) {
        d.route = Route::BuildTime;
        return d;
      }
    }
  }
  d.route = whether_to_ask(f, d.hold, d.keep_waiting);
  return d;
}

AskFailure placeholder_failure(std::string_view resource, std::optional<std::string_view> fed_row) {
  if (fed_row) return AskFailure{std::string(*fed_row), 2, "its placeholder answers later; a placeholder answers now"};
  return AskFailure{std::string(resource), 2,
                    fmt::format("answers later, with nothing kept for these arguments: declare a placeholder, "
                                "`resource {} = … else source()`",
                                resource)};
}

std::string kept_process_line(std::string_view process, std::string_view request, bool listed,
                              std::string_view origin) {
  return fmt::format(
      "process {} ({}): kept running, its {} refused, person-required ({} origin): letting it go would end its group "
      "(KDR 1133.007 D13)",
      process, request, listed ? "refresh" : "re-ask", origin);
}

bool keeps_record_answer(bool answers_match, bool record_origin, bool new_origin, bool chosen_answered) {
  if (!answers_match) return false;
  return (!record_origin && !new_origin) || (record_origin && !chosen_answered);
}

}  // namespace runner
