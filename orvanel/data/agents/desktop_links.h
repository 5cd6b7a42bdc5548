#pragma once
// Handing a text to the pasteboard and a link to the desktop. Under
// automation (LORAM_AGENT set, any value) both do nothing, so a driven run
// never changes the user's pasteboard or opens windows.

#include <expected>
#include <string>
#include <string_view>

#include "platform/desktop/desktop.h"

namespace orvanel::agents {

// Whether the text is a URL the desktop accepts: printable ASCII without
// spaces or the characters a URL never holds unescaped, with well-formed
// percent escapes.
bool is_valid_url(std::string_view text);

void copy_to_pasteboard(platform::Pasteboard* pasteboard, std::string_view text);
// Nothing on success, else "Not a valid URL: {}", "Couldn't open {}." or the
// message for a missing desktop.
std::expected<void, std::string> open_url(platform::LinkOpener* opener, std::string_view url);

}  // namespace orvanel::agents
