#pragma once
// Rules the commit applies to the sends and module calls a turn queued:
// names without their fragment, origin tags on posted messages, refusal of
// numbers JSON cannot carry; and the text services of fetch URLs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plan/value.h"

namespace runner {

// The part of a name before its first "#".
std::string_view strip_fragment(std::string_view name);

// Origin bits, in the order their names are listed.
inline constexpr std::uint8_t kOriginDevice = 1;
inline constexpr std::uint8_t kOriginWake = 2;
inline constexpr std::uint8_t kOriginTool = 4;
inline constexpr std::uint8_t kOriginAction = 8;
// The origin kind that means there is no origin.
inline constexpr std::uint8_t kNoOriginKind = 4;

struct QueuedCall {
  std::string name;
  std::vector<plan::Value> arguments;
};

// Prefixes the first argument of every "postMessage" call of two arguments
// whose first is a text with "\x01origin:{origins}\x01".
void tag_post_messages(std::uint8_t origin_kind, std::uint8_t origin_set, std::span<QueuedCall> calls);

struct SendArgumentError {
  std::string name;
  std::string message;
};
// The first argument holding a NaN or an infinity, at any depth.
std::optional<SendArgumentError> check_send_arguments(std::string_view name, std::span<const plan::Value> arguments);

// ASCII letters, digits and "-", ".", "_", "~" stay; every other byte is
// written "%XX" with upper-case digits.
std::string percent_encode_component(std::string_view text);

// The text of the value named `name` (the first such name), for a URL
// placeholder: numbers as the script language writes them, booleans, texts.
std::optional<std::string> named_value_text(std::span<const std::string> names, std::span<const plan::Value> values,
                                            std::string_view name);

}  // namespace runner
