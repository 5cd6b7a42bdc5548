#pragma once
// The overlay's actions: opening its editable offer in the command editor,
// answering its question, keeping or taking back a learned phrase.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orvanel/data/records/dates.h"
#include "orvanel/data/store/store.h"

namespace orvanel::store {

inline constexpr std::string_view kCannotLearn = "Voice commands cannot learn phrases yet.";

// "first"/"one" to "fourth"/"four" (also "1" to "4"): the index counted from 0.
std::optional<std::size_t> match_ordinal(std::string_view text, std::span<const std::string> options);

ActionReply op_overlay_edit(OrvanelStore& s);
ActionReply op_overlay_choose(OrvanelStore& s, std::string_view option, records::CfDate now);
ActionReply op_overlay_remember(OrvanelStore& s, records::CfDate now);
ActionReply op_overlay_undo_learned(OrvanelStore& s);

}  // namespace orvanel::store
