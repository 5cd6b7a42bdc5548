#include "runner/text_checks/strict_json.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <iterator>

#include "base/json_escape.h"
#include "base/utf.h"
#include "runner/builtins/json_readers.h"

namespace runner {

namespace {

constexpr std::uint32_t kDepthLimit = 17;

void skip_ws(std::string_view t, std::size_t& pos) {
  while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t' || t[pos] == '\n' || t[pos] == '\r')) ++pos;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool skip_number(std::string_view t, std::size_t& pos) {
  if (pos < t.size() && t[pos] == '-') ++pos;
  if (pos >= t.size()) return false;
  if (t[pos] == '0') {
    ++pos;
    if (pos < t.size() && is_digit(t[pos])) return false;
  } else if (t[pos] >= '1' && t[pos] <= '9') {
    while (pos < t.size() && is_digit(t[pos])) ++pos;
  } else {
    return false;
  }
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    if (pos >= t.size() || !is_digit(t[pos])) return false;
    while (pos < t.size() && is_digit(t[pos])) ++pos;
  }
  if (pos < t.size() && (t[pos] == 'e' || t[pos] == 'E')) {
    ++pos;
    if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) ++pos;
    if (pos >= t.size() || !is_digit(t[pos])) return false;
    while (pos < t.size() && is_digit(t[pos])) ++pos;
  }
  return true;
}

bool skip_literal(std::string_view t, std::size_t& pos, std::string_view word) {
  if (t.substr(pos, word.size()) != word) return false;
  pos += word.size();
  return true;
}

}  // namespace

std::optional<std::string> decode_json_string(std::string_view t, std::size_t& pos) {
  if (pos >= t.size() || t[pos] != '"') return std::nullopt;
  std::size_t at = pos + 1;
  std::string out;
  while (at < t.size()) {
    char c = t[at];
    if (c == '"') {
      pos = at + 1;
      return out;
    }
    if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (c != '\\') {
      out += c;
      ++at;
      continue;
    }
    if (++at >= t.size()) return std::nullopt;
    if (auto plain = base::json_short_escape(t[at])) {
      out += *plain;
      ++at;
      continue;
    }
    switch (t[at]) {
      case 'u': {
        // Four hexadecimal digits naming a character that is not a
        // surrogate: an escaped pair fails too.
        auto escape = base::read_json_hex_escape(t, at + 1, {.surrogate_pairs = false});
        if (!escape) return std::nullopt;
        base::append_utf8(out, escape->code_point);
        at = escape->end - 1;
        break;
      }
      default:
        return std::nullopt;
    }
    ++at;
  }
  return std::nullopt;
}

bool skip_json_value(std::string_view t, std::size_t& pos, std::uint32_t depth) {
  if (pos >= t.size() || depth >= kDepthLimit) return false;
  skip_ws(t, pos);
  if (pos >= t.size()) return false;
  char c = t[pos];
  if (c == '"') return decode_json_string(t, pos).has_value();
  if (c == '-' || is_digit(c)) return skip_number(t, pos);
  if (c == 't') return skip_literal(t, pos, "true");
  if (c == 'f') return skip_literal(t, pos, "false");
  if (c == 'n') return skip_literal(t, pos, "null");
  if (c == '[') {
    ++pos;
    skip_ws(t, pos);
    if (pos < t.size() && t[pos] == ']') {
      ++pos;
      return true;
    }
    for (;;) {
      if (!skip_json_value(t, pos, depth + 1)) return false;
      skip_ws(t, pos);
      if (pos >= t.size()) return false;
      if (t[pos] == ']') {
        ++pos;
        return true;
      }
      if (t[pos] != ',') return false;
      ++pos;
    }
  }
  if (c == '{') {
    ++pos;
    skip_ws(t, pos);
    if (pos < t.size() && t[pos] == '}') {
      ++pos;
      return true;
    }
    std::vector<std::string> keys;
    for (;;) {
      skip_ws(t, pos);
      if (depth + 1 >= kDepthLimit) return false;
      auto key = decode_json_string(t, pos);
      // A member name holding NUL, or one the object already has, is refused.
      if (!key || key->find('\0') != std::string::npos) return false;
      if (std::find(keys.begin(), keys.end(), *key) != keys.end()) return false;
      keys.push_back(std::move(*key));
      skip_ws(t, pos);
      if (pos >= t.size() || t[pos] != ':') return false;
      ++pos;
      if (!skip_json_value(t, pos, depth + 1)) return false;
      skip_ws(t, pos);
      if (pos >= t.size()) return false;
      if (t[pos] == '}') {
        ++pos;
        return true;
      }
      if (t[pos] != ',') return false;
      ++pos;
    }
  }
  return false;
}

std::optional<std::string> canonical_uuid(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash) {
      if (out[i] != '-') return std::nullopt;
      continue;
    }
    if (hex(out[i]) < 0) return std::nullopt;
    if (out[i] >= 'A' && out[i] <= 'F') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

std::expected<ShowFileArgs, std::string> read_show_file_args(std::string_view arguments) {
  auto path = json_string_member(arguments, "path");
  if (!path) return std::unexpected(std::string("path must be a string"));
  ShowFileArgs out{*path, {}};
  auto title = json_string_member(arguments, "title");
  if (title && !title->empty()) {
    out.title = *title;
  } else {
    auto slash = path->rfind('/');
    out.title = slash == std::string::npos ? *path : path->substr(slash + 1);
  }
  return out;
}

namespace {

void json_string(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == '"')
      out += "\\\"";
    else if (ch == '\\')
      out += "\\\\";
    else if (ch == '\n')
      out += "\\n";
    else if (ch == '\r')
      out += "\\r";
    else if (ch == '\t')
      out += "\\t";
    else if (c < 0x20)
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
    else
      out += ch;
  }
  out += '"';
}

}  // namespace

std::string write_show_file_record(std::string_view path, std::string_view title,
                                   std::optional<std::uint32_t> anchor) {
  std::string out = "{\"path\":";
  json_string(out, path);
  out += ",\"title\":";
  json_string(out, title);
  if (anchor)
    fmt::format_to(std::back_inserter(out), ",\"anchor\":{}}}", *anchor);
  else
    out += ",\"anchor\":null}";
  return out;
}

void append_json_quoted(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20)
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
        else
          out += ch;
    }
  }
  out += '"';
}

}  // namespace runner
