#include "vorn/net/headers.h"

#include "base/ascii.h"
#include "base/utf.h"

namespace vorn::net {
namespace {

bool is_trim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

constexpr std::string_view kHopHeaders[] = {"te",           "host",           "upgrade",
                                            "trailer",      "connection",     "keep-alive",
                                            "content-length", "proxy-connection", "transfer-encoding"};

}  // namespace

std::string trim_header_value(std::string_view v) {
  while (!v.empty() && is_trim(v.front())) v.remove_prefix(1);
  while (!v.empty() && is_trim(v.back())) v.remove_suffix(1);
  return std::string(v);
}

void HeaderList::set(std::string_view raw_name, std::string_view value) {
  std::string name = base::ascii_lower(raw_name);
  std::string v = trim_header_value(value);
  bool placed = false;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->first == name) {
      if (!placed) {
        it->second = v;
        placed = true;
        ++it;
      } else {
        it = entries_.erase(it);
      }
    } else {
      ++it;
    }
  }
  if (!placed) entries_.emplace_back(std::move(name), std::move(v));
}

void HeaderList::append(std::string_view raw_name, std::string_view value) {
  std::string name = base::ascii_lower(raw_name);
  std::string v = trim_header_value(value);
  if (name != "set-cookie") {
    for (auto& e : entries_) {
      if (e.first == name) {
        e.second += ", " + v;
        return;
      }
    }
  }
  entries_.emplace_back(std::move(name), std::move(v));
}

std::optional<std::string> HeaderList::lookup(std::string_view raw_name) const {
  std::string name = base::ascii_lower(raw_name);
  for (const auto& e : entries_)
    if (e.first == name) return e.second;
  return std::nullopt;
}

bool HeaderList::remove_all(std::string_view raw_name) {
  std::string name = base::ascii_lower(raw_name);
  return std::erase_if(entries_, [&](const Entry& e) { return e.first == name; }) > 0;
}

HeaderList hop_headers(const HeaderList& headers) {
  HeaderList out = headers;
  for (auto name : kHopHeaders) out.remove_all(name);
  return out;
}

bool is_valid_header_value(std::string_view value) {
  std::string v = trim_header_value(value);
  if (!base::is_valid_utf8(v)) return false;
  std::size_t pos = 0;
  while (pos < v.size()) {
    char32_t cp = base::decode_utf8(v, pos);
    if (cp > 0xFF || cp == 0 || cp == '\n' || cp == '\r') return false;
  }
  return true;
}

std::vector<std::string> split_set_cookie(std::string_view value) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '"') {
      if (quoted)
        quoted = false;
      else if (value.find('"', i + 1) != std::string_view::npos)
        quoted = true;
      continue;
    }
    if (c != ',' || quoted) continue;
    // A new cookie starts when a token and "=" follow (before any "," or ";").
    std::size_t j = i + 1;
    while (j < value.size() && (value[j] == ' ' || value[j] == '\t')) ++j;
    std::size_t token_start = j;
    while (j < value.size() && is_token_char(value[j])) ++j;
    if (j > token_start && j < value.size() && value[j] == '=') {
      pieces.push_back(trim_header_value(value.substr(start, i - start)));
      start = i + 1;
    }
  }
  pieces.push_back(trim_header_value(value.substr(start)));
  std::vector<std::string> out;
  for (auto& p : pieces)
    if (!p.empty()) out.push_back(std::move(p));
  if (out.empty()) out.emplace_back();
  return out;
}

HeaderList parse_head_text(std::string_view text) {
  HeaderList out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t sep = line.find(": ");
    if (sep != std::string_view::npos) {
      std::string_view name = line.substr(0, sep), value = line.substr(sep + 2);
      if (base::ascii_iequals(name, "set-cookie")) {
        for (const auto& cookie : split_set_cookie(value)) out.append("set-cookie", cookie);
      } else {
        out.set(name, value);
      }
    }
    start = end + 1;
  }
  return out;
}

}  // namespace vorn::net
