#pragma once
// `Value`, the runtime's one value: a 16-byte tagged union, tag byte first.
//
//   tag 0 Number   IEEE double in the second word
//   tag 1 Bool     the byte after the tag, 0 or 1
//   tag 2 Str      shared text block (pointer in the second word)
//   tag 3 Str      inline text: up to 14 bytes after the tag, zero-filled,
//                  the length in the last byte
//   tag 4 Unit
//   tag 5 Option   pointer to an option cell, null for the none value
//   tag 6 List     pointer to a list block
//   tag 7 Record   pointer to a list block (fields in the type's order)
//   tag 255        no value: a cell of the virtual machine or a held value
//                  that holds nothing; never a value of the plan
//
// Copying takes a reference to the shared part; nothing is changed in place
// once made.

#include <concepts>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <iterator>
#include <new>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fault.h"
#include "plan/shared.h"

namespace plan {

enum class ValueTag : std::uint8_t {
  Number = 0,
  Bool = 1,
  SharedStr = 2,
  InlineStr = 3,
  Unit = 4,
  Option = 5,
  List = 6,
  Record = 7,
  Absent = 255,
};

// The byte form's limits (texts, element counts), shared with the decoder.
inline constexpr std::uint64_t kMaxValueBytes = 67'108'864;
inline constexpr std::uint64_t kMaxValueItems = 67'108'864;
inline constexpr int kMaxValueDepth = 64;
inline constexpr std::size_t kInlineTextMax = 14;

class Value {
 public:
  // The unit value.
  Value() noexcept : b_{} { set_tag(ValueTag::Unit); }
  Value(const Value& other) noexcept : Value(other, Raw{}) { retain(); }
  Value(Value&& other) noexcept : Value(other, Raw{}) { other.clear_to_unit(); }
  Value& operator=(const Value& other) noexcept {
    if (this != &other) {
      Value copy(other);
      swap(copy);
    }
    return *this;
  }
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(b_, other.b_, sizeof b_);
      other.clear_to_unit();
    }
    return *this;
  }
  ~Value() { release(); }
  void swap(Value& other) noexcept {
    alignas(8) unsigned char t[16];
    std::memcpy(t, b_, 16);
    std::memcpy(b_, other.b_, 16);
    std::memcpy(other.b_, t, 16);
  }

  // Makers.
  static Value number(double d) noexcept {
    Value v;
    v.set_tag(ValueTag::Number);
    v.set_word(d);
    return v;
  }
  static Value boolean(bool b) noexcept {
    Value v;
    v.set_tag(ValueTag::Bool);
    v.b_[1] = b ? 1 : 0;
    return v;
  }
  static Value unit() noexcept { return Value(); }
  static Value none() noexcept {
    Value v;
    v.set_tag(ValueTag::Option);
    v.set_word<void*>(nullptr);
    return v;
  }
  static Value absent() noexcept {
    Value v;
    v.set_tag(ValueTag::Absent);
    return v;
  }
  // Takes over one reference to `block` (a text block of any length).
  static Value from_text_block(TextBlock* block) noexcept {
    Value v;
    v.set_tag(ValueTag::SharedStr);
    v.set_word(block);
    return v;
  }
  // An inline text; `bytes` must be at most 14 bytes of valid UTF-8.
  static Value inline_text(std::string_view bytes) {
    base::check(bytes.size() <= kInlineTextMax, "inline text longer than 14 bytes");
    Value v;
    v.set_tag(ValueTag::InlineStr);
    if (!bytes.empty()) std::memcpy(v.b_ + 1, bytes.data(), bytes.size());
    v.b_[15] = static_cast<unsigned char>(bytes.size());
    return v;
  }
  // Takes over the reference of `cell`.
  static Value from_option_cell(OptionCell* cell) noexcept {
    Value v;
    v.set_tag(ValueTag::Option);
    v.set_word(cell);
    return v;
  }
  // Takes over the reference of `block`; `tag` is List or Record.
  static Value from_list_block(ValueTag tag, ListBlock* block) {
    base::check(tag == ValueTag::List || tag == ValueTag::Record, "a list block tagged otherwise");
    Value v;
    v.set_tag(tag);
    v.set_word(block);
    return v;
  }

  // Reading.
  ValueTag tag() const { return static_cast<ValueTag>(b_[0]); }
  bool is_number() const { return tag() == ValueTag::Number; }
  bool is_bool() const { return tag() == ValueTag::Bool; }
  bool is_text() const { return tag() == ValueTag::SharedStr || tag() == ValueTag::InlineStr; }
  bool is_unit() const { return tag() == ValueTag::Unit; }
  bool is_option() const { return tag() == ValueTag::Option; }
  bool is_none() const { return is_option() && word<OptionCell*>() == nullptr; }
  bool is_list() const { return tag() == ValueTag::List; }
  bool is_record() const { return tag() == ValueTag::Record; }
  bool is_list_block() const { return is_list() || is_record(); }
  bool is_absent() const { return tag() == ValueTag::Absent; }

  double as_number() const {
    base::check(is_number(), "value is not a number");
    return word<double>();
  }
  bool as_bool() const {
    base::check(is_bool(), "value is not a bool");
    return b_[1] != 0;
  }
  std::uint8_t bool_byte() const { return b_[1]; }
  // The text's bytes in either form; valid while this value lives.
  std::string_view as_text() const {
    if (tag() == ValueTag::InlineStr)
      return {reinterpret_cast<const char*>(b_ + 1), static_cast<std::size_t>(b_[15])};
    base::check(tag() == ValueTag::SharedStr, "value is not a text");
    return word<const TextBlock*>()->text();
  }
  const TextBlock* text_block() const {
    return tag() == ValueTag::SharedStr ? word<const TextBlock*>() : nullptr;
  }
  // The value an option holds; null for the none value.
  const Value* option_value() const {
    base::check(is_option(), "value is not an option");
    const OptionCell* cell = word<const OptionCell*>();
    return cell ? &cell->value() : nullptr;
  }
  const OptionCell* option_cell() const {
    return is_option() ? word<const OptionCell*>() : nullptr;
  }
  // The elements of a list or the fields of a record.
  std::span<const Value> elements() const {
    base::check(is_list_block(), "value is not a list or record");
    const ListBlock* block = word<const ListBlock*>();
    return {block->elements(), static_cast<std::size_t>(block->length)};
  }
  const ListBlock* list_block() const {
    return is_list_block() ? word<const ListBlock*>() : nullptr;
  }

  // The 16 bytes as they are (for identity comparisons and hashing).
  const unsigned char* raw_bytes() const { return b_; }
  bool identical(const Value& other) const { return std::memcmp(b_, other.b_, 16) == 0; }

 private:
  struct Raw {};
  Value(const Value& other, Raw) noexcept { std::memcpy(b_, other.b_, sizeof b_); }
  void set_tag(ValueTag t) { b_[0] = static_cast<unsigned char>(t); }
  template <typename T>
  void set_word(T w) {
    static_assert(sizeof(T) == 8);
    std::memcpy(b_ + 8, &w, 8);
  }
  template <typename T>
  T word() const {
    static_assert(sizeof(T) == 8);
    T w;
    std::memcpy(&w, b_ + 8, 8);
    return w;
  }
  void clear_to_unit() { set_tag(ValueTag::Unit); }
  void retain() const noexcept;
  void release() noexcept;

  alignas(8) unsigned char b_[16];
};
static_assert(sizeof(Value) == 16);

