#pragma once
// The SVG import's own XML reader: strict about structure, narrow about the
// rest. It skips the XML declaration, processing instructions and comments,
// accepts a DOCTYPE without entity declarations, expands the five predefined
// entities and numeric references, and turns the text into a flat list of
// events. Every fault ends the reading with a message and a line.
//
// Hostile input is bounded while reading: more than 50000 elements or
// nesting deeper than 128 end the reading at once.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace svg_file {

struct SvgImportError {
  std::string message;
  std::uint64_t line = 1;
  friend bool operator==(const SvgImportError&, const SvgImportError&) = default;
};

struct StartElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::uint64_t line = 1;
  bool self_closing = false;
};
struct EndElement {
  std::string name;
  std::uint64_t line = 1;
};
struct CharacterData {
  std::string text;  // carries its length: a U+0000 cuts nothing
};
using XmlEvent = std::variant<StartElement, EndElement, CharacterData>;

inline constexpr std::uint64_t kMaxElements = 50000;
inline constexpr std::size_t kMaxDepth = 128;

struct XmlReader {
  std::vector<XmlEvent> events;
  std::vector<std::pair<std::string, std::uint64_t>> open;
  std::string_view text;
  std::size_t cursor = 0;
  std::uint64_t line = 1;
  bool root_seen = false;
  std::uint64_t elements = 0;

  explicit XmlReader(std::string_view t) : text(t) {}
  bool done() const { return cursor >= text.size(); }
};

std::expected<void, SvgImportError> read_xml_step(XmlReader& reader);
std::expected<std::string, SvgImportError> decode_references(std::string_view text, std::uint64_t line);
bool is_xml_name(std::string_view text);

// Runs the reader to the end of the text; an element still open at the end
// is refused.
std::expected<std::vector<XmlEvent>, SvgImportError> read_xml(std::string_view text);

}  // namespace svg_file
