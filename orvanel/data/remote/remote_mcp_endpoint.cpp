#include "orvanel/data/remote/remote_mcp_endpoint.h"

#include <memory>
#include <optional>

#include "orvanel/data/json/json.h"
#include "orvanel/data/mcp/mcp_rpc.h"
#include "orvanel/data/notes/notes_library.h"
#include "orvanel/data/remote/oauth_token.h"
#include "orvanel/data/remote/tokens_codes.h"

namespace orvanel::remote {
namespace {

// The client's session id when it is one (visible ASCII, at most 128
// characters), else a new one: what is echoed back must be safe in a head.
std::string session_of(const HttpRequest& request) {
  auto given = request.header("mcp-session-id");
  if (!given || given->empty() || given->size() > 128) return new_session_id();
  for (char c : *given)
    if (c < 0x21 || c > 0x7E) return new_session_id();
  return *given;
}

}  // namespace

std::string new_session_id() {
  static constexpr char kHex[] = "0123456789abcdef";
  auto b = random_bytes(16);
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  std::string out;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
  }
  return out;
}

void handle_mcp_post(const OutputSink& sink, const HttpRequest& request, const SharedState& state,
                     std::string_view origin) {
  if (!verify_bearer(request, state)) {
    write_unauthorized(sink, origin, "Bearer token required");
    return;
  }
  auto message = json::parse(request.body, {.max_values = mcp::kMessageValueLimit});
  if (!message) {
    write_json(sink, 400, "Bad Request", {},
               mcp::rpc_error(nullptr, mcp::kParseError, "Parse error: " + message.error().text()));
    return;
  }
  std::filesystem::path data_dir;
  {
    std::lock_guard lock(state->mutex);
    data_dir = state->state.data_dir;
  }
  std::string session = session_of(request);
  std::optional<json::Value> answer;
  {
    std::lock_guard lock(state->library_mutex);
    if (!state->library) state->library = std::make_shared<notes::NotesLibrary>(data_dir);
    answer = mcp::handle_json_value(std::move(*message), *state->library, data_dir / "Actions");
  }
  if (answer) {
    write_json(sink, 200, "OK", {{"Mcp-Session-Id", session}, {"Cache-Control", "no-store"}},
               *answer);
  } else {
    write_response(sink, 202, "Accepted", "", {{"Mcp-Session-Id", session}}, "");
  }
}

std::optional<std::string> handle_mcp_get(const OutputSink& sink, const HttpRequest& request,
                                          const SharedState& state, std::string_view origin) {
  if (!verify_bearer(request, state)) {
    write_unauthorized(sink, origin, "Bearer token required");
    return std::nullopt;
  }
  auto accept = request.header("accept");
  if (accept && ascii_lower(*accept).find("text/event-stream") != std::string::npos)
    return session_of(request);
  write_response(sink, 405, "Method Not Allowed", "text/plain",
                 {{"Allow", "POST, DELETE, OPTIONS"}},
                 "Use POST /mcp for JSON-RPC requests or Accept: text/event-stream for SSE.");
  return std::nullopt;
}

}  // namespace orvanel::remote
