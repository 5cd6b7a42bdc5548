#include "runner/requests/sends.h"

#include <cmath>

#include "num/js_number.h"

namespace runner {
namespace {

bool holds_non_finite(const plan::Value& v) {
  if (v.is_number()) return !std::isfinite(v.as_number());
  if (v.is_option()) {
    const plan::Value* inner = v.option_value();
    return inner && holds_non_finite(*inner);
  }
  if (v.is_list_block()) {
    for (const plan::Value& e : v.elements()) {
      if (holds_non_finite(e)) return true;
    }
  }
  return false;
}

}  // namespace

std::string_view strip_fragment(std::string_view name) { return name.substr(0, name.find('#')); }

void tag_post_messages(std::uint8_t origin_kind, std::uint8_t origin_set, std::span<QueuedCall> calls) {
  if (origin_kind == kNoOriginKind) return;
  static constexpr std::pair<std::uint8_t, std::string_view> kNames[] = {
      {kOriginDevice, "device"}, {kOriginWake, "wake"}, {kOriginTool, "tool"}, {kOriginAction, "action"}};
  std::string list;
  for (const auto& [bit, name] : kNames) {
    if ((origin_set & bit) == 0) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  for (QueuedCall& call : calls) {
    if (call.name != "postMessage" || call.arguments.size() != 2 || !call.arguments[0].is_text()) continue;
    std::string tagged = "\x01origin:" + list + "\x01";
    tagged += call.arguments[0].as_text();
    call.arguments[0] = tagged.size() <= plan::kInlineTextMax ? plan::Value::inline_text(tagged) : plan::text_value(tagged);
  }
}

std::optional<SendArgumentError> check_send_arguments(std::string_view name, std::span<const plan::Value> arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (holds_non_finite(arguments[i]))
      return SendArgumentError{std::string(name),
                               "argument " + std::to_string(i + 1) + " contains a non-finite number"};
  }
  return std::nullopt;
}

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
                b == '_' || b == '~';
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::optional<std::string> named_value_text(std::span<const std::string> names, std::span<const plan::Value> values,
                                            std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    if (i >= values.size()) return std::nullopt;
    const plan::Value& v = values[i];
    if (v.is_number()) return num::js_number_text(v.as_number());
    if (v.is_bool()) return std::string(v.as_bool() ? "true" : "false");
    if (v.is_text()) return std::string(v.as_text());
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace runner
