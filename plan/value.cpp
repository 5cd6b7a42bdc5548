#include "plan/value.h"

#include <cmath>
#include <limits>
#include <new>
#include <ostream>

#include "base/debug_text.h"
#include "num/float_text.h"

namespace plan {

// ---- Shared blocks ---------------------------------------------------------

TextBlock* TextBlock::make(std::string_view bytes, std::uint64_t references) {
  base::check(bytes.size() < (std::uint64_t{1} << 62), "text block too large");
  base::check(references >= 1 && references < (std::uint64_t{1} << 62), "bad text block count");
  void* memory = ::operator new(sizeof(TextBlock) + bytes.size());
  auto* block = new (memory) TextBlock{static_cast<std::uint64_t>(bytes.size()) << 1, {}};
  block->count.store(references * kOneReference, std::memory_order_relaxed);
  if (!bytes.empty()) std::memcpy(block->data(), bytes.data(), bytes.size());
  return block;
}

TextBlock* TextBlock::make_static(std::string_view bytes) {
  TextBlock* block = make(bytes);
  block->header |= kStaticFlag;
  return block;
}

void TextBlock::retain() {
  if (is_static()) return;
  if (count.load(std::memory_order_relaxed) & kPinnedFlag) return;
  std::uint64_t before = count.fetch_add(kOneReference, std::memory_order_relaxed);
  // A count that reached its top bit is pinned instead of ever wrapping: the
  // block then lives for the rest of the process.
  if ((before >> 63) != 0 && (before & kPinnedFlag) == 0)
    count.fetch_or(kPinnedFlag, std::memory_order_relaxed);
}

void TextBlock::release() {
  if (is_static()) return;
  if (count.load(std::memory_order_relaxed) & kPinnedFlag) return;
  std::uint64_t before = count.fetch_sub(kOneReference, std::memory_order_release);
  if (before == kOneReference) {
    std::atomic_thread_fence(std::memory_order_acquire);
    this->~TextBlock();
    ::operator delete(this);
  }
}

OptionCell* OptionCell::make(Value&& held) {
  void* memory = ::operator new(sizeof(OptionCell) + sizeof(Value));
  auto* cell = new (memory) OptionCell{};
  cell->strong.store(1, std::memory_order_relaxed);
  cell->weak.store(1, std::memory_order_relaxed);
  new (const_cast<Value*>(&cell->value())) Value(std::move(held));
  return cell;
}

void OptionCell::retain() {
  std::uint64_t before = strong.fetch_add(1, std::memory_order_relaxed);
  base::check(before != std::numeric_limits<std::uint64_t>::max(), "option cell count overflow");
}

void OptionCell::release() {
  if (strong.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const_cast<Value&>(value()).~Value();
  if (weak.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    this->~OptionCell();
    ::operator delete(this);
  }
}

ListBlock* ListBlock::allocate(std::uint64_t length) {
  base::check(
      length <= (std::numeric_limits<std::uint64_t>::max() - sizeof(ListBlock)) / sizeof(Value) / 2,
      "list block too large");
  void* memory = ::operator new(sizeof(ListBlock) + length * sizeof(Value));
  auto* block = new (memory) ListBlock{};
  block->count.store(1, std::memory_order_relaxed);
  block->length = length;
  return block;
}

void ListBlock::abandon(ListBlock* block, std::uint64_t constructed) {
  for (std::uint64_t i = 0; i < constructed; ++i)
    block->elements()[i].~Value();
  block->~ListBlock();
  ::operator delete(block);
}

void ListBlock::retain() {
  std::int64_t before = count.fetch_add(1, std::memory_order_relaxed);
  base::check(before >= 0, "list block count overflow");
}

void ListBlock::release() {
  if (count.fetch_sub(1, std::memory_order_release) != 1) return;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  abandon(this, length);
}

// ---- Value -----------------------------------------------------------------

void Value::retain() const noexcept {
  switch (tag()) {
    case ValueTag::SharedStr:
      word<TextBlock*>()->retain();
      break;
    case ValueTag::Option:
      if (auto* cell = word<OptionCell*>()) cell->retain();
      break;
    case ValueTag::List:
    case ValueTag::Record:
      word<ListBlock*>()->retain();
      break;
    default:
      break;
  }
}

void Value::release() noexcept {
  switch (tag()) {
    case ValueTag::SharedStr:
      word<TextBlock*>()->release();
      break;
    case ValueTag::Option:
      if (auto* cell = word<OptionCell*>()) cell->release();
      break;
    case ValueTag::List:
    case ValueTag::Record:
      word<ListBlock*>()->release();
      break;
    default:
      break;
  }
  set_tag(ValueTag::Unit);
}

Value text_value(std::string_view bytes) {
  if (bytes.size() <= kInlineTextMax) return Value::inline_text(bytes);
  return Value::from_text_block(TextBlock::make(bytes));
}

Value static_text_value(std::string_view bytes) {
  return Value::from_text_block(TextBlock::make_static(bytes));
}

Value some_value(Value held) {
  return Value::from_option_cell(OptionCell::make(std::move(held)));
}

Value list_value(std::vector<Value> elements) {
  return shared_list_from_iter(ValueTag::List, elements.size(),
                               std::ranges::subrange(std::make_move_iterator(elements.begin()),
                                                     std::make_move_iterator(elements.end())));
}

Value record_value(std::vector<Value> fields) {
  return shared_list_from_iter(ValueTag::Record, fields.size(),
                               std::ranges::subrange(std::make_move_iterator(fields.begin()),
                                                     std::make_move_iterator(fields.end())));
}

// ---- Equality --------------------------------------------------------------

bool values_equal(const Value& a, const Value& b) {
  if (a.is_text() && b.is_text()) {
    const TextBlock* ba = a.text_block();
    if (ba != nullptr && ba == b.text_block()) return true;
    return a.as_text() == b.as_text();
  }
  if (a.tag() != b.tag()) return false;
  switch (a.tag()) {
    case ValueTag::Number:
      return a.as_number() == b.as_number();
    case ValueTag::Bool:
      return a.bool_byte() == b.bool_byte();
    case ValueTag::Unit:
    case ValueTag::Absent:
      return true;
    case ValueTag::Option: {
      const Value* ha = a.option_value();
      const Value* hb = b.option_value();
      if (ha == nullptr || hb == nullptr) return ha == hb;
      return values_equal(*ha, *hb);
    }
    case ValueTag::List:
    case ValueTag::Record: {
      auto ea = a.elements();
      auto eb = b.elements();
      if (ea.size() != eb.size()) return false;
      for (std::size_t i = 0; i < ea.size(); ++i)
        if (!values_equal(ea[i], eb[i])) return false;
      return true;
    }
    default:
      return false;
  }
}

// ---- Debug text ------------------------------------------------------------

namespace {

void write_debug(const Value& v, base::DebugWriter& w, std::string& scratch) {
  switch (v.tag()) {
    case ValueTag::Number:
      scratch.clear();
      num::fmt_f64_debug(scratch, v.as_number());
      w.begin_tuple("Number").raw(scratch).end_tuple();
      break;
    case ValueTag::Bool:
      w.begin_tuple("Bool").boolean(v.as_bool()).end_tuple();
      break;
    case ValueTag::SharedStr:
    case ValueTag::InlineStr:
      w.begin_tuple("Str").text(v.as_text()).end_tuple();
      break;
    case ValueTag::Unit:
      w.raw("Unit");
      break;
    case ValueTag::Option:
      w.begin_tuple("Option");
      if (const Value* held = v.option_value()) {
        w.some();
        write_debug(*held, w, scratch);
        w.end_tuple();
      } else {
        w.none();
      }
      w.end_tuple();
      break;
    case ValueTag::List:
    case ValueTag::Record:
      w.begin_tuple(v.is_list() ? "List" : "Record").begin_list();
      for (const Value& e : v.elements())
        write_debug(e, w, scratch);
      w.end_list().end_tuple();
      break;
    case ValueTag::Absent:
      w.raw("NoValue");
      break;
  }
}

bool encodable_at(const Value& v, int depth) {
  if (depth > kMaxValueDepth) return false;
  switch (v.tag()) {
    case ValueTag::Number:
      return std::isfinite(v.as_number());
    case ValueTag::SharedStr:
    case ValueTag::InlineStr:
      return v.as_text().size() <= kMaxValueBytes;
    case ValueTag::Option: {
      const Value* held = v.option_value();
      return held == nullptr || encodable_at(*held, depth + 1);
    }
    case ValueTag::List:
    case ValueTag::Record: {
      auto elements = v.elements();
      if (elements.size() > kMaxValueItems) return false;
      for (const Value& e : elements)
        if (!encodable_at(e, depth + 1)) return false;
      return true;
    }
    case ValueTag::Absent:
      return false;
    default:
      return true;
  }
}

}  // namespace

void fmt_value_debug(const Value& v, std::string& out, bool pretty) {
  base::DebugWriter w(out, pretty);
  std::string scratch;
  write_debug(v, w, scratch);
}

std::string value_debug_string(const Value& v, bool pretty) {
  std::string out;
  fmt_value_debug(v, out, pretty);
  return out;
}

bool value_encodable(const Value& v) {
  return encodable_at(v, 0);
}

void PrintTo(const Value& v, std::ostream* os) {
  *os << value_debug_string(v);
}

}  // namespace plan
