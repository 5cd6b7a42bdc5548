#pragma once
// The standard-input loop of orvanel-mcp: one JSON-RPC message per line in,
// one compact JSON answer per line out, flushed at once.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvanel::mcp {

// Answers one trimmed, non-blank line; nothing when the line gets no answer.
using McpLineHandler = std::function<std::optional<std::string>(std::string_view line)>;

// Reads lines from `in` until the end of input, a read failure or a line that
// is not valid UTF-8, and writes each answer followed by a line feed to `out`,
// flushing after each; a failed write or flush ends the loop too. Every one of
// these ends is a normal end. A line whose handling runs out of memory gets
// no answer; one whose handling fails inside (an internal fault) gets the
// JSON-RPC internal error (-32603, id null: the request's own handling
// answers with its id when it can); the loop goes on either way.
void run_mcp_stdio_loop(std::FILE* in, std::FILE* out, const McpLineHandler& handle);

}  // namespace orvanel::mcp
