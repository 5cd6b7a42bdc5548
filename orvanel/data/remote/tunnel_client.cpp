#include "orvanel/data/remote/tunnel_client.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "orvanel/data/json/json.h"
#include "orvanel/data/mcp/mcp_rpc.h"
#include "orvanel/data/remote/http_response.h"
#include "orvanel/data/remote/http_server.h"
#include "orvanel/data/remote/relay_transport.h"
#include "orvanel/data/remote/relay_websocket.h"
#include "orvanel/data/remote/remote_dispatch.h"
#include "orvanel/data/remote/tokens_codes.h"
#include "orvanel/data/remote/tunnel_claim.h"

namespace orvanel::remote {
namespace {

using Steady = std::chrono::steady_clock;

std::int64_t wall_seconds() {
  return unix_now();
}

long long elapsed_ms(Steady::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - since).count();
}

// Sleeps in short steps; ends early once stop is set.
void pause(const TunnelShared& shared, int millis, int step) {
  for (int slept = 0; slept < millis && !shared.stop.load(); slept += step)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(step, millis - slept)));
}

std::string string_member(const json::Value& v, std::string_view key, std::string fallback) {
  const json::Value* m = v.find(key);
  return m && m->is_string() ? m->as_string() : fallback;
}

TunnelRequest request_from(const json::Value& message) {
  TunnelRequest r;
  r.method = string_member(message, "method", "GET");
  r.path = string_member(message, "path", "/");
  if (const json::Value* headers = message.find("headers"); headers && headers->is_array()) {
    for (const auto& pair : headers->as_array()) {
      if (!pair.is_array() || pair.as_array().size() < 2) continue;
      const auto& items = pair.as_array();
      if (items[0].is_string() && items[1].is_string())
        r.headers.emplace_back(items[0].as_string(), items[1].as_string());
    }
  }
  std::string body;
  if (base64_decode_strict(string_member(message, "body_b64", ""), body)) r.body = std::move(body);
  return r;
}

std::string response_message(const std::string& id, const TunnelDispatchResponse& response) {
  json::Object o;
  o["body_b64"] = json::Value(base64_encode(response.body, false, true));
  json::Array headers;
  for (const auto& [name, value] : response.headers)
    headers.emplace_back(json::Array{json::Value(name), json::Value(value)});
  o["headers"] = std::move(headers);
  o["id"] = json::Value(id);
  o["sse"] = json::Value(response.streaming);
  o["status"] = json::Value(static_cast<std::uint64_t>(response.status));
  o["type"] = json::Value("res");
  return json::to_string(o);
}

// Opens the WebSocket; an error text on failure.
std::expected<PrefixedStream, std::string> open_websocket(const ParsedUrl& relay,
                                                          const std::string& slug,
                                                          const std::string& secret) {
  std::string host =
      relay.host == "127.0.0.1" || relay.host == "localhost" ? relay.host : slug + "." + relay.host;
  bool default_port = relay.port == (relay.tls ? 443 : 80);
  std::string host_header = default_port ? host : host + ":" + std::to_string(relay.port);
  std::string address =
      std::string(relay.tls ? "wss://" : "ws://") + host_header + "/_orvanel/tunnel";
  auto parsed = parse_url(address);
  if (!parsed) return std::unexpected(parsed.error());
  auto stream = TransportStream::connect(parsed->host, parsed->port, parsed->tls);
  if (!stream) return std::unexpected(stream.error());
  auto key_bytes = random_bytes(16);
  std::string key = base64_encode(
      std::string_view(reinterpret_cast<const char*>(key_bytes.data()), key_bytes.size()), false,
      true);
  if (auto w = stream->write_all(websocket_upgrade_request(host_header, key, secret)); !w)
    return std::unexpected("WebSocket handshake write failed: " + w.error().text);
  if (stream->tls()) {
    if (auto f = stream->flush(); !f)
      return std::unexpected("WebSocket handshake flush failed: " + f.error().text);
  }
  std::string collected;
  char buf[1024];
  std::size_t end = std::string::npos;
  while (end == std::string::npos) {
    auto got = stream->read(buf, sizeof buf);
    if (!got) return std::unexpected("WebSocket handshake read failed: " + got.error().text);
    if (*got == 0)
      return std::unexpected(std::string("Relay closed connection during WebSocket handshake"));
    collected.append(buf, *got);
    if (collected.size() >= 4) end = collected.find("\r\n\r\n");
    if (end == std::string::npos && collected.size() > kUpgradeHeadLimit)
      return std::unexpected(std::string("WebSocket handshake header too large"));
  }
  if (auto ok = check_upgrade_answer(std::string_view(collected).substr(0, end), key); !ok)
    return std::unexpected(ok.error());
  return PrefixedStream{collected.substr(end + 4), 0, std::move(*stream)};
}

