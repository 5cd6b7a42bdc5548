#pragma once
// Grant lines and the grant table. An app states what it may touch as grant
// text, one grant per line: a capability word and a target. The text reads
// into a GrantTable, an ordered set of grants, or is refused as a whole with
// one message naming the line.
#include <compare>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "grants/targets.h"

namespace grants {

// In the order that sorts the table.
enum class GrantKind : std::uint8_t {
  FetchOrigin,
  FetchSelf,
  FetchPattern,
  FetchScheme,
  WebSocketOrigin,
  WebSocketPattern,
  WebSocketScheme,
  FetchLocalNetwork,
  WebSocketLocalNetwork,
  FetchLoopback,
  WebSocketLoopback,
  FsRead,
  FsWrite,
  EnvRead,
  SqliteOpen,
  SecretKeep,
  StorageKv,
};

// What a kind carries.
enum class GrantPayload : std::uint8_t { None, Origin, Scheme, Flag, Path, Name };

struct GrantKindInfo {
  GrantKind kind;
  std::string_view name;
  std::string_view capability;
  GrantPayload payload;
};

// One row per kind, in kind order.
inline constexpr GrantKindInfo kGrantKinds[] = {
    {GrantKind::FetchOrigin, "FetchOrigin", "net.fetch", GrantPayload::Origin},
    {GrantKind::FetchSelf, "FetchSelf", "net.fetch", GrantPayload::None},
    {GrantKind::FetchPattern, "FetchPattern", "net.fetch", GrantPayload::Origin},
    {GrantKind::FetchScheme, "FetchScheme", "net.fetch", GrantPayload::Scheme},
    {GrantKind::WebSocketOrigin, "WebSocketOrigin", "net.websocket", GrantPayload::Origin},
    {GrantKind::WebSocketPattern, "WebSocketPattern", "net.websocket", GrantPayload::Origin},
    {GrantKind::WebSocketScheme, "WebSocketScheme", "net.websocket", GrantPayload::Scheme},
    {GrantKind::FetchLocalNetwork, "FetchLocalNetwork", "net.fetch", GrantPayload::Flag},
    {GrantKind::WebSocketLocalNetwork, "WebSocketLocalNetwork", "net.websocket", GrantPayload::Flag},
    {GrantKind::FetchLoopback, "FetchLoopback", "net.fetch", GrantPayload::None},
    {GrantKind::WebSocketLoopback, "WebSocketLoopback", "net.websocket", GrantPayload::None},
    {GrantKind::FsRead, "FsRead", "fs.read", GrantPayload::Path},
    {GrantKind::FsWrite, "FsWrite", "fs.write", GrantPayload::Path},
    {GrantKind::EnvRead, "EnvRead", "env.read", GrantPayload::Name},
    {GrantKind::SqliteOpen, "SqliteOpen", "sqlite.open", GrantPayload::Path},
    {GrantKind::SecretKeep, "SecretKeep", "secret.keep", GrantPayload::Name},
    {GrantKind::StorageKv, "StorageKv", "storage.kv", GrantPayload::Name},
};

constexpr const GrantKindInfo& grant_kind_info(GrantKind kind) { return kGrantKinds[static_cast<std::size_t>(kind)]; }

struct Grant {
  GrantKind kind{};
  // The payload the kind carries (kGrantKinds); the other fields stay empty,
  // so that ordering by all fields orders by kind, then by payload.
  GrantOrigin origin;  // Origin: an origin, or a pattern whose host is the suffix
  std::string text;    // Scheme or Name
  bool development = false;
  FsTarget target;     // Path

  static Grant none(GrantKind k) { return Grant{k, {}, {}, false, {}}; }
  static Grant of_origin(GrantKind k, GrantOrigin o) { return Grant{k, std::move(o), {}, false, {}}; }
  static Grant of_text(GrantKind k, std::string t) { return Grant{k, {}, std::move(t), false, {}}; }
  static Grant of_flag(GrantKind k, bool f) { return Grant{k, {}, {}, f, {}}; }
  static Grant of_target(GrantKind k, FsTarget t) { return Grant{k, {}, {}, false, std::move(t)}; }

  auto operator<=>(const Grant&) const = default;
  bool operator==(const Grant&) const = default;
};

class GrantTable {
 public:
  GrantTable() = default;
  explicit GrantTable(std::set<Grant> grants) : grants_(std::move(grants)) {}
  const std::set<Grant>& grants() const { return grants_; }
  bool empty() const { return grants_.empty(); }
  std::size_t size() const { return grants_.size(); }
  auto begin() const { return grants_.begin(); }
  auto end() const { return grants_.end(); }

 private:
  std::set<Grant> grants_;
};

// Shared read-only between every context that derives from one parent.
using SharedGrants = std::shared_ptr<const GrantTable>;

inline constexpr std::string_view kPresenceWords[] = {"user-presence", "biometry-any", "biometry-current-set",
                                                      "device-credential"};
inline constexpr std::string_view kPlatformWords[] = {
    "apple.accessible=whenPasscodeSetThisDeviceOnly", "apple.accessible=whenUnlockedThisDeviceOnly",
    "apple.orWatch", "apple.orCompanion", "android.strongBox"};

struct PresencePolicy {
  std::string presence;
  bool optional = false;
  std::vector<std::string> platform;
  bool operator==(const PresencePolicy&) const = default;
};

// Nothing for no words, the policy, or a refusal without a line number.
std::expected<std::optional<PresencePolicy>, std::string> parse_presence_policy(
    const std::vector<std::string_view>& words);

std::expected<GrantTable, std::string> parse_grant_lines(std::string_view text);

// The system library's name for the same reader.
inline std::expected<GrantTable, std::string> parse_grants(std::string_view text) { return parse_grant_lines(text); }

// 1 to 64 of a-z 0-9 . _ -, not dots alone: kv scopes and secret names.
bool is_scope_name(std::string_view name);

}  // namespace grants
