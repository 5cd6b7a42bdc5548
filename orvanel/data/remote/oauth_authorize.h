#pragma once
// The authorization endpoint: the approval page where a person types the
// access code, and the redirect back to the client with a one-time code.
// Wrong codes in a row hold approvals back for a growing time, and the page
// refuses to be framed.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/oauth_state.h"

namespace orvanel::remote {

using FormParams = std::map<std::string, std::string>;

// application/x-www-form-urlencoded; a repeated key keeps its last value.
FormParams parse_form_params(std::string_view text);
bool valid_redirect_uri(std::string_view uri);
std::string html_escape(std::string_view text);

struct AuthorizeParams {
  std::string client_name;
  std::string client_id;
  std::string redirect_uri;
  std::string code_challenge;
  std::string state;
  std::string scope;
  std::string resource;
};

std::expected<AuthorizeParams, std::string> validate_authorize_params(const FormParams& params,
                                                                      const SharedState& state);

std::string render_authorize_html(const AuthorizeParams& params,
                                  std::optional<std::string_view> error);

// Appends name=value to a URL, every byte but ASCII letters and digits
// percent-encoded.
std::string append_query_param(std::string url, std::string_view name, std::string_view value);

void handle_authorize_get(const OutputSink& sink, std::string_view query, const SharedState& state);
void handle_authorize_post(const OutputSink& sink, std::string_view body, const SharedState& state);

}  // namespace orvanel::remote
