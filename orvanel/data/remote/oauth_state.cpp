#include "orvanel/data/remote/oauth_state.h"

#include <chrono>
#include <set>

#include "base/atomic_file.h"
#include "orvanel/data/records/records_io.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {

std::int64_t unix_now() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  return secs < 0 ? 0 : static_cast<std::int64_t>(secs);
}

ServerState ServerState::load(const std::filesystem::path& data_dir, std::string_view public_url,
                              std::string access_code) {
  ServerState state;
  state.data_dir = data_dir;
  state.public_origin = normalize_public_origin(public_url);
  state.access_code = std::move(access_code);
  if (auto bytes = records::read_data_file(data_dir / kOAuthFileName)) {
    if (auto grants = parse_grants(*bytes)) state.grants = std::move(*grants);
  }
  return state;
}

bool persist_grants(const ServerState& state, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(state.data_dir, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  // The temporary file is created 0600 from the start: the file holds
  // digests of live credentials.
  auto text = serialize_grants(state.grants);
  if (!text) {
    if (error) *error = "the grants cannot be serialized";
    return false;
  }
  auto written = base::write_file_atomic(state.data_dir / kOAuthFileName, *text, 0600);
  if (!written) {
    if (error) *error = written.error().message;
    return false;
  }
  return true;
}

void save_oauth(const ServerState& state) {
  persist_grants(state);
  notify_status_changed();
}

void prune_expired(ServerState& state, std::int64_t now) {
  std::erase_if(state.pending_codes,
                [&](const auto& entry) { return entry.second.expires_at <= now; });
  auto removed = std::erase_if(state.grants.tokens,
                               [&](const IssuedToken& t) { return t.refresh_expires_at <= now; });
  if (removed > 0) {
    persist_grants(state);
    notify_status_changed();
  }
}

std::size_t drop_unused_clients(ServerState& state, std::int64_t now) {
  std::set<std::string, std::less<>> holding;
  for (const IssuedToken& t : state.grants.tokens)
    holding.insert(t.client_id);
  std::set<std::string, std::less<>> dropped;
  for (const auto& [id, client] : state.grants.clients) {
    if (holding.contains(id)) continue;
    // Compared without adding: a stored time near the limits must not wrap.
    if (client.created_at > now || now - client.created_at < kUnusedClientLifetime) continue;
    dropped.insert(id);
  }
  std::erase_if(state.grants.clients, [&](const auto& e) { return dropped.contains(e.first); });
  std::erase_if(state.pending_codes,
                [&](const auto& e) { return dropped.contains(e.second.client_id); });
  return dropped.size();
}

}  // namespace orvanel::remote
