#pragma once
// The plan's string table. Every text a plan carries is stored once and named
// everywhere else by a 32-bit index; `plan_string` turns an index back into
// text in constant time without copying. Long member identifiers of the form
// `name#<64 hex digits>` are pooled: each name and each 32-byte digest is kept
// once and the full text is built on first use, once, behind a one-time cell.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plan/bytes.h"

namespace plan {

using Digest = std::array<std::uint8_t, 32>;

class StringPool {
 public:
  StringPool() = default;
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  const std::vector<std::string>& names() const { return names_; }
  const std::vector<Digest>& digests() const { return digests_; }

  // The text `name#hex` of a key the reader entered; stops the runtime
  // ("no entry found for key") for any other key.
  std::string_view member_text(std::uint32_t member, std::uint32_t digest) const;

  // Building (the reader only).
  void add_name(std::string name) { names_.push_back(std::move(name)); }
  void add_digest(const Digest& d) { digests_.push_back(d); }
  void add_key(std::uint32_t member, std::uint32_t digest);

 private:
  struct Slot {
    mutable std::once_flag once;
    mutable std::string text;
  };
  static std::uint64_t key(std::uint32_t m, std::uint32_t d) {
    return (std::uint64_t{m} << 32) | d;
  }
  std::vector<std::string> names_;
  std::vector<Digest> digests_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Slot>> slots_;
};

class StringTable {
 public:
  StringTable() = default;
  StringTable(StringTable&&) = default;
  StringTable& operator=(StringTable&&) = default;

  // Image entries plus appended strings.
  std::size_t size() const { return entries_.size() + appended_.size(); }
  std::size_t image_entry_count() const { return entries_.size(); }
  const StringPool* pool() const { return pool_.get(); }
  // Whether the inline texts refer into borrowed image bytes.
  bool borrowed() const { return borrowed_base_ != nullptr; }

  std::optional<std::string_view> get(std::uint64_t index) const;

  // Appends an owned text after the image entries and answers its index.
  // Interning is the caller's business.
  std::uint32_t append(std::string text);

  // Reads the string table of an image at the cursor. Borrowed: inline texts
  // refer into the cursor's bytes, which the caller keeps alive as long as the
  // table; otherwise they are copied into one buffer.
  static LoadResult<StringTable> read(ByteCursor& cursor, bool borrowed);

 private:
  // Inline entry: offset and length of its text. Pooled entry: member index in
  // `offset` and 0x80000000 | digest index in `length`.
  struct Entry {
    std::uint64_t offset;
    std::uint32_t length;
  };
  static constexpr std::uint32_t kPooledBit = 0x80000000;

  std::vector<Entry> entries_;
  std::string buffer_;                           // owned form: the inline texts
  const std::uint8_t* borrowed_base_ = nullptr;  // borrowed form
  std::deque<std::string> appended_;             // stable addresses
  std::unique_ptr<StringPool> pool_;
};

// The text of string `index`, or none past the table's end.
std::optional<std::string_view> plan_string(const StringTable& table, std::uint64_t index);

// The stop of a string index that validation guaranteed: "string id {} of {}".
[[noreturn]] void string_index_panic(std::uint64_t index, std::size_t count);

// The text of a key of the pool (see StringPool::member_text).
std::string_view pool_member_text(const StringPool& pool, std::uint32_t member,
                                  std::uint32_t digest);

// Whether `name` is one of the framework's own module names.
bool is_framework_module_name(std::string_view name);

}  // namespace plan
