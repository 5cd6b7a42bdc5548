#include "grants/windows_path.h"

#include "base/ascii.h"
#include "base/utf.h"

namespace grants::windows_path {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool component_ok(std::string_view piece) {
  if (piece == "." || piece == "..") return false;
  if (!base::is_valid_utf8(piece)) return false;
  std::size_t pos = 0;
  while (pos < piece.size()) {
    char32_t cp = base::decode_utf8(piece, pos);
    if (cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F)) return false;
    switch (cp) {
      case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return false;
      default:
        break;
    }
  }
  if (is_reserved_device_name(piece)) return false;
  if (piece.back() == ' ' || piece.back() == '.') return false;
  return base::utf16_length(piece) <= 255;
}

}  // namespace

bool is_reserved_device_name(std::string_view component) {
  std::string stem = base::ascii_lower(component.substr(0, component.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "clock$") return true;
  if (stem.size() < 4 || !(stem.starts_with("com") || stem.starts_with("lpt"))) return false;
  std::string_view tail = std::string_view(stem).substr(3);
  if (tail.size() == 1 && tail[0] >= '1' && tail[0] <= '9') return true;
  return tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3";  // ¹ ² ³
}

std::optional<std::vector<std::string>> drive_path_components(std::string_view text) {
  if (text.size() >= 4 && text.starts_with("\\\\?\\")) text.remove_prefix(4);
  if (text.size() < 3 || !is_ascii_letter(text[0]) || text[1] != ':' || (text[2] != '\\' && text[2] != '/'))
    return std::nullopt;
  std::vector<std::string> out;
  out.push_back(std::string("win:") + static_cast<char>(text[0] & ~0x20));
  std::string_view rest = text.substr(3);
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view piece = rest.substr(start, end - start);
    if (!piece.empty()) {
      if (!component_ok(piece)) return std::nullopt;
      out.emplace_back(piece);
    }
    start = end + 1;
  }
  return out;
}

}  // namespace grants::windows_path
