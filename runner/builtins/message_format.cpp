#include "runner/builtins/message_format.h"

#include <fmt/format.h>

#include "runner/builtins/text_ops.h"

namespace runner {

namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_mf_name(std::string_view s) {
  if (s.empty() || !(is_ascii_letter(s[0]) || s[0] == '_')) return false;
  for (char c : s.substr(1)) {
    if (!(is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
  }
  return true;
}

// The white-space-separated word that starts at `pos`.
std::string_view word_at(std::string_view s, std::size_t pos) {
  std::size_t end = pos;
  while (end < s.size() && white_space_at(s, end) == 0)
    ++end;
  return s.substr(pos, end - pos);
}

std::unexpected<MessageRefusal> refuse(std::string reason) {
  return std::unexpected(MessageRefusal{std::move(reason)});
}

}  // namespace

std::expected<std::string, MessageRefusal> format_message(std::string_view pattern,
                                                          std::span<const MessageArg> args) {
  std::string_view lead = trim_start_white_space(pattern);
  if (!lead.empty() && lead[0] == '.') {
    return refuse(
        fmt::format("MF2 `{}` declarations/matching are not implemented", word_at(lead, 0)));
  }
  std::string out;
  auto add = [&](std::string_view piece) -> bool {
    out.append(piece);
    return out.size() <= kTextLimit;
  };
  constexpr std::string_view kTooLong = "formatted message is longer than 64 MiB";
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    std::size_t run = pos;
    while (run < pattern.size() && pattern[run] != '\\' && pattern[run] != '{' &&
           pattern[run] != '}' && pattern[run] != '\0') {
      ++run;
    }
    if (run > pos) {
      if (!add(pattern.substr(pos, run - pos))) return refuse(std::string(kTooLong));
      pos = run;
      continue;
    }
    char c = pattern[pos];
    if (c == '\\') {
      char next = pos + 1 < pattern.size() ? pattern[pos + 1] : '\0';
      if (pos + 1 >= pattern.size() || (next != '\\' && next != '{' && next != '}')) {
        return refuse("invalid MF2 escape; escape only braces and backslashes");
      }
      if (!add(pattern.substr(pos + 1, 1))) return refuse(std::string(kTooLong));
      pos += 2;
      continue;
    }
    if (c == '}' || c == '\0') return refuse("unescaped closing brace or NUL in MF2 text");
    // c == '{'
    if (pos + 1 < pattern.size() && pattern[pos + 1] == '{') {
      return refuse("MF2 quoted pattern is not implemented");
    }
    std::size_t close = pattern.find('}', pos + 1);
    if (close == std::string_view::npos) return refuse("unclosed MF2 brace");
    std::string_view inner = trim_white_space(pattern.substr(pos + 1, close - pos - 1));
    if (!inner.empty() && (inner[0] == '#' || inner[0] == '/')) {
      return refuse("MF2 markup is not implemented");
    }
    if (std::size_t colon = inner.find(':'); colon != std::string_view::npos) {
      return refuse(fmt::format("MF2 function `{}` is not implemented", word_at(inner, colon)));
    }
    if (inner.find(',') != std::string_view::npos) {
      return refuse("plural/select syntax is not implemented; tables use MF2");
    }
    if (inner.find('@') != std::string_view::npos) {
      return refuse("MF2 attributes are not implemented");
    }
    std::string_view name = inner;
    if (!name.empty() && name[0] == '$') name.remove_prefix(1);
    if (!is_mf_name(name)) {
      return refuse("MF2 literal or expression is not implemented; use {$name} or {name}");
    }
    std::string_view piece = pattern.substr(pos, close + 1 - pos);
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
      if (args[i].text && *args[i].text == name) {
        if (args[i + 1].text) piece = *args[i + 1].text;
        break;
      }
    }
    if (!add(piece)) return refuse(std::string(kTooLong));
    pos = close + 1;
  }
  return out;
}

}  // namespace runner
