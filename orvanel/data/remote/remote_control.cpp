#include "orvanel/data/remote/remote_control.h"

#include <cstdlib>
#include <utility>

#include "base/white_space.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/relay_transport.h"
#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/remote/tunnel_claim.h"

namespace orvanel::remote {

namespace fs = std::filesystem;

namespace {
bool blank(std::string_view s) { return base::trim_white_space(s).empty(); }
}  // namespace

std::string remote_public_origin(const RemoteMcpSettings& s) {
  if (s.use_custom_url || blank(s.tunnel_slug)) return normalize_public_origin(s.public_url);
  std::string slug = normalize_slug(s.tunnel_slug);
  if (slug.empty()) return {};
  return "https://" + slug + "." + std::string(kRelayPublicDomain);
}

RemoteMcpController::~RemoteMcpController() = default;

void RemoteMcpController::stop_tunnel() {
  // Dropping the handle sets its stop flag; its thread ends on its own.
  tunnel_.reset();
  tunnel_relay_.clear();
  tunnel_slug_.clear();
  tunnel_secret_.clear();
}

void RemoteMcpController::apply(const std::optional<fs::path>& data_dir, const RemoteMcpSettings& settings) {
  std::lock_guard guard(lock_);
  if (!settings.enabled) {
    stop_tunnel();
    server_.reset();
    standby_.reset();
    port_ = 0;
    last_error_.clear();
    return;
  }
  const std::string origin = remote_public_origin(settings);
  const std::uint16_t port = settings.port == 0 ? kDefaultRemotePort : settings.port;
  const fs::path dir = data_dir ? *data_dir : notes::NotesLibrary::data_directory();

  if (!server_ || port_ != port) {
    stop_tunnel();
    server_.reset();
    auto started = RemoteMcpServerHandle::start(dir, "127.0.0.1:" + std::to_string(port), origin,
                                                settings.access_code);
    if (started) {
      server_.emplace(std::move(*started));
      port_ = port;
      last_error_.clear();
      standby_.reset();
    } else {
      port_ = 0;
      last_error_ = started.error();
      auto standby = std::make_shared<SharedServerState>();
      standby->state = ServerState::load(dir, origin, settings.access_code);
      standby_ = std::move(standby);
    }
  } else {
    // Same port: the running server keeps its clients and tokens.
    SharedState state = server_->state();
    std::lock_guard state_guard(state->mutex);
    state->state.public_origin = normalize_public_origin(origin);
    state->state.access_code = settings.access_code;
  }

  if (settings.use_custom_url || blank(settings.tunnel_slug) || blank(settings.tunnel_secret)) {
    stop_tunnel();
    return;
  }
  const std::string relay = relay_base_url();
  if (tunnel_ && tunnel_relay_ == relay && tunnel_slug_ == settings.tunnel_slug &&
      tunnel_secret_ == settings.tunnel_secret)
    return;
  stop_tunnel();
  SharedState state = server_ ? server_->state() : standby_;
  if (!state) return;
  tunnel_.emplace(TunnelHandle::start(relay, settings.tunnel_slug, settings.tunnel_secret, state, timings_));
  tunnel_relay_ = relay;
  tunnel_slug_ = settings.tunnel_slug;
  tunnel_secret_ = settings.tunnel_secret;
}

RemoteMcpView RemoteMcpController::view() {
  std::lock_guard guard(lock_);
  RemoteMcpView v;
  v.server_running = server_.has_value();
  if (server_) v.address = server_->bound_address();
  v.port = port_;
  v.last_error = last_error_;
  if (tunnel_) v.tunnel = tunnel_->status();
  SharedState state = server_ ? server_->state() : standby_;
  if (state) {
    std::lock_guard state_guard(state->mutex);
    v.has_state = true;
    v.grants = state->state.grants;
    v.public_origin = state->state.public_origin;
  }
  return v;
}

SharedState RemoteMcpController::active_state() {
  std::lock_guard guard(lock_);
  return server_ ? server_->state() : standby_;
}

void RemoteMcpController::revoke_grants() {
  SharedState state = active_state();
  if (!state) return;
  std::lock_guard guard(state->mutex);
  state->state.pending_codes.clear();
  state->state.grants.tokens.clear();
  (void)persist_grants(state->state);
}

RemoteMcpController& remote_mcp_controller() {
  static RemoteMcpController* controller = new RemoteMcpController;
  return *controller;
}

void apply_remote_mcp_settings(const std::optional<fs::path>& data_dir, const RemoteMcpSettings& settings) {
  if (std::getenv("LORAM_AGENT")) return;
  remote_mcp_controller().apply(data_dir, settings);
  notify_status_changed();
}

std::expected<void, std::string> release_subdomain(std::string_view relay_base, std::string_view slug,
                                                   std::string_view secret) {
  const std::string normalized = normalize_slug(slug);
  if (normalized.empty()) return {};
  std::string_view token = base::trim_white_space(secret);
  if (token.empty()) return {};
  std::string base(relay_base);
  while (!base.empty() && base.back() == '/')
    base.pop_back();
  auto answer = http_json_request("DELETE", base + "/api/tunnels/" + normalized, nullptr, token);
  if (!answer) return std::unexpected(answer.error());
  if ((answer->status >= 200 && answer->status <= 299) || answer->status == 404) return {};
  return std::unexpected("Failed releasing subdomain " + normalized + " (HTTP " + std::to_string(answer->status) +
                         ")");
}

std::expected<void, std::string> revoke_remote_client(RemoteMcpController& controller, std::string_view client_id,
                                                      const std::optional<fs::path>& data_dir) {
  static std::mutex revocations;
  std::lock_guard serial(revocations);
  SharedState state = controller.active_state();
  if (!state) {
    if (!data_dir) return std::unexpected(std::string("Access settings unavailable."));
    // The server is off: the state on disk is edited.
    state = std::make_shared<SharedServerState>();
    state->state = ServerState::load(*data_dir, "", "");
  }
  std::string error;
  bool saved;
  {
    std::lock_guard guard(state->mutex);
    OAuthDiskState& g = state->state.grants;
    bool found = false;
    for (auto it = g.clients.begin(); it != g.clients.end();) {
      if (it->second.client_id == client_id) {
        found = true;
        it = g.clients.erase(it);
      } else {
        ++it;
      }
    }
    if (!found) return std::unexpected(std::string("This client is no longer connected."));
    std::erase_if(g.tokens, [&](const IssuedToken& t) { return t.client_id == client_id; });
    saved = persist_grants(state->state, &error);
  }
  notify_status_changed();
  if (!saved)
    return std::unexpected("Access stopped for this session, but the change could not be saved: " + error);
  return {};
}

}  // namespace orvanel::remote
