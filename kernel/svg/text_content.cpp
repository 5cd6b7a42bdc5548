// The text content of SVG `text` elements.

#include <algorithm>
#include <cmath>

#include "kernel/arena/text_runs.h"
#include "kernel/attributes/attributes.h"
#include "kernel/style/keywords.h"
#include "kernel/style/parser.h"
#include "kernel/svg/paint.h"
#include "kernel/svg/scene.h"
#include "kernel/svg/style.h"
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

const style::Paint& paint_of(const style::StyleRecord& s, style::PropertyId p) {
  static const style::Paint kNone;
  const auto v = style::computed_property_value(s.style, p);
  const auto* paint = v.ref ? std::get_if<style::Paint>(v.ref) : nullptr;
  return paint ? *paint : kNone;
}

// The first item of a position list, when it reads.
std::optional<float> position_of(const arena::AttributeList& attrs, arena::AttributeKey key, float basis) {
  const auto list = arena::attribute_text(attrs, key);
  if (!list) return std::nullopt;
  const auto item = first_position_item(*list);
  if (!item) return std::nullopt;
  return svg_position_value(*item, basis);
}

// The text style the run is measured and drawn with: the element's font
// values, its weight stepped when the bold-text setting reaches it.
arena::TextStyle svg_text_style(const arena::Arena& a, const style::StyleRecord& s) {
  arena::TextStyle t = arena::text_style_from_core(s);
  if (arena::text_weight_from_default(a, t.font_family))
    t.font_weight = static_cast<std::uint16_t>(step_text_weight(t.font_weight));
  return t;
}

TextRun build_text_run(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& s, float vw, float vh,
                       std::string text, float dx, float dy) {
  TextRun run;
  run.text = std::move(text);
  run.dx = dx;
  run.dy = dy;
  run.style = svg_text_style(b.arena, s);
  run.node = b.arena.external_id_of(slot);
  run.visible = keyword_of(s, prop::visibility) == "visible";
  const style::Paint& fill = paint_of(s, prop::fill);
  const style::Paint& stroke = paint_of(s, prop::stroke);
  const PaintContext ctx{b.arena, b.limits, s, run.node, !run.visible, std::nullopt, vw, vh, 0, Transform2D{}};
  run.fill = resolve_text_paint(ctx, fill, number_of(s, prop::fill_opacity));
  run.stroke = resolve_text_paint(ctx, stroke, number_of(s, prop::stroke_opacity));
  const float width = number_of(s, prop::stroke_width);
  if (!(width > 0)) run.stroke = ResolvedPaint{};
  run.stroke_width = std::isnan(width) ? 0.f : std::max(width, 0.f);
  const float miter = number_of(s, prop::stroke_miterlimit);
  run.stroke_miterlimit = std::isnan(miter) ? 1.f : std::max(miter, 1.f);
  take_paint_flags(run, s, fill, stroke);
  return run;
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
  if (b.text_layout) {
    b.text_layout->lay_out(b, slot, style, vw, vh, chunks);
  } else {
    bool space_state = true;
    walk_svg_text(b, slot, style, vw, vh, chunks, space_state, true);
  }
  if (b.failed()) return std::nullopt;
  for (TextChunk& chunk : chunks) tidy(chunk);
  std::erase_if(chunks, [](const TextChunk& c) { return c.runs.empty(); });
  return chunks;
}

void walk_svg_text(SceneBuilder& b, std::uint32_t slot, const style::StyleRecord& s, float vw, float vh,
                   std::vector<TextChunk>& chunks, bool& space_state, bool root) {
  if (b.failed() || !b.arena.is_live(slot) || chunks.empty()) return;
  if (keyword_of(s, prop::display) == "none") return;
  namespace key = kernel::attributes::key;
  const arena::AttributeList& attrs = b.arena.attributes_of(slot);
  if (!root) {
    const auto x = position_of(attrs, key::textX, vw);
    const auto y = position_of(attrs, key::textY, vh);
    if (x || y) {
      TextChunk chunk;
      chunk.x = x;
      chunk.y = y;
      chunk.text_anchor = keyword_byte(s, prop::text_anchor);
      chunk.dominant_baseline = keyword_byte(s, prop::dominant_baseline);
      chunks.push_back(std::move(chunk));
      space_state = true;
    }
  }
  const float dx = position_of(attrs, key::textDx, vw).value_or(0);
  const float dy = position_of(attrs, key::textDy, vh).value_or(0);
  if (const auto text = arena::attribute_text(attrs, key::text)) {
    std::string collapsed = collapse_svg_text(*text, space_state);
    TextRun run = build_text_run(b, slot, s, vw, vh, std::move(collapsed), dx, dy);
    if (!b.failed()) chunks.back().runs.push_back(std::move(run));
    return;
  }
  if (dx != 0 || dy != 0) {
    TextRun run = build_text_run(b, slot, s, vw, vh, std::string{}, dx, dy);
    if (b.failed()) return;
    chunks.back().runs.push_back(std::move(run));
  }
  // The list as it stands: ids are looked up again, dead ones skipped.
  std::vector<std::uint32_t> ids;
  for (std::uint32_t child : b.arena.raw_children_of(slot))
    if (b.arena.is_live(child)) ids.push_back(b.arena.external_id_of(child));
  for (std::uint32_t id : ids) {
    if (b.failed()) return;
    if (!b.limits.charge_units(kElementUnits)) return;
    const auto handle = b.arena.handle_of_external_id(id);
    if (!handle || !b.arena.handle_is_valid(*handle)) continue;
    if (b.arena.kind_of(handle->slot) != arena::NodeKind::SvgTSpan) continue;
    style::StyleRecord child =
        derive_svg_style(b.arena.style_of(handle->slot), b.arena.attributes_of(handle->slot), s);
    apply_motion_overlay(b, handle->slot, child);
    walk_svg_text(b, handle->slot, child, vw, vh, chunks, space_state, false);
  }
}

std::uint64_t count_text_chars(const std::vector<TextChunk>& chunks) {
  std::uint64_t n = 0;
  for (const TextChunk& chunk : chunks)
    for (const TextRun& run : chunk.runs)
      for (unsigned char c : run.text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace kernel::svg
