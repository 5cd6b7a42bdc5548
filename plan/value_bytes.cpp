#include "plan/value_bytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "base/fault.h"

namespace plan {

// ---- Encoding --------------------------------------------------------------

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint64_t n) {
  base::check(n <= 0xFFFFFFFFu, "encode_value: a length past 32 bits");
  append_le<std::uint32_t>(out, static_cast<std::uint32_t>(n));
}

}  // namespace

void encode_value(const Value& value, std::vector<std::uint8_t>& out) {
  const Value* v = &value;
  while (true) {
    switch (v->tag()) {
      case ValueTag::Number:
        out.push_back(0);
        append_le<double>(out, v->as_number());
        return;
      case ValueTag::Bool:
        out.push_back(1);
        out.push_back(v->bool_byte());
        return;
      case ValueTag::SharedStr:
      case ValueTag::InlineStr: {
        std::string_view text = v->as_text();
        out.push_back(2);
        put_u32(out, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return;
      }
      case ValueTag::Unit:
        out.push_back(3);
        return;
      case ValueTag::Option:
        if (const Value* held = v->option_value()) {
          // A chain of options is written by a loop, not by recursion.
          out.push_back(5);
          v = held;
          continue;
        }
        out.push_back(4);
        return;
      case ValueTag::List:
      case ValueTag::Record: {
        auto elements = v->elements();
        out.push_back(v->is_list() ? 6 : 7);
        put_u32(out, elements.size());
        for (const Value& e : elements)
          encode_value(e, out);
        return;
      }
      case ValueTag::Absent:
        base::internal_fault("encode_value: a cell with no value");
    }
  }
}

// ---- Decoding --------------------------------------------------------------

namespace {

constexpr std::uint64_t kFxSeed = 0x517cc1b727220a95ULL;
constexpr std::size_t kTextSlots = 4096;
constexpr std::size_t kListSlots = 8192;
constexpr std::uint32_t kTablesAfter = 64;
constexpr std::size_t kShareableTextMax = 24;
constexpr std::size_t kShareableListMax = 32;

std::uint64_t fx_mix(std::uint64_t state, std::uint64_t word) {
  return (std::rotl(state, 5) ^ word) * kFxSeed;
}

std::uint64_t fx_finish(std::uint64_t state) {
  return (std::rotl(state, 5) ^ (state >> 32)) * kFxSeed;
}

std::uint64_t fx_bytes(std::string_view bytes) {
  std::uint64_t state = bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    state = fx_mix(state, w);
  }
  if (i < bytes.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes.data() + i, bytes.size() - i);
    state = fx_mix(state, w);
  }
  return fx_finish(state);
}

// The word an element adds to its list's hash: identical elements (same tag,
// same bits, same inline bytes, same block) give the same word.
std::uint64_t element_word(const Value& v) {
  switch (v.tag()) {
    case ValueTag::InlineStr:
      return fx_bytes(v.as_text());
    default: {
      std::uint64_t payload;
      std::memcpy(&payload, v.raw_bytes() + 8, 8);
      return payload ^ (static_cast<std::uint64_t>(v.raw_bytes()[1]) << 1);
    }
  }
}

struct ListSlot {
  std::uint64_t hash = 0;
  ListBlock* block = nullptr;
};

class Decoder {
 public:
  explicit Decoder(ByteCursor& cursor) : cur_(cursor) {}
  ~Decoder() {
    if (texts_)
      for (std::size_t i = 0; i < kTextSlots; ++i)
        if (texts_[i]) texts_[i]->release();
    if (lists_)
      for (std::size_t i = 0; i < kListSlots; ++i)
        if (lists_[i].block) lists_[i].block->release();
  }

  LoadResult<Value> read(int depth) {
    if (depth > kMaxValueDepth) return std::unexpected(PlanLoadError::ValueTooDeep{});
    auto tag = cur_.byte();
    if (!tag) return std::unexpected(std::move(tag.error()));
    last_shareable_ = true;
    switch (*tag) {
      case 0:
        return read_number();
      case 1: {
        auto b = cur_.byte();
        if (!b) return std::unexpected(std::move(b.error()));
        return Value::boolean(*b != 0);
      }
      case 2: {
        auto text = cur_.text("value_string");
        if (!text) return std::unexpected(std::move(text.error()));
        return make_text(*text);
      }
      case 3:
        return Value::unit();
      case 4:
        return Value::none();
      case 5: {
        auto held = read(depth + 1);
        if (!held) return held;
        last_shareable_ = false;
        return some_value(std::move(*held));
      }
      case 6:
      case 7:
        return read_list(*tag == 6 ? ValueTag::List : ValueTag::Record, depth);
      default:
        return std::unexpected(PlanLoadError::UnknownValueTag{*tag});
    }
  }

