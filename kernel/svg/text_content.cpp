// The text content of SVG `text` elements.

#include "kernel/attributes/attributes.h"
#include "kernel/style/keywords.h"
#include "kernel/style/parser.h"
#include "kernel/svg/scene.h"
#include "kernel/svg/text.h"

namespace kernel::svg {
namespace {

namespace prop = style::prop;

float first_position(const arena::AttributeList& attrs, arena::AttributeKey key, float basis) {
  const auto list = arena::attribute_text(attrs, key);
  if (!list) return 0;
  const auto item = first_position_item(*list);
  return item ? svg_position_text(*item, basis) : 0;
}

std::uint8_t keyword_byte(const style::StyleRecord& s, style::PropertyId p) {
  return style::parse_keyword(p, style::computed_property_value(s.style, p).keyword);
}

void tidy(TextChunk& chunk) {
  for (auto run = chunk.runs.rbegin(); run != chunk.runs.rend(); ++run) {
    if (run->text.empty()) continue;
    if (run->text.back() == ' ') run->text.pop_back();
    break;
  }
  std::erase_if(chunk.runs, [](const TextRun& r) { return r.text.empty() && r.dx == 0 && r.dy == 0; });
}

}  // namespace

std::optional<std::vector<TextChunk>> build_text_content(SceneBuilder& b, std::uint32_t slot,
                                                         const style::StyleRecord& style, float vw, float vh) {
  if (b.failed() || !b.arena.is_live(slot)) return std::nullopt;
  const arena::AttributeList& attrs = b.arena.attributes_of(slot);
  std::vector<TextChunk> chunks(1);
  chunks[0].x = first_position(attrs, kernel::attributes::key::textX, vw);
  chunks[0].y = first_position(attrs, kernel::attributes::key::textY, vh);
  chunks[0].text_anchor = keyword_byte(style, prop::text_anchor);
  chunks[0].dominant_baseline = keyword_byte(style, prop::dominant_baseline);
  if (b.text_layout) b.text_layout->lay_out(b, slot, style, vw, vh, chunks);
  if (b.failed()) return std::nullopt;
  for (TextChunk& chunk : chunks) tidy(chunk);
  std::erase_if(chunks, [](const TextChunk& c) { return c.runs.empty(); });
  return chunks;
}

std::uint64_t count_text_chars(const std::vector<TextChunk>& chunks) {
  std::uint64_t n = 0;
  for (const TextChunk& chunk : chunks)
    for (const TextRun& run : chunk.runs)
      for (unsigned char c : run.text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace kernel::svg
