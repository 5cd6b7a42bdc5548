#pragma once
// Grant checks: whether a concrete request is admitted by an app's grant
// table, the host classes the network checks use, and the queries over
// grant lines that the table reader does not take (secret.hold,
// process.spawn, env.read with a login: target, secret.keep policies, and a
// data source's narrowed scope).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grants/grant_table.h"

namespace grants {

enum class RequestKind : std::uint8_t { Fetch, WebSocket, FsRead, FsWrite, EnvRead, SqliteOpen, SecretKeep, StorageKv };

struct RequestKindInfo {
  RequestKind kind;
  std::string_view capability;  // the word a refusal names
  bool origin;                  // the subject is an origin, else a text
};

inline constexpr RequestKindInfo kRequestKinds[] = {
    {RequestKind::Fetch, "net.fetch", true},         {RequestKind::WebSocket, "net.websocket", true},
    {RequestKind::FsRead, "fs.read", false},         {RequestKind::FsWrite, "fs.write", false},
    {RequestKind::EnvRead, "env.read", false},       {RequestKind::SqliteOpen, "sqlite.open", false},
    {RequestKind::SecretKeep, "secret.keep", false}, {RequestKind::StorageKv, "storage.kv", false},
};

constexpr const RequestKindInfo& request_kind_info(RequestKind kind) {
  return kRequestKinds[static_cast<std::size_t>(kind)];
}

struct GrantRequest {
  RequestKind kind{};
  GrantOrigin origin;  // Fetch and WebSocket
  std::string text;    // path, name or scope

  static GrantRequest fetch(GrantOrigin o) { return {RequestKind::Fetch, std::move(o), {}}; }
  static GrantRequest websocket(GrantOrigin o) { return {RequestKind::WebSocket, std::move(o), {}}; }
  static GrantRequest named(RequestKind kind, std::string_view text) { return {kind, {}, std::string(text)}; }
};

bool grants_admit(const GrantTable& table, const GrantRequest& request);
inline bool grants_allow(const GrantTable& table, const GrantRequest& request) { return grants_admit(table, request); }

bool is_loopback_host(std::string_view host);
bool is_local_network_host(std::string_view host, bool development);
bool is_metadata_address(std::string_view host);

bool is_special_grant_line(std::string_view line);
std::optional<std::string> check_special_grant_line(std::string_view line);  // the refusal, or nothing
std::optional<std::string> grant_line_target(std::string_view capability, std::string_view line);
std::vector<std::string> grant_targets(std::string_view text, std::string_view capability);
std::vector<std::string> login_env_names(std::string_view text);
std::optional<std::string> find_spawn_grant(std::string_view text, std::string_view program);
std::optional<std::pair<std::string, PresencePolicy>> secret_keep_policy(std::string_view line);
std::expected<std::string, std::string> check_source_scope(std::string_view app_grants,
                                                           std::optional<std::string_view> scope);

// The lines of the capability families the table reader takes: special
// lines and the lines of other families are dropped.
std::string grant_lines_for_parse(std::string_view text);

}  // namespace grants
