#pragma once
// Dynamic client registration (RFC 7591). The number of registered clients
// is capped so that open registration cannot grow the authorization file
// without bound.

#include <string_view>

#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {

void handle_register(const OutputSink& sink, std::string_view body, const SharedState& state);

}  // namespace orvanel::remote
