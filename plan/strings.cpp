#include "plan/strings.h"

#include <fmt/format.h>

#include <limits>

#include "base/fault.h"
#include "base/utf.h"

namespace plan {

std::string_view StringPool::member_text(std::uint32_t member, std::uint32_t digest) const {
  auto it = slots_.find(key(member, digest));
  if (it == slots_.end()) base::internal_fault("no entry found for key");
  const Slot& slot = *it->second;
  std::call_once(slot.once, [&] {
    base::check(member < names_.size() && digest < digests_.size(), "pool key out of range");
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string& name = names_[member];
    std::string text;
    text.reserve(name.size() + 65);
    text += name;
    text += '#';
    for (std::uint8_t b : digests_[digest]) {
      text += kHex[b >> 4];
      text += kHex[b & 15];
    }
    slot.text = std::move(text);
  });
  return slot.text;
}

void StringPool::add_key(std::uint32_t member, std::uint32_t digest) {
  auto& slot = slots_[key(member, digest)];
  if (!slot) slot = std::make_unique<Slot>();
}

std::optional<std::string_view> StringTable::get(std::uint64_t index) const {
  if (index < entries_.size()) {
    const Entry& e = entries_[index];
    if (e.length & kPooledBit) {
      if (!pool_) return std::nullopt;
      return pool_->member_text(static_cast<std::uint32_t>(e.offset), e.length & ~kPooledBit);
    }
    if (borrowed_base_) {
      return std::string_view(reinterpret_cast<const char*>(borrowed_base_ + e.offset), e.length);
    }
    // The owned buffer: the range must lie inside it and on character
    // boundaries.
    const std::uint64_t end = e.offset + e.length;
    if (end < e.offset || end > buffer_.size()) return std::nullopt;
    auto continuation = [&](std::uint64_t at) {
      return at < buffer_.size() && (static_cast<std::uint8_t>(buffer_[at]) & 0xC0) == 0x80;
    };
    if (continuation(e.offset) || (end != buffer_.size() && continuation(end))) {
      return std::nullopt;
    }
    return std::string_view(buffer_).substr(e.offset, e.length);
  }
  index -= entries_.size();
  if (index < appended_.size()) return appended_[index];
  return std::nullopt;
}

std::uint32_t StringTable::append(std::string text) {
  const std::size_t index = size();
  base::check(index < std::numeric_limits<std::uint32_t>::max(), "string table full");
  appended_.push_back(std::move(text));
  return static_cast<std::uint32_t>(index);
}

LoadResult<StringTable> StringTable::read(ByteCursor& cursor, bool borrowed) {
  StringTable table;
  if (borrowed) table.borrowed_base_ = cursor.bytes().data();
  auto count = cursor.count("strings");
  if (!count) return std::unexpected(std::move(count.error()));
  // Every entry takes at least four bytes.
  table.entries_.reserve(std::min<std::size_t>(*count, cursor.remaining() / 4));
  std::size_t pool_total = 0;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto word = cursor.u32();
    if (!word) return std::unexpected(std::move(word.error()));
    if (!(*word & kPooledBit)) {
      const std::uint32_t n = *word;
      if (n > kMaxLength || n > cursor.remaining()) {
        return std::unexpected(PlanLoadError::BadCount{"string", n});
      }
      const std::size_t at = cursor.position();
      std::string_view text(reinterpret_cast<const char*>(cursor.bytes().data() + at), n);
      if (!base::is_valid_utf8(text)) return std::unexpected(PlanLoadError::BadUtf8{});
      (void)cursor.raw(n);
      if (borrowed) {
        table.entries_.push_back({at, n});
      } else {
        table.entries_.push_back({table.buffer_.size(), n});
        table.buffer_.append(text);
      }
      continue;
    }
    const std::uint32_t digest = *word & ~kPooledBit;
    auto member = cursor.u32();
    if (!member) return std::unexpected(std::move(member.error()));
    if (!table.pool_) table.pool_ = std::make_unique<StringPool>();
    StringPool& pool = *table.pool_;
    if (*member > pool.names().size() || digest > pool.digests().size()) {
      return std::unexpected(PlanLoadError::BadReference{"strings", i, "member"});
    }
    if (*member == pool.names().size()) {
      auto name = cursor.text("member_name");
      if (!name) return std::unexpected(std::move(name.error()));
      pool.add_name(std::string(*name));
    }
    if (digest == pool.digests().size()) {
      auto bytes = cursor.raw(32);
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      Digest d;
      std::copy(bytes->begin(), bytes->end(), d.begin());
      pool.add_digest(d);
    }
    const std::size_t add = pool.names()[*member].size() + 65;
    const std::size_t total = pool_total > std::numeric_limits<std::size_t>::max() - add
                                  ? std::numeric_limits<std::size_t>::max()
                                  : pool_total + add;
    if (total > kMaxLength) {
      return std::unexpected(PlanLoadError::BadCount{"member_names", total});
    }
    pool_total = total;
    pool.add_key(*member, digest);
    table.entries_.push_back({*member, kPooledBit | digest});
  }
  return table;
}

std::optional<std::string_view> plan_string(const StringTable& table, std::uint64_t index) {
  return table.get(index);
}

void string_index_panic(std::uint64_t index, std::size_t count) {
  base::internal_fault(fmt::format("string id {} of {}", index, count));
}

std::string_view pool_member_text(const StringPool& pool, std::uint32_t member,
                                  std::uint32_t digest) {
  return pool.member_text(member, digest);
}

bool is_framework_module_name(std::string_view name) {
  auto any = [&](std::initializer_list<std::string_view> names) {
    for (auto n : names) {
      if (n == name) return true;
    }
    return false;
  };
  switch (name.size()) {
    case 9:
      return any({"loramPage", "loramTime", "loramMIDI"});
    case 11:
      return name == "endActivity";
    case 12:
      return name == "loramSurface";
    case 13:
      return any({"loramDelivery", "loramViewport", "startActivity"});
    case 14:
      return any({"loramTransport", "updateActivity"});
    case 15:
      return name == "loramActivities";
    case 22:
      return name == "loramCanvasPerformance";
    default:
      return false;
  }
}

}  // namespace plan
