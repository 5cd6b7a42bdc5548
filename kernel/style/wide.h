#pragma once
// The wide-colour table: colours (and light-dark pairs) that need a colour
// space wider than sRGB, held once per process under 16-bit handles (slot in
// the low 12 bits, generation above). Holders register marks, the sets of
// slots they still reference; a slot is reclaimed only when no mark covers
// it and it has not been used recently, and its generation then retires the
// old handles.

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "kernel/style/color.h"
#include "kernel/style/color_text.h"

namespace kernel::style {

struct WideColorEntry {
  std::string text;  // the canonical colour text
  ColorRecord light, dark;
  bool light_wide = false, dark_wide = false;
};

inline constexpr std::size_t kWideSlots = 4096;
using WideSlotSet = std::bitset<kWideSlots>;

// Registers a wide colour; a Wide colour, or nothing when the table is full.
std::optional<Color> intern_wide_color(WideColorEntry entry);
std::shared_ptr<const WideColorEntry> wide_color_entry(std::uint16_t handle);
// A holder's set of slots; returns the mark id.
std::uint64_t register_reader(const WideSlotSet& slots);
// Documents count per thread: a document's mark is released with its
// creating thread's id; other holders pass no thread.
void wide_document_created(std::thread::id thread);
void release_wide_color_mark(std::uint64_t mark, std::optional<std::thread::id> thread);
std::size_t wide_color_live_count();

// A light-dark pair with a wide side, or one wide colour, as a request for
// the table.
std::optional<WideColorEntry> parse_wide_color_text(std::string_view text);
std::string canonical_wide_color_text(const ColorRecord& side);

}  // namespace kernel::style