 private:
  LoadResult<Value> read_number() {
    auto d = cur_.f64();
    if (!d) return std::unexpected(std::move(d.error()));
    if (!std::isfinite(*d)) return std::unexpected(PlanLoadError::NonFiniteValue{});
    return Value::number(*d);
  }

  Value make_text(std::string_view text) {
    if (text.size() <= kInlineTextMax) return Value::inline_text(text);
    if (text.size() > kShareableTextMax) {
      last_shareable_ = false;
      return Value::from_text_block(TextBlock::make(text));
    }
    if (!texts_) {
      if (++short_texts_ < kTablesAfter) return Value::from_text_block(TextBlock::make(text));
      texts_ = std::make_unique<TextBlock*[]>(kTextSlots);
    }
    TextBlock*& slot = texts_[fx_bytes(text) >> 52];
    if (slot != nullptr && slot->text() == text) {
      slot->retain();
      return Value::from_text_block(slot);
    }
    TextBlock* block = TextBlock::make(text, 2);  // the result's reference and the table's
    if (slot != nullptr) slot->release();
    slot = block;
    return Value::from_text_block(block);
  }

  LoadResult<Value> read_list(ValueTag tag, int depth) {
    auto n = cur_.count("value_items");
    if (!n) return std::unexpected(std::move(n.error()));
    const std::size_t base = scratch_.size();
    scratch_.reserve(base + std::min<std::size_t>(*n, 1024));
    bool shareable = *n <= kShareableListMax;
    for (std::uint32_t i = 0; i < *n; ++i) {
      // Numbers are read in place, with the checks of a number read alone.
      if (depth + 1 <= kMaxValueDepth && cur_.remaining() > 0 && cur_.rest()[0] == 0) {
        (void)cur_.byte();
        auto number = read_number();
        if (!number) return fail(base, std::move(number.error()));
        scratch_.push_back(std::move(*number));
        continue;
      }
      auto element = read(depth + 1);
      if (!element) return fail(base, std::move(element.error()));
      shareable = shareable && last_shareable_;
      scratch_.push_back(std::move(*element));
    }
    Value out = make_block(tag, base, shareable);
    last_shareable_ = shareable;
    return out;
  }

  std::unexpected<PlanLoadError> fail(std::size_t base, PlanLoadError error) {
    scratch_.resize(base);
    return std::unexpected(std::move(error));
  }

  Value block_from_scratch(ValueTag tag, std::size_t base) {
    const std::size_t n = scratch_.size() - base;
    auto first = std::make_move_iterator(scratch_.begin() + static_cast<std::ptrdiff_t>(base));
    Value out = shared_list_from_iter(
        tag, n, std::ranges::subrange(first, std::make_move_iterator(scratch_.end())));
    scratch_.resize(base);
    return out;
  }

  Value make_block(ValueTag tag, std::size_t base, bool shareable) {
    if (!shareable) return block_from_scratch(tag, base);
    if (!lists_) {
      if (++small_lists_ < kTablesAfter) return block_from_scratch(tag, base);
      lists_ = std::make_unique<ListSlot[]>(kListSlots);
    }
    const std::size_t n = scratch_.size() - base;
    std::uint64_t state = n ^ (tag == ValueTag::Record ? 32 : 0);
    for (std::size_t i = base; i < scratch_.size(); ++i) {
      state = fx_mix(state, static_cast<std::uint64_t>(scratch_[i].tag()));
      state = fx_mix(state, element_word(scratch_[i]));
    }
    const std::uint64_t hash = fx_finish(state);
    ListSlot& slot = lists_[hash >> 51];
    if (slot.block != nullptr && slot.hash == hash && slot.block->length == n) {
      const Value* stored = slot.block->elements();
      bool same = true;
      for (std::size_t i = 0; i < n && same; ++i)
        same = stored[i].identical(scratch_[base + i]);
      // The stored block's own kind is not kept in the block: the hash
      // includes it, and the tag of the result is ours.
      if (same) {
        slot.block->retain();
        scratch_.resize(base);
        return Value::from_list_block(tag, slot.block);
      }
    }
    Value out = block_from_scratch(tag, base);
    ListBlock* block = const_cast<ListBlock*>(out.list_block());
    block->retain();  // the table's reference
    if (slot.block != nullptr) slot.block->release();
    slot = {hash, block};
    return out;
  }

  ByteCursor& cur_;
  std::vector<Value> scratch_;
  std::unique_ptr<TextBlock*[]> texts_;
  std::unique_ptr<ListSlot[]> lists_;
  std::uint32_t short_texts_ = 0;
  std::uint32_t small_lists_ = 0;
  bool last_shareable_ = true;
};

}  // namespace

LoadResult<Value> decode_value(ByteCursor& cursor) {
  Decoder decoder(cursor);
  return decoder.read(0);
}

}  // namespace plan
