#pragma once
// Records that cross the runtime's edges in fixed forms: scrollIntoView
// arguments, the share request, upload progress events, GraphQL failures
// and module member targets.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "js/value/json.h"
#include "plan/value.h"

namespace runner {

enum class ScrollAlignment : std::uint8_t { Start = 0, Center = 1, End = 2, Nearest = 3 };

struct ScrollIntoViewRequest {
  bool has_offset = false;
  double offset = 0;
  std::string list_id;
  plan::Value key;
  plan::Value pass_through;
  bool smooth = false;
  ScrollAlignment block = ScrollAlignment::Start;
  ScrollAlignment inline_alignment = ScrollAlignment::Nearest;
};

std::optional<std::string> value_text(const plan::Value& value);
std::expected<ScrollAlignment, std::string> read_scroll_alignment(const plan::Value& value, ScrollAlignment fallback);
// The seven arguments: list id, item key, block, inline, behavior, pass-through, offset.
std::expected<ScrollIntoViewRequest, std::string> read_scroll_into_view(std::span<const plan::Value> arguments);

struct ShareRequest {
  std::vector<std::string> files;
  std::optional<std::string> title, text, url;
};
std::string share_request_json(const ShareRequest& share, std::optional<std::uint32_t> anchor);

inline constexpr std::string_view kProgressEventName = "loram:progress";
// An event record of a request's event stream.
struct StreamEventRecord {
  std::string name;
  std::string data;
  std::optional<std::string> id;
  std::string text;
  std::uint8_t marker = 0;
  std::uint32_t merged = 0;
};
StreamEventRecord progress_event(std::uint64_t loaded, std::uint64_t total);
struct Progress {
  std::uint64_t loaded = 0, total = 0;
  bool operator==(const Progress&) const = default;
};
std::optional<Progress> progress_of(const StreamEventRecord& event);
std::optional<std::uint64_t> json_u64_after_key(std::string_view json, std::string_view key);

struct GraphQLError {
  std::string message;
  std::string code;
  bool operator==(const GraphQLError&) const = default;
};
std::optional<GraphQLError> graphql_error_of(const js_value::JsonValue& answer);
std::string json_text_member_or_empty(const js_value::JsonValue& value, std::string_view key);

// What a module member's declaration names: a source or a send.
struct MemberTarget {
  enum class Kind : std::uint8_t { Source, Send };
  Kind kind;
  std::string name;
  bool operator==(const MemberTarget&) const = default;
};
std::optional<MemberTarget> member_target(const js_value::JsonValue& member);
js_value::JsonValue not_supported_record();

}  // namespace runner
