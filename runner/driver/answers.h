#pragma once
// Canned answers of the automation driver: a fetch response, and a stream
// answer (a buffered reply, or a schedule of events or byte chunks), read
// from JSON with every check and written back to JSON; the strict base64
// codec of byte chunks; compact JSON text of a tree.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "js/value/json.h"

namespace runner {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchResponse {
  std::uint16_t status = 200;
  HeaderList headers;
  std::string body;
  bool operator==(const FetchResponse&) const = default;
};

struct StreamStep {
  struct Event {
    std::string data;
    std::optional<std::string> name;
    std::optional<std::string> id;
    bool operator==(const Event&) const = default;
  };
  struct Bytes {
    std::string payload;
    std::string base64;
    bool operator==(const Bytes&) const = default;
  };
  struct End {
    bool operator==(const End&) const = default;
  };
  struct Fail {
    std::string message;
    bool operator==(const Fail&) const = default;
  };
  std::uint32_t after_ms = 0;
  std::variant<Event, Bytes, End, Fail> kind;
  bool operator==(const StreamStep&) const = default;
};

struct StreamAnswer {
  struct Buffered {
    std::uint16_t status = 0;
    HeaderList headers;
    std::string body;
    std::uint32_t after_ms = 0;
    bool operator==(const Buffered&) const = default;
  };
  enum class Mode : std::uint8_t { Events, Bytes };
  struct Streaming {
    std::uint16_t status = 0;
    HeaderList headers;
    Mode mode = Mode::Events;
    std::vector<StreamStep> steps;
    bool operator==(const Streaming&) const = default;
  };
  std::variant<Buffered, Streaming> answer;
  bool operator==(const StreamAnswer&) const = default;
};

std::expected<std::pair<FetchResponse, std::uint32_t>, std::string> parse_fetch_response(
    const js_value::JsonValue& json);
std::expected<StreamAnswer, std::string> parse_stream_answer(const js_value::JsonValue* json);
std::expected<HeaderList, std::string> parse_answer_headers(const js_value::JsonValue* json,
                                                            std::string_view context);
std::expected<std::uint32_t, std::string> parse_stream_delay(const js_value::JsonValue* json);

std::expected<std::string, std::string> decode_base64_strict(std::string_view text);
// The canonical padded form (the requests library's `base64_encode`).
std::string encode_base64(std::string_view bytes);

js_value::JsonValue headers_json(const HeaderList& headers);
js_value::JsonValue fetch_response_json(const FetchResponse& response, std::uint32_t delay);
js_value::JsonValue stream_answer_json(const StreamAnswer& answer);

// Compact JSON text: no spaces, members in the tree's order, numbers as the
// script language writes them, a non-finite number as null.
void write_compact_json(std::string& out, const js_value::JsonValue& json);
std::string compact_json(const js_value::JsonValue& json);

// One or more HTTP token characters.
bool is_http_token(std::string_view text);

}  // namespace runner
