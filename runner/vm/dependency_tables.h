#pragma once
// The plan index's dependency tables: what each derived value, binding,
// region part and resource argument can read, as bits over one dependency
// space (slots, derives, resource values, pending and current marks,
// mutations, failures, the clock). The plan index builds them once per plan;
// the virtual machine checks cached derives against them and instance work
// tests its sites against them.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace runner::plan_index {

// A set of bits over the dependency space, trimmed of trailing zero words.
struct DepBits {
  std::vector<std::uint64_t> words;

  void set(std::uint64_t bit);
  bool test(std::uint64_t bit) const {
    const std::size_t w = bit / 64;
    return w < words.size() && ((words[w] >> (bit % 64)) & 1) != 0;
  }
  bool any() const { return !words.empty(); }
  void merge(const DepBits& other);
  bool intersects(const DepBits& other) const {
    const std::size_t n = std::min(words.size(), other.words.size());
    for (std::size_t i = 0; i < n; ++i) {
      if ((words[i] & other.words[i]) != 0) return true;
    }
    return false;
  }
  void trim();
  bool operator==(const DepBits& other) const;
};

struct DepRecord {
  DepBits reads;
  std::uint64_t item_levels = 0;
  std::uint64_t item_fields = 0;
  std::uint64_t index_levels = 0;
  bool scoped_slot = false;
  bool marked_read = false;
  bool opaque = false;

  bool empty() const {
    return !reads.any() && item_levels == 0 && item_fields == 0 && index_levels == 0 &&
           !scoped_slot && !marked_read && !opaque;
  }
  // Every part OR-ed in.
  void merge(const DepRecord& other);
  bool operator==(const DepRecord& other) const = default;
};

// An interned list: per item an index into `table`, 0 for the empty record.
struct DepList {
  std::vector<std::uint32_t> index;
  std::vector<DepRecord> table;  // entry 0 is the empty record

  // Read on every site of every refresh, so kept inline.
  const DepRecord& of(std::size_t item) const {
    static const DepRecord kEmpty;
    const std::uint32_t i = index.at(item);
    if (i == 0) return kEmpty;
    return table.at(i);
  }
};

struct DependencyTables {
  bool present = false;
  std::uint32_t slots = 0, derives = 0, resources = 0, mutations = 0;
  DepList bindings;
  DepList surface_args;
  DepList nodes;  // sub-tree records
  DepList region_values;
  DepList region_keys;
  std::vector<std::uint8_t> keyed_by_position;  // per region
  DepList region_contents;
  DepList region_totals;
  std::vector<DepRecord> derives_records;  // one per derive
  // Per resource: the records of its first, second and third argument ranges.
  std::vector<std::array<DepRecord, 3>> resource_records;
  // Per resource with a second range: its first-range argument records.
  std::vector<std::vector<DepRecord>> resource_arg_records;
  bool reads_clock = false;

  // The positions of things in the dependency space.
  std::uint64_t slot_bit(std::uint32_t s) const { return s; }
  std::uint64_t derive_bit(std::uint32_t d) const { return std::uint64_t{slots} + d; }
  std::uint64_t resource_value_bit(std::uint32_t r) const {
    return std::uint64_t{slots} + derives + r;
  }
  std::uint64_t resource_pending_bit(std::uint32_t r) const {
    return std::uint64_t{slots} + derives + resources + r;
  }
  std::uint64_t resource_current_bit(std::uint32_t r) const {
    return std::uint64_t{slots} + derives + 2ull * resources + r;
  }
  std::uint64_t mutation_bit(std::uint32_t m) const {
    return std::uint64_t{slots} + derives + 3ull * resources + m;
  }
  std::uint64_t resource_failure_bit(std::uint32_t r) const {
    return std::uint64_t{slots} + derives + 3ull * resources + mutations + r;
  }
  std::uint64_t clock_bit() const {
    return std::uint64_t{slots} + derives + 4ull * resources + mutations;
  }
};

}  // namespace runner::plan_index
