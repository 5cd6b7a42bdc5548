#include "kernel/chrome/attribute_text.h"

#include "kernel/attributes/attributes.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view t) {
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  return t;
}

// A number, a length or a percentage, as the length grammar reads them.
bool number_length_or_percent(std::string_view t) {
  t = trim(t);
  if (t.empty()) return false;
  auto l = style::parse_length_value(style::StyleInput::text(t), style::prop::width, false);
  if (!l) return false;
  switch (l->tag) {
    case style::LengthTag::Px:
    case style::LengthTag::Percent:
    case style::LengthTag::PercentPx:
    case style::LengthTag::Relative:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<std::uint16_t> attribute_key_from_u16(std::uint16_t key) {
  if (attributes::attribute_storage_index(key) == attributes::kNoStorage) return std::nullopt;
  return key;
}

std::uint8_t attribute_value_type(std::uint16_t key) {
  return static_cast<std::uint8_t>(attributes::attribute_kind(attributes::attribute_storage_index(key)));
}

bool number_text_admitted(std::span<const std::string_view> keywords, bool list_mode, std::string_view text) {
  std::string_view t = trim(text);
  for (std::string_view k : keywords)
    if (t == k) return true;
  if (!list_mode) return number_length_or_percent(t);
  std::size_t pieces = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    if (i < t.size() && !is_space(t[i]) && t[i] != ',') continue;
    if (i > start) {
      if (!number_length_or_percent(t.substr(start, i - start))) return false;
      ++pieces;
    }
    start = i + 1;
  }
  return pieces > 0;
}

std::expected<std::uint8_t, TruncatedRead> read_byte(ByteCursor& c) {
  if (c.position >= c.bytes.size()) return std::unexpected(TruncatedRead{1, 0});
  return c.bytes[c.position++];
}

std::expected<std::uint32_t, TruncatedRead> read_u32_le(ByteCursor& c) {
  std::size_t left = c.position <= c.bytes.size() ? c.bytes.size() - c.position : 0;
  if (left < 4) return std::unexpected(TruncatedRead{4, left});
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | c.bytes[c.position + static_cast<std::size_t>(i)];
  c.position += 4;
  return v;
}

}  // namespace kernel::chrome
