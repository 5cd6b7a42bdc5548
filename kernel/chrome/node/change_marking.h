// Node change marking: when a node's style, text or inline image changes,
// record what the next layout and text flow must redo — the changed-node
// set, the text epochs of the node's paragraph, the engine node's dirty mark
// and the layout pass's cached results that involve the node.
#pragma once

#include <cstdint>

#include "kernel/arena/arena.h"

namespace kernel::chrome {

// The paragraph root of a node: walk up while the parent is a Text.
std::uint32_t paragraph_root(const arena::Arena& arena, std::uint32_t slot);

// A node's style changed.
void mark_style_changed(arena::Arena& arena, std::uint32_t slot);
// An inline image changed; other nodes are left alone.
void mark_inline_image_changed(arena::Arena& arena, std::uint32_t slot);
// The text of a node's paragraph changed.
void mark_text_changed(arena::Arena& arena, std::uint32_t slot);
// Bumps the epochs of the node's paragraph root (Text and TextInput roots
// only) and returns the root.
std::uint32_t bump_text_epoch(arena::Arena& arena, std::uint32_t slot, bool content);
// Adds the node to the changed-node set and returns its change-flag word,
// with the shared-style bit cleared when its cached handle went stale. The
// caller updates the word with `set_change_flags`.
std::uint32_t note_changed_slot(arena::Arena& arena, std::uint32_t slot);
// Drops the layout pass's cached results.
void clear_pass_scratch(arena::LayoutPassScratch& scratch);

}  // namespace kernel::chrome
