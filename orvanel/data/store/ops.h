#pragma once
// Store operations behind the recording, hotkey, notes-edit and settings
// actions. Each runs under the store lock and answers an `ActionReply`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvanel/data/records/dates.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

// ---------------------------------------------------------------- recording

ActionReply op_record_start(OrvanelStore& s, std::string_view kind, records::CfDate now);
ActionReply op_record_stop(OrvanelStore& s, records::CfDate now);
ActionReply op_resummarize(OrvanelStore& s, std::string_view reference);
// "press", "release", "command", "finish", "escape", "chord"; `event_ms` is
// the event's time in milliseconds.
ActionReply op_hotkey_event(OrvanelStore& s, std::string_view event, std::string_view dictated,
                            double event_ms, records::CfDate now);

// ---------------------------------------------------------------- notes edits

ActionReply op_toggle_task(OrvanelStore& s, std::string_view reference, std::string_view index);
ActionReply op_assign_task(OrvanelStore& s, std::string_view a, std::string_view b,
                           std::string_view c);
void name_unknown_speakers(records::Meeting& m, std::string_view name);
// Fails with "Invalid transcript line index." when neither argument is one.
ActionReply set_speaker_turn(records::Meeting& m, std::string_view b, std::string_view c);
void rename_participant(records::Meeting& m, std::string_view old_name, std::string_view new_name);
void remove_participant(records::Meeting& m, std::string_view name);
// An optional "+" and decimal digits fitting 64 bits.
std::optional<std::uint64_t> parse_line_index(std::string_view text);

// ---------------------------------------------------------------- settings

ActionReply op_set_setting(OrvanelStore& s, std::string_view name, std::string_view value);
// The dictionary's terms: its lines, trimmed, blank ones left out.
std::vector<std::string> dictionary_terms(std::string_view text);
std::string add_dictionary_term(std::string_view term, std::string_view text);
std::string remove_dictionary_term(std::string_view term, std::string_view text);
bool is_known_summary_provider(std::string_view name, const std::vector<SummaryProvider>& providers);

}  // namespace orvanel::store
