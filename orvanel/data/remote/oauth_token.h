#pragma once
// The token endpoint (code exchange with PKCE, refresh with rotation) and the
// bearer check every protected request passes. Tokens are compared by their
// SHA-256 digests only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orvanel/data/remote/http_request.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {

std::optional<std::pair<std::string, std::string>> parse_basic_auth(const HttpRequest& request);

// The client id the presented access token was issued to.
std::optional<std::string> verify_bearer(const HttpRequest& request, const SharedState& state);

void write_unauthorized(const OutputSink& sink, std::string_view origin,
                        std::string_view description);

void handle_token(const OutputSink& sink, const HttpRequest& request, const SharedState& state);

}  // namespace orvanel::remote
