#include "orvanel/data/agents/desktop_links.h"

#include <cstdlib>

namespace orvanel::agents {

namespace {

bool automation() { return std::getenv("LORAM_AGENT") != nullptr; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool is_valid_url(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c >= 0x7f) return false;
    if (std::string_view("<>\"{}|\\^`").find(static_cast<char>(c)) != std::string_view::npos) return false;
    if (c == '%' && (i + 2 >= text.size() || !is_hex(text[i + 1]) || !is_hex(text[i + 2]))) return false;
  }
  return true;
}

void copy_to_pasteboard(platform::Pasteboard* pasteboard, std::string_view text) {
  if (automation() || !pasteboard) return;
  pasteboard->set_text(text);
}

std::expected<void, std::string> open_url(platform::LinkOpener* opener, std::string_view url) {
  if (automation()) return {};
  if (!opener) return std::unexpected(std::string("NSWorkspace unavailable."));
  if (!is_valid_url(url)) return std::unexpected("Not a valid URL: " + std::string(url));
  if (!opener->open(url)) return std::unexpected("Couldn't open " + std::string(url) + ".");
  return {};
}

}  // namespace orvanel::agents
