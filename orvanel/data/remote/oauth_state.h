#pragma once
// The memory of the authorization server: registered clients, issued grants
// (kept only as digests), pending authorization codes, the access code and
// the public origin. One instance per running server, shared behind one lock
// by the connection threads and the relay tunnel.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvanel::notes {
class NotesLibrary;
}  // namespace orvanel::notes

namespace orvanel::remote {

struct RegisteredClient {
  std::string client_id;
  std::string client_name;
  std::vector<std::string> redirect_uris;
  std::string token_endpoint_auth_method;
  std::optional<std::string> client_secret_sha256;
  std::int64_t created_at = 0;

  bool operator==(const RegisteredClient&) const = default;
};

struct IssuedToken {
  std::string access_token_sha256;
  std::string refresh_token_sha256;
  std::string client_id;
  std::string client_name;
  std::string scope;
  std::optional<std::string> resource;
  std::int64_t issued_at = 0;
  std::int64_t expires_at = 0;
  std::int64_t refresh_expires_at = 0;

  bool operator==(const IssuedToken&) const = default;
};

struct PendingAuthCode {
  std::string client_id;
  std::string client_name;
  std::string redirect_uri;
  std::string code_challenge;
  std::string scope;
  std::optional<std::string> resource;
  std::int64_t expires_at = 0;
};

struct OAuthDiskState {
  std::map<std::string, RegisteredClient> clients;
  std::vector<IssuedToken> tokens;

  bool operator==(const OAuthDiskState&) const = default;
};

inline constexpr std::int64_t kAuthCodeLifetime = 300;
inline constexpr std::int64_t kAccessTokenLifetime = 2592000;
inline constexpr std::int64_t kRefreshTokenLifetime = 15552000;
// Open registration must not grow the authorization file without bound.
inline constexpr std::size_t kMaxRegisteredClients = 1000;
// A client that holds no tokens this long after registering never completed
// an authorization; when the cap is reached such clients make room.
inline constexpr std::int64_t kUnusedClientLifetime = 900;
// Bytes of name, redirect addresses and method one client may store.
inline constexpr std::size_t kMaxClientMetadataBytes = 8192;
// Wrong access codes in a row before approvals are held back.
inline constexpr int kAccessCodeFreeAttempts = 5;
inline constexpr std::int64_t kAccessCodeMaxLockout = 300;

// Seconds since the Unix epoch; 0 before it.
std::int64_t unix_now();

struct ServerState {
  std::filesystem::path data_dir;
  std::string public_origin;
  std::string access_code;
  OAuthDiskState grants;
  std::map<std::string, PendingAuthCode> pending_codes;

  // Guessing the access code: wrong codes in a row and the time before which
  // no approval is considered.
  int failed_approvals = 0;
  std::int64_t approvals_locked_until = 0;

  // The clock; tests replace it.
  std::function<std::int64_t()> clock = unix_now;

  static ServerState load(const std::filesystem::path& data_dir, std::string_view public_url,
                          std::string access_code);
  std::int64_t now() const { return clock(); }
};

// The state as the server's threads and the tunnel share it.
struct SharedServerState {
  std::mutex mutex;
  ServerState state;
  // The notes library that HTTP and tunnelled MCP requests are answered
  // from: made at the first, kept and refreshed by each (one at a time,
  // under its own lock), as the standard-input loop keeps its own.
  std::mutex library_mutex;
  std::shared_ptr<notes::NotesLibrary> library;
};
using SharedState = std::shared_ptr<SharedServerState>;

inline constexpr const char* kOAuthFileName = "remote_mcp_oauth.json";

// The file's text (two-space indented, no final newline); nothing when the
// grants cannot be written.
std::optional<std::string> serialize_grants(const OAuthDiskState& grants);
// Parses the file's text; nothing when it is unreadable by the rules.
std::optional<OAuthDiskState> parse_grants(std::string_view text);

// Writes the grants to the file (mode 0600, atomically). Caller holds the lock.
bool persist_grants(const ServerState& state, std::string* error = nullptr);
// persist_grants (failure ignored), then notify_status_changed.
void save_oauth(const ServerState& state);
// Drops expired codes and grants; rewrites the file when grants went.
void prune_expired(ServerState& state, std::int64_t now);
// Drops the clients registered at least kUnusedClientLifetime ago that hold
// no tokens, with their pending codes; a client holding tokens stays. The
// number dropped; the caller persists the grants.
std::size_t drop_unused_clients(ServerState& state, std::int64_t now);

}  // namespace orvanel::remote
