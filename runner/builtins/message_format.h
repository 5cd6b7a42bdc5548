#pragma once
// The message-format subset of translated texts: plain text, the escapes \\ \{
// \} and simple placeholders {$name} / {name}. Every other MessageFormat 2
// construct is refused with a reason that names it.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runner {

// One element of the argument list as the formatter sees it: a text or not.
// Elements are read in pairs (name, value); a trailing element is ignored.
struct MessageArg {
  std::optional<std::string_view> text;
};

struct MessageRefusal {
  std::string reason;
};

std::expected<std::string, MessageRefusal> format_message(std::string_view pattern,
                                                          std::span<const MessageArg> args);

}  // namespace runner
