#pragma once
// The heap blocks that values share: text blocks, option cells and list
// blocks. Every count here is atomic, option cells included: lists and
// records that hold options are handed between threads, so a plain count in
// a cell would race as soon as two threads copy or drop the same list.
//
// Blocks are immutable after construction; only their counts change.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plan {

class Value;

// A text longer than what fits inline. Header word: byte length << 1, bit 0
// the static flag (never counted, never freed). Count word: twice the number
// of references, bit 0 the pinned flag (the count overflowed into its top
// bit; the block is then kept for the life of the process). The bytes follow
// the two words, not terminated.
struct TextBlock {
  std::uint64_t header;
  std::atomic<std::uint64_t> count;

  static constexpr std::uint64_t kStaticFlag = 1;
  static constexpr std::uint64_t kPinnedFlag = 1;
  static constexpr std::uint64_t kOneReference = 2;

  std::size_t size() const { return static_cast<std::size_t>(header >> 1); }
  bool is_static() const { return (header & kStaticFlag) != 0; }
  bool is_pinned() const { return (count.load(std::memory_order_relaxed) & kPinnedFlag) != 0; }
  const char* data() const { return reinterpret_cast<const char*>(this + 1); }
  char* data() { return reinterpret_cast<char*>(this + 1); }
  std::string_view text() const { return {data(), size()}; }

  // A new block holding `bytes` with `references` references (count word
  // 2 * references). Stops the program when the size cannot be allocated.
  static TextBlock* make(std::string_view bytes, std::uint64_t references = 1);
  // A block that is never counted or freed; it lives as long as the process.
  static TextBlock* make_static(std::string_view bytes);

  // Counting. Both do nothing for static and pinned blocks.
  void retain();
  void release();
};
static_assert(sizeof(TextBlock) == 16);

// The cell of a filled option: strong and weak counts (the weak count is 1
// while the cell lives) and the held value.
struct OptionCell {
  std::atomic<std::uint64_t> strong;
  std::atomic<std::uint64_t> weak;
  // The held value lives right behind the counts (a Value is declared after
  // this header; the cell is allocated with room for it).
  const Value& value() const { return *reinterpret_cast<const Value*>(this + 1); }

  // A new cell (strong and weak count 1) taking over `held`.
  static OptionCell* make(Value&& held);
  void retain();
  void release();
};
static_assert(sizeof(OptionCell) == 16);

// The block of a list or a record: a signed reference count (starts at 1),
// the element count and the elements in place.
struct ListBlock {
  std::atomic<std::int64_t> count;
  std::uint64_t length;

  const Value* elements() const { return reinterpret_cast<const Value*>(this + 1); }
  Value* elements() { return reinterpret_cast<Value*>(this + 1); }

  // Room for `length` elements, count 1, none constructed yet: the maker
  // constructs exactly `length` values in place before anyone reads it.
  static ListBlock* allocate(std::uint64_t length);
  // Frees a block whose first `constructed` elements were made (a maker
  // that failed half-way).
  static void abandon(ListBlock* block, std::uint64_t constructed);
  void retain();
  void release();
};
static_assert(sizeof(ListBlock) == 16);

}  // namespace plan
