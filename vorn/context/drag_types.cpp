#include "vorn/context/drag_types.h"

#include <vector>

namespace vorn {
namespace {

constexpr std::string_view kCustomPrefix = "x-loram/";
constexpr std::string_view kTopLevel[] = {"text",    "font",     "audio",     "image",      "model",
                                          "video",   "haptics",  "message",   "multipart",  "application"};

bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool is_extension(std::string_view token) {
  if (token.size() < 2 || token.size() > 16 || token[0] != '.') return false;
  std::string_view rest = token.substr(1);
  for (char c : rest)
    if (!lower_or_digit(c) && c != '.' && c != '+') return false;
  return rest.back() != '.';
}

bool is_top_level(std::string_view type) {
  for (auto t : kTopLevel)
    if (t == type) return true;
  return false;
}

bool is_subtype(std::string_view sub) {
  if (sub.empty() || !lower_or_digit(sub[0])) return false;
  for (char c : sub)
    if (!lower_or_digit(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

std::optional<DropToken> read_token(std::string_view token) {
  if (token.empty()) return std::nullopt;
  if (token == "text/uri-list") return DropToken{DropTokenKind::UriList, std::string(token)};
  if (token == "text/plain") return DropToken{DropTokenKind::PlainText, std::string(token)};
  if (token == "files") return DropToken{DropTokenKind::Files, std::string(token)};
  if (token[0] == '.') {
    if (!is_extension(token)) return std::nullopt;
    return DropToken{DropTokenKind::Extension, std::string(token)};
  }
  if (token.starts_with(kCustomPrefix)) {
    if (!is_custom_drag_type(token)) return std::nullopt;
    return DropToken{DropTokenKind::Custom, std::string(token)};
  }
  auto slash = token.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view top = token.substr(0, slash);
  std::string_view sub = token.substr(slash + 1);
  if (!is_top_level(top)) return std::nullopt;
  if (sub == "*") return DropToken{DropTokenKind::MediaWildcard, std::string(top)};
  if (!is_subtype(sub)) return std::nullopt;
  return DropToken{DropTokenKind::MediaType, std::string(token)};
}

}  // namespace

bool is_custom_drag_type(std::string_view text) {
  if (text.size() < 9 || text.size() > 100 || !text.starts_with(kCustomPrefix)) return false;
  std::string_view name = text.substr(kCustomPrefix.size());
  if (!lower_or_digit(name[0])) return false;
  for (char c : name)
    if (!lower_or_digit(c) && c != '.' && c != '-') return false;
  return true;
}

std::optional<std::set<DropToken>> parse_drop_accept(std::string_view text) {
  std::set<DropToken> out;
  bool blank = true;
  for (char c : text) blank = blank && (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r');
  if (blank) return out;
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    tokens.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (auto token : tokens)
    if (token == "none") {
      if (tokens.size() == 1) return out;
      return std::nullopt;
    }
  for (auto token : tokens) {
    auto read = read_token(token);
    if (!read) return std::nullopt;
    out.insert(std::move(*read));
  }
  return out;
}

void collect_custom_drag_types(std::set<std::string>& types, DragProperty property, std::string_view text) {
  if (property == DragProperty::DataTransferType) {
    if (is_custom_drag_type(text)) types.emplace(text);
    return;
  }
  if (property != DragProperty::DropAccept) return;
  auto tokens = parse_drop_accept(text);
  if (!tokens) return;
  for (const auto& token : *tokens)
    if (token.kind == DropTokenKind::Custom) types.insert(token.text);
}

}  // namespace vorn
