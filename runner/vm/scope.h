#pragma once
// The scope stack that region and row code reads, the state an arm owns, and
// the memoised results of derived values (per runner and per arm store).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "plan/value.h"
#include "runner/resources/columns.h"
#include "runner/vm/held.h"

namespace runner {

// A resource as an arm holds it.
struct ResourceCell {
  std::uint32_t resource = 0;
  HeldRef value;  // none while the resource has no value
  std::uint8_t pending = 0;
  std::uint8_t current = 0;
  std::uint8_t failed = 0;
  std::optional<FailureRecord> failure;
  std::uint8_t mark = 0;
};

// An arm's mutation: its mutation index and its row in the mutation columns.
struct ArmMutation {
  std::uint32_t mutation = 0;
  std::uint32_t state = 0;
};

// What one evaluation of a derived value read, to tell later whether it may be
// reused.
struct DependencyRecord {
  enum Kind : std::uint8_t {
    Slot = 0,
    Derive = 1,
    ResourceValue = 2,
    ResourcePending = 3,
    ResourceCurrent = 4,
    ResourceFailure = 5,
    Mutation = 6,
    Environment = 7,
  };
  Kind kind = Slot;
  std::uint32_t index = 0;  // within its kind's table
  std::optional<plan::Value> value;
  HeldRef cell;
  std::uint8_t flag = 0;  // mark byte or flag; 2 for a resource that did not exist
  std::optional<FailureRecord> failure;
  std::uint64_t word = 0;
};

struct ScopeRecord {
  std::uint32_t level = 0;
  std::optional<plan::Value> item;
  std::optional<plan::Value> bound;
  std::optional<std::uint64_t> index;
};

struct ArmMutationState {
  ArmMutation entry;
  std::uint8_t pending = 0;
  std::optional<FailureRecord> failure;
};

struct ArmSnapshot {
  std::size_t position = 0;  // from the outermost scope entry
  std::map<std::uint32_t, plan::Value> slots;
  std::vector<ResourceCell> cells;
  std::vector<ArmMutationState> mutations;
};

struct DeriveCacheEntry {
  std::vector<DependencyRecord> deps;
  std::vector<ScopeRecord> scopes;
  std::vector<ArmSnapshot> arms;
  plan::Value value;
  std::uint8_t read_marked = 0;
};

// The state one mounted arm (or row) owns.
struct ArmStore {
  std::map<std::uint32_t, plan::Value> slots;  // by slot number
  // The mark the turn's hook gave a slot when it was set; 0 is kept as no entry.
  std::map<std::uint32_t, std::uint8_t> slot_marks;
  std::vector<std::uint32_t> timers;  // timer rows the arm owns, in plan order
  std::vector<ResourceCell> resources;
  std::vector<ArmMutation> mutations;
  std::map<std::uint32_t, DeriveCacheEntry> derive_cache;
  bool borrowed = false;  // single-threaded borrow flag of the cache

  const ResourceCell* resource_cell(std::uint32_t resource) const {
    for (const ResourceCell& c : resources) {
      if (c.resource == resource) return &c;
    }
    return nullptr;
  }
  const ArmMutation* mutation(std::uint32_t index) const {
    for (const ArmMutation& m : mutations) {
      if (m.mutation == index) return &m;
    }
    return nullptr;
  }
};

struct ScopeEntry {
  std::optional<std::uint64_t> row_index;
  std::optional<std::uint32_t> owner_region;
  std::optional<plan::Value> item;
  std::optional<plan::Value> bound;
  std::shared_ptr<ArmStore> store;
};

// The runner's cache of derived values without an owner arm.
struct DeriveCache {
  std::vector<std::optional<DeriveCacheEntry>> entries;  // by derive number
  std::uint64_t evaluations = 0;  // evaluations of cached derives about to be stored
  bool borrowed = false;
};

}  // namespace runner