// Runs the connected phase until it ends.
void connected_phase(PrefixedStream& stream, TunnelShared& shared, const SharedState& state,
                     const TunnelTimings& t) {
  stream.inner.set_read_timeout_ms(t.read_poll_ms);
  set_status(shared, "connected", "");
  Steady::time_point last_activity = Steady::now();
  std::int64_t last_wall = wall_seconds();
  std::optional<Steady::time_point> probe_sent;
  auto reconnecting = [&](std::string_view message) {
    if (!shared.stop.load()) set_status(shared, "reconnecting", message);
  };
  while (!shared.stop.load()) {
    std::int64_t wall = wall_seconds();
    if (probe_sent) {
      if (elapsed_ms(*probe_sent) >= t.probe_timeout_ms)
        return set_status(shared, "reconnecting", "Tunnel heartbeat timed out, reconnecting\u2026");
    } else if (std::llabs(wall - last_wall) > t.clock_jump_s ||
               elapsed_ms(last_activity) >= t.idle_probe_ms) {
      if (!ws_write_frame(stream, 1, R"({"type":"ping"})"))
        return set_status(shared, "reconnecting", "Keepalive failed, reconnecting\u2026");
      probe_sent = Steady::now();
      last_activity = *probe_sent;
    }
    last_wall = wall;
    WsReadResult result = ws_read_message(stream, t.probe_timeout_ms);
    if (std::holds_alternative<WsIdle>(result)) continue;
    if (std::holds_alternative<WsClosed>(result))
      return reconnecting("Relay disconnected, reconnecting\u2026");
    if (auto* failure = std::get_if<WsFailure>(&result)) return reconnecting(failure->message);
    auto& message = std::get<WsMessage>(result);
    if (message.opcode != 1) continue;
    auto parsed = json::parse(message.payload, {.max_values = mcp::kMessageValueLimit});
    if (!parsed) continue;
    probe_sent.reset();
    std::string type = string_member(*parsed, "type", "");
    if (type == "pong" || type == "ready") {
      set_status(shared, "connected", "");
      last_activity = Steady::now();
    } else if (type == "req") {
      std::string id = string_member(*parsed, "id", "");
      TunnelDispatchResponse response = dispatch_tunnel_request(state, request_from(*parsed));
      if (!ws_write_frame(stream, 1, response_message(id, response)))
        return set_status(shared, "reconnecting", "Failed sending response over tunnel");
      last_activity = Steady::now();
    }
  }
}

void run_tunnel_loop(std::string relay_url, std::string slug, std::string secret, SharedState state,
                     std::shared_ptr<TunnelShared> shared, TunnelTimings t) {
  int wait = t.backoff_start_ms;
  while (!shared->stop.load()) {
    auto relay = parse_url(relay_url);
    if (!relay) {
      set_status(*shared, "error", relay.error());
      shared->finished = true;
      return;
    }
    auto stream = open_websocket(*relay, slug, secret);
    if (!stream) {
      const std::string& text = stream.error();
      if (text.find("HTTP 401") != std::string::npos ||
          text.find("HTTP 404") != std::string::npos) {
        set_status(*shared, "error", text);
        pause(*shared, t.refused_pause_ms, t.pause_step_ms);
      } else {
        set_status(*shared, "reconnecting", text);
        pause(*shared, wait, t.pause_step_ms);
        wait = std::min(wait * 2, t.backoff_max_ms);
      }
      continue;
    }
    connected_phase(*stream, *shared, state, t);
    if (shared->stop.load()) {
      (void)ws_write_frame(*stream, 8, "");
      break;
    }
    pause(*shared, t.after_connected_ms, t.pause_step_ms);
    stream->inner.close();
    wait = std::min(2 * t.backoff_start_ms, t.backoff_max_ms);
  }
  set_status(*shared, "stopped", "");
  shared->finished = true;
}

}  // namespace

void set_status(TunnelShared& shared, std::string_view state, std::string_view message) {
  {
    std::lock_guard lock(shared.mutex);
    if (shared.status.state == state && shared.status.message == message) return;
    shared.status.state = std::string(state);
    shared.status.message = std::string(message);
  }
  notify_status_changed();
}

TunnelHandle TunnelHandle::start(std::string relay_url, std::string slug, std::string tunnel_secret,
                                 SharedState state, TunnelTimings timings) {
  TunnelHandle handle;
  handle.shared_ = std::make_shared<TunnelShared>();
  std::string normalized = normalize_slug(slug);
  handle.shared_->status = TunnelRuntimeStatus{
      "connecting", slug,
      normalized.empty() ? "" : "https://" + normalized + "." + std::string(kRelayPublicDomain),
      ""};
  auto shared = handle.shared_;
  try {
    std::thread([relay_url = std::move(relay_url), slug = std::move(slug),
                 secret = std::move(tunnel_secret), state = std::move(state), shared,
                 timings]() mutable {
      set_current_thread_name("orvanel-tunnel-" + slug);
      run_tunnel_loop(std::move(relay_url), std::move(slug), std::move(secret), std::move(state),
                      shared, timings);
    }).detach();
  } catch (const std::system_error&) {
    shared->finished = true;
  }
  return handle;
}

TunnelHandle::~TunnelHandle() {
  if (shared_) shared_->stop.store(true);
}

TunnelRuntimeStatus TunnelHandle::status() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

}  // namespace orvanel::remote
