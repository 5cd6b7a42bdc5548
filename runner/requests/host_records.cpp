#include "runner/requests/host_records.h"

#include <cmath>

#include "base/fault.h"
#include "runner/vm/json_text.h"

namespace runner {
namespace {

void push_optional_text(std::string& out, const std::optional<std::string>& text) {
  if (text) push_json_string(*text, out);
  else out += "null";
}

// RFC 6901 lookup.
const js_value::JsonValue* json_pointer(const js_value::JsonValue& root, std::string_view pointer) {
  const js_value::JsonValue* at = &root;
  while (!pointer.empty()) {
    if (pointer[0] != '/') return nullptr;
    pointer.remove_prefix(1);
    std::size_t end = pointer.find('/');
    std::string_view raw = pointer.substr(0, end);
    pointer = end == std::string_view::npos ? std::string_view() : pointer.substr(end);
    std::string token;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
        token += raw[i + 1] == '0' ? '~' : '/';
        ++i;
      } else {
        token += raw[i];
      }
    }
    if (at->as_object()) {
      at = at->find(token);
    } else if (const auto* items = at->as_array()) {
      if (token.empty() || (token.size() > 1 && token[0] == '0')) return nullptr;
      std::size_t index = 0;
      for (char c : token) {
        if (c < '0' || c > '9' || index > items->size()) return nullptr;
        index = index * 10 + static_cast<std::size_t>(c - '0');
      }
      at = index < items->size() ? &(*items)[index] : nullptr;
    } else {
      return nullptr;
    }
    if (!at) return nullptr;
  }
  return at;
}

}  // namespace

std::optional<std::string> value_text(const plan::Value& value) {
  if (!value.is_text()) return std::nullopt;
  return std::string(value.as_text());
}

std::expected<ScrollAlignment, std::string> read_scroll_alignment(const plan::Value& value, ScrollAlignment fallback) {
  auto text = value_text(value);
  if (!text) return fallback;
  if (*text == "start") return ScrollAlignment::Start;
  if (*text == "center") return ScrollAlignment::Center;
  if (*text == "end") return ScrollAlignment::End;
  if (*text == "nearest") return ScrollAlignment::Nearest;
  return std::unexpected("no alignment " + *text);
}

std::expected<ScrollIntoViewRequest, std::string> read_scroll_into_view(std::span<const plan::Value> args) {
  base::check(args.size() == 7, "scrollIntoView takes seven arguments");
  ScrollIntoViewRequest r;
  auto list = value_text(args[0]);
  if (!list) return std::unexpected(std::string("the list is named by its id"));
  r.list_id = std::move(*list);
  r.key = args[1];
  const plan::Value& offset = args[6];
  if (offset.is_number() && std::isfinite(offset.as_number())) {
    r.has_offset = true;
    r.offset = offset.as_number();
  } else if (!offset.is_unit() && !offset.is_none()) {
    return std::unexpected(std::string("offset must be a finite number of CSS pixels"));
  }
  auto block = read_scroll_alignment(args[2], ScrollAlignment::Start);
  if (!block) return std::unexpected(block.error());
  r.block = *block;
  auto inline_alignment = read_scroll_alignment(args[3], ScrollAlignment::Nearest);
  if (!inline_alignment) return std::unexpected(inline_alignment.error());
  r.inline_alignment = *inline_alignment;
  r.pass_through = args[5];
  r.smooth = args[4].is_text() && args[4].as_text() == "smooth";
  return r;
}

std::string share_request_json(const ShareRequest& share, std::optional<std::uint32_t> anchor) {
  std::string out = "{\"title\":";
  push_optional_text(out, share.title);
  out += ",\"text\":";
  push_optional_text(out, share.text);
  out += ",\"url\":";
  push_optional_text(out, share.url);
  out += ",\"files\":[";
  for (std::size_t i = 0; i < share.files.size(); ++i) {
    if (i) out += ',';
    push_json_string(share.files[i], out);
  }
  out += "],\"anchor\":";
  out += anchor ? std::to_string(*anchor) : "null";
  out += '}';
  return out;
}

StreamEventRecord progress_event(std::uint64_t loaded, std::uint64_t total) {
  StreamEventRecord e;
  e.name = std::string(kProgressEventName);
  e.data = "{\"loaded\":" + std::to_string(loaded) + ",\"total\":" + std::to_string(total) + "}";
  return e;
}

std::optional<std::uint64_t> json_u64_after_key(std::string_view json, std::string_view key) {
  std::string quoted = "\"" + std::string(key) + "\":";
  std::size_t at = json.find(quoted);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = json.substr(at + quoted.size());
  std::uint64_t v = 0;
  std::size_t digits = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') break;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return v;
}

std::optional<Progress> progress_of(const StreamEventRecord& event) {
  if (event.name != kProgressEventName || event.marker != 0) return std::nullopt;
  auto loaded = json_u64_after_key(event.data, "loaded");
  auto total = json_u64_after_key(event.data, "total");
  if (!loaded || !total) return std::nullopt;
  return Progress{*loaded, *total};
}

std::optional<GraphQLError> graphql_error_of(const js_value::JsonValue& answer) {
  const js_value::JsonValue* errors = answer.as_object() ? answer.find("errors") : nullptr;
  if (!errors || !errors->as_array() || errors->as_array()->empty()) return std::nullopt;
  const js_value::JsonValue& first = errors->as_array()->front();
  GraphQLError e;
  const js_value::JsonValue* message = first.as_object() ? first.find("message") : nullptr;
  e.message = message && message->as_string() ? *message->as_string() : "the GraphQL operation failed";
  const js_value::JsonValue* code = json_pointer(first, "/extensions/code");
  if (code && code->as_string()) e.code = *code->as_string();
  return e;
}

std::string json_text_member_or_empty(const js_value::JsonValue& value, std::string_view key) {
  const js_value::JsonValue* member = value.as_object() ? value.find(key) : nullptr;
  return member && member->as_string() ? *member->as_string() : std::string();
}

std::optional<MemberTarget> member_target(const js_value::JsonValue& member) {
  std::string source = json_text_member_or_empty(member, "source");
  if (!source.empty()) return MemberTarget{MemberTarget::Kind::Source, std::move(source)};
  std::string send = json_text_member_or_empty(member, "send");
  if (!send.empty()) return MemberTarget{MemberTarget::Kind::Send, std::move(send)};
  return std::nullopt;
}

js_value::JsonValue not_supported_record() {
  return js_value::JsonValue(js_value::JsonObject{{"error", js_value::JsonValue(std::string("NotSupportedError"))}});
}

}  // namespace runner
