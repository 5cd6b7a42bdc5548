#pragma once
// Live transcript pieces of the recording: partial pieces update the live
// texts shown while recording, final pieces become lines of the meeting,
// which is saved at once.

#include <string_view>

#include "orvanel/data/store/store.h"

namespace orvanel::store {

// `label`: "me"/"Me"/empty (the user), "others"/"Others" (the current other
// speaker) or a person's name; `kind`: "partial", "volatile" or final.
ActionReply append_transcript_line(OrvanelStore& s, std::string_view label, std::string_view text,
                                   std::string_view kind);

}  // namespace orvanel::store
