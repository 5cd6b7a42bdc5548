#pragma once
// Per-node questions of positioning, clipping and scrolling, and the small
// questions asked of one node's kind, attributes and parents: table parts,
// menus, lists, dialogs, headers and toolbars.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "kernel/arena/arena.h"

namespace kernel::arena {

// Overflow bytes: visible 0, hidden 1, scroll 2, auto 3, clip 4.
// Position bytes: relative 0, absolute 1, static 2, sticky 3, fixed 4.
std::pair<std::uint8_t, std::uint8_t> used_overflow(const Arena& arena, std::uint32_t slot);
std::uint8_t used_position(const style::StyleRecord& supplier, const AttributeList& attributes);
std::uint8_t node_used_position(const Arena& arena, std::uint32_t slot);
bool is_top_layer_candidate(const Arena& arena, std::uint32_t slot);
bool establishes_fixed_containing_block(const Arena& arena, std::uint32_t slot);
std::optional<Rect> scrolled_content_rect(const Arena& arena, std::uint32_t slot);

// Tags and attributes.
bool is_header_or_footer_tag(const Arena& arena, std::uint32_t slot);
bool is_list_tag(const Arena& arena, std::uint32_t slot);
bool is_dialog_tag(const Arena& arena, std::uint32_t slot);
bool has_default_block_margins(NodeKind kind, std::string_view tag);
bool is_plain_pressable(const Arena& arena, std::uint32_t slot);
bool is_column_header_cell(const Arena& arena, std::uint32_t slot);
bool is_menu_popover(const Arena& arena, std::uint32_t slot);
bool is_plain_menu_node(const Arena& arena, std::uint32_t slot);
bool is_menu_group(const Arena& arena, std::uint32_t slot);
float web_view_zoom(const Arena& arena, std::uint32_t slot);
bool overflow_scrolls(const Arena& arena, std::uint32_t slot);
bool has_default_swipe_margin(const Arena& arena, std::uint32_t slot);
bool in_header_or_toolbar(const Arena& arena, std::uint32_t slot);

// Table parts: table 0, caption 1, row group 2, row 3, cell 4, none 255.
std::uint8_t table_part_kind(const Arena& arena, std::uint32_t slot);
std::uint8_t table_display_kind(const Arena& arena, std::uint32_t slot);
std::uint8_t table_layout_kind(const Arena& arena, std::uint32_t slot);
std::pair<bool, std::uint32_t> table_part_in_context(const Arena& arena, std::uint32_t slot);

// Menus: item 0, separator 1, group 2, none 255.
std::uint8_t menu_item_kind(const Arena& arena, std::uint32_t slot);
std::uint8_t menu_entry_kind(const Arena& arena, std::uint32_t slot);

std::pair<bool, std::uint32_t> list_rows_parent(const Arena& arena, std::uint32_t slot);
std::pair<bool, std::uint32_t> is_list_row(const Arena& arena, std::uint32_t slot);

// The px of a "-loram-" chrome style variable under the current platform; 0
// for an unknown name or a value that is not a number.
float chrome_length_for_variable(std::string_view name);

}  // namespace kernel::arena
