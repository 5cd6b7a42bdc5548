#pragma once
// The MCP method table: the handshake, ping, the tools, the meeting resources
// and the meeting-brief prompt. Keeps no state between requests.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "orvanel/data/json/json.h"

namespace orvanel::notes {
class NotesLibrary;
}  // namespace orvanel::notes

namespace orvanel::mcp {

struct RpcFault {
  std::int32_t code = 0;
  std::string message;
};

inline constexpr std::string_view kServerName = "orvanel";
inline constexpr std::string_view kServerTitle = "TM Orvanel";
inline constexpr std::string_view kServerVersion = "0.1.0";
inline constexpr std::string_view kFallbackProtocolVersion = "2025-03-26";
inline constexpr std::size_t kResourcesPerPage = 100;

std::expected<json::Value, RpcFault> dispatch_method(std::string_view method,
                                                     const json::Value& params,
                                                     notes::NotesLibrary& library,
                                                     const std::filesystem::path& actions_dir);

}  // namespace orvanel::mcp
