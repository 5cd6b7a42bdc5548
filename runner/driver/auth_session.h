#pragma once
// Web sign-in requests: reading an authorization request's arguments into an
// `AuthSession` (refused with one fixed sentence when its URLs are not of the
// accepted forms), describing a held session without its secrets, and the
// loopback fixture an automation agent may put in place of the real server.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "runner/driver/fault_rules.h"

namespace runner {

struct AuthSession {
  std::string url;
  std::string callback;
  std::string state;
  std::optional<std::string> prepared;
  std::optional<std::string> message;
  bool logout = false;
  bool ephemeral = false;
};

std::variant<AuthSession, std::string> parse_auth_session(std::string_view arguments);
std::string describe_auth_session(const AuthSession& session, std::optional<std::string_view> fixture);

// The fixture origin (`LORAM_AUTH_FIXTURE`, read while `LORAM_AGENT` is
// set) counts only for a start marked for automation.
std::optional<std::string> auth_fixture_origin(AutomationStart start,
                                               EnvironmentReader environment = process_environment);

bool is_one_line_message(std::string_view text);
bool json_true_member(std::string_view object, std::string_view key);

}  // namespace runner
