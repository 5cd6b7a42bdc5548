#pragma once
// The JSON-RPC 2.0 layer of the MCP core: one message (a line of text or an
// already parsed value, single or batch) in, at most one answer value out.
// Sending the answer is the transport's job.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"

namespace orvanel::notes {
class NotesLibrary;
}  // namespace orvanel::notes

namespace orvanel::mcp {

inline constexpr std::int32_t kParseError = -32700;
inline constexpr std::int32_t kInvalidRequest = -32600;
inline constexpr std::int32_t kMethodNotFound = -32601;
inline constexpr std::int32_t kInvalidParams = -32602;
inline constexpr std::int32_t kInternalError = -32603;

// The values one message may hold (a batch counts whole). Parsed values take
// far more memory than their text, so a message past this is refused as a
// parse error instead of being built.
inline constexpr std::size_t kMessageValueLimit = 100000;

// {"error":{"code":..,"message":..},"id":..,"jsonrpc":"2.0"}
json::Value rpc_error(json::Value id, std::int32_t code, std::string_view message);
// The answer to a request whose handling failed inside (-32603).
json::Value internal_error(json::Value id);

// One line holding one JSON value; a parse fault is answered with -32700.
std::optional<json::Value> handle_line(std::string_view line, notes::NotesLibrary& library,
                                       const std::filesystem::path& actions_dir);
// The same, answered as compact JSON text; tools/list, asked alone, is
// answered from the catalogue's text made once (the same bytes).
std::optional<std::string> answer_line(std::string_view line, notes::NotesLibrary& library,
                                       const std::filesystem::path& actions_dir);
// A parsed message or batch; nothing when no answer is due (notifications).
std::optional<json::Value> handle_json_value(json::Value message, notes::NotesLibrary& library,
                                             const std::filesystem::path& actions_dir);
// One request of a batch, or a single message.
std::optional<json::Value> handle_single(json::Value message, notes::NotesLibrary& library,
                                         const std::filesystem::path& actions_dir);

}  // namespace orvanel::mcp