// A `Str` value: inline when at most 14 bytes, else a new shared block with
// one reference. `bytes` must be valid UTF-8 (not checked here).
Value text_value(std::string_view bytes);
// A `Str` value in a block that is never counted or freed (process lifetime).
Value static_text_value(std::string_view bytes);
// A filled option holding `held` (taken over).
Value some_value(Value held);
// A copy sharing the same block.
inline Value clone_value(const Value& v) {
  return v;
}

// A list block of exactly `n` values taken from `values`, tagged `tag` (List
// or Record). A range that yields more or fewer than `n` values is a
// programming fault and stops the program. Elements are moved when the range
// yields rvalues, else copied.
template <std::ranges::input_range R>
Value shared_list_from_iter(ValueTag tag, std::uint64_t n, R&& values) {
  base::check(tag == ValueTag::List || tag == ValueTag::Record, "a list block tagged otherwise");
  ListBlock* block = ListBlock::allocate(n);
  std::uint64_t made = 0;
  auto it = std::ranges::begin(values);
  auto end = std::ranges::end(values);
  for (; it != end; ++it) {
    if (made == n) {
      ListBlock::abandon(block, made);
      base::internal_fault("shared_list_from_iter: more values than announced");
    }
    new (block->elements() + made) Value(*it);
    ++made;
  }
  if (made != n) {
    ListBlock::abandon(block, made);
    base::internal_fault("shared_list_from_iter: fewer values than announced");
  }
  return Value::from_list_block(tag, block);
}

// Conveniences over shared_list_from_iter: the values are moved in.
Value list_value(std::vector<Value> elements);
Value record_value(std::vector<Value> fields);

// The runtime's equality outside change detection: texts by content in any
// form, numbers by IEEE equality, options and blocks structurally; different
// variants are unequal.
bool values_equal(const Value& a, const Value& b);

// Debug text: `Number(1.0)`, `Str("a")`, `Option(Some(Unit))`,
// `List([Number(1.0), Unit])`; the pretty form puts one item a line.
void fmt_value_debug(const Value& v, std::string& out, bool pretty = false);
std::string value_debug_string(const Value& v, bool pretty = false);

// True when the value keeps the byte form's limits: depth at most 64, every
// number finite, texts and lists at most 64 Mi bytes / elements.
bool value_encodable(const Value& v);

// For test failure messages.
void PrintTo(const Value& v, std::ostream* os);

}  // namespace plan
