#include "kernel/chrome/node/change_marking.h"

#include "kernel/arena/controls.h"
#include "kernel/arena/text_runs.h"

namespace kernel::chrome {

using arena::Arena;
using arena::NodeKind;

std::uint32_t paragraph_root(const Arena& a, std::uint32_t slot) {
  std::uint32_t r = slot;
  // Parent links cannot form a cycle (the arena refuses one), so the walk ends.
  while (auto p = a.parent_of(r)) {
    if (a.kind_of(*p) != NodeKind::Text) break;
    r = *p;
  }
  return r;
}

void clear_pass_scratch(arena::LayoutPassScratch& s) {
  s.shared_result.reset();
  s.entries.clear();
  s.measure_table = std::make_shared<arena::LayoutPassScratch::MeasureTable>();
  s.cached_map.reset();
  s.last_shared.reset();
}

void mark_style_changed(Arena& a, std::uint32_t slot) {
  if (auto p = a.parent_of(slot); p && a.kind_of(*p) == NodeKind::Control &&
                                  arena::input_control_kind(NodeKind::Control, a.attributes_of(*p)) ==
                                      arena::ControlKind::Button) {
    // A button measures its content.
    if (a.engine_host && a.engine_key_of(*p)) a.engine_host->mark_dirty(*a.engine_key_of(*p));
  }
  if (a.pass_scratch && (a.pass_scratch->depends_a.contains(slot) || a.pass_scratch->depends_b.contains(slot))) {
    a.pass_scratch->shared_result.reset();
    clear_pass_scratch(*a.pass_scratch);
  }
  if (a.engine_host && a.engine_key_of(slot)) {
    // Copies: the host may change the arena's engine links meanwhile.
    std::shared_ptr<arena::EngineHost> host = a.engine_host;
    morle::EngineNodeId key = *a.engine_key_of(slot);
    host->sync_node_style(a, slot, key);
    host->mark_dirty(key);
  }
  mark_inline_image_changed(a, slot);
}

void mark_inline_image_changed(Arena& a, std::uint32_t slot) {
  if (!arena::is_inline_image(a, slot)) return;
  std::uint32_t root = paragraph_root(a, slot);
  a.reflow_paragraphs.push_back(a.handle_at(root));
  mark_text_changed(a, root);
}

void mark_text_changed(Arena& a, std::uint32_t slot) {
  std::uint32_t root = paragraph_root(a, slot);
  bump_text_epoch(a, root, true);
  a.set_change_flags(root, note_changed_slot(a, root) | arena::kChangeText);
  if (a.engine_host && a.engine_key_of(root)) a.engine_host->mark_dirty(*a.engine_key_of(root));
}

std::uint32_t bump_text_epoch(Arena& a, std::uint32_t slot, bool content) {
  std::uint32_t r = paragraph_root(a, slot);
  NodeKind k = a.kind_of(r);
  if (k != NodeKind::Text && k != NodeKind::TextInput) return r;
  if (a.text_epoch < 0 || !a.text_epochs) {
    a.text_epochs = std::make_shared<std::vector<arena::TextEpochs>>(a.slot_count());
    a.text_epoch = 1;
  } else {
    ++a.text_epoch;
  }
  // Slots created after the table was made read as zero until bumped.
  if (a.text_epochs->size() <= r) a.text_epochs->resize(a.slot_count() > r ? a.slot_count() : r + 1);
  arena::TextEpochs& e = (*a.text_epochs)[r];
  e.layout = static_cast<std::uint64_t>(a.text_epoch);
  if (content) e.content = static_cast<std::uint64_t>(a.text_epoch);
  return r;
}

std::uint32_t note_changed_slot(Arena& a, std::uint32_t slot) {
  a.dirty.insert(slot);
  std::uint32_t flags = a.change_flags_of(slot);
  const arena::SharedStyleHandle& h = a.shared_style_of(slot);
  bool live = h.present && a.engine_host && a.engine_host->shared_style_live(h);
  if (!live) flags &= ~arena::kChangeSharedStyleCurrent;
  return flags;
}

}  // namespace kernel::chrome
