#pragma once
// Reusing an answer or asking again: with a member's arguments known and its
// kept answers handled, the member either keeps the answer its member record
// holds, shows an answer formed without its source (the plan's build-time
// answer, the record's answer, the resource's fallback), or goes on to the
// preparation of its ask. A member that may not be asked and has nothing to
// show ends the settlement with the row's placeholder failure.
//
// The decision reads only facts; the member body gathers them from the row,
// the member record and the runner's settings, and carries out what the
// decision says.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/settlement/ask.h"

namespace runner {

// The built-in sources that, under the built-in rule, never show a
// build-time answer and are always asked.
bool rule_builtin_source(std::string_view source);

struct ReuseFacts {
  // The member record and what it holds.
  bool has_record = false;
  bool record_answered = false;  // its answered byte
  bool record_keep = false;      // its keep byte
  // Arguments: valid (all finite), the same as the row's answered ones, and
  // equal to the arguments of the current answer (or the record's).
  bool arguments_valid = true;
  bool same_arguments = false;
  bool current_arguments_equal = false;
  // The kept-wait step's outcome flags.
  bool kept_wait_pending = false;
  bool acted_open = false;
  // The source and the runner's settings.
  bool source_open = false;
  bool framework_source = false;
  bool rule_builtin = false;  // the built-in rule is on and the source is one of its three
  bool keep_rule = false;
  bool keep_switch = false;
  bool reuse_guard = false;
  bool placeholder_switch = false;
  bool modules_bound = false;
  bool plan_module_named = false;     // a plan module bears the source's name
  bool module_answers_itself = false;  // the host module table answers that source by itself
  // The member and its row.
  bool live = false;             // a request of the row is live
  bool listed = false;           // listed in the asked-again list
  bool observation_fresh = false;  // no observed store key changed since the record's stamp
  bool module_work_keeps = false;
  bool member_answered = false;
  bool member_asked_for_placeholder = false;
  bool origin_answer = false;  // the record's answer has a nonzero first origin word
  bool store_read_mark = false;
  bool has_upstream = false;
  bool upstream_holds_answer = false;
  bool declares_placeholder = false;
  bool pinned = false;
  bool row_hold = false;
  bool wait_exists = false;                // a wait of kind 0 for the row with these arguments
  bool kept_process_with_origin = false;   // a kept process, and the current provenance has an origin word
  bool renewal = false;
  bool instance_row = false;
  // The build-time answer.
  bool has_build_time_answer = false;
  bool waits_for_store_source = false;
  bool recorded_arguments_decode = true;
  bool recorded_arguments_equal = false;  // the decoded recorded arguments equal the member's
  bool shows_kept = false;
  bool feeds_another_row = false;
  // Whether to ask.
  bool skipped = false;  // the call's skip record names this row with these arguments
  bool has_fallback = false;
};

struct ReuseDecision {
  enum class Route : std::uint8_t {
    Reused,     // the member record's answer lands as it is (J.1)
    BuildTime,  // the build-time answer is shown (G.3)
    Ask,        // the ask is prepared and the source asked
    NotAsked,   // formed without the source, or the placeholder failure (I)
    PlanFault,  // the build-time answer's recorded arguments do not decode
  };
  Route route = Route::Ask;
  bool leaves_asked_again = false;  // a reuse takes the row out of the asked-again list
  bool hold = false;
  bool keep_waiting = false;
  bool tells_kept_process = false;  // the kept process hears of the reuse (D.2)
  // BuildTime: the row joins the waiting rows, and, when set, is checkpointed
  // with its shows-kept flag set and the arguments recorded for it.
  bool marks_shows_kept = false;
};

ReuseDecision decide_reuse(const ReuseFacts& facts);

// The placeholder failure of a row that may not be asked and has nothing to
// show: named after the resource, or after the row that names it as its
// upstream when there is one.
AskFailure placeholder_failure(std::string_view resource, std::optional<std::string_view> fed_row);

// The line a kept process logs when a re-ask keeps it running for a person:
// its identity, the request's label, "refresh" for a listed member else
// "re-ask", and the origin word of the current provenance.
std::string kept_process_line(std::string_view process, std::string_view request, bool listed,
                              std::string_view origin);

// Which answer a computed answer lands with (J.3): the record's answer stays
// when it matches the new one and neither carries an origin, or the record's
// carries one while the chosen answered byte is clear.
bool keeps_record_answer(bool answers_match, bool record_origin, bool new_origin, bool chosen_answered);

}  // namespace runner
