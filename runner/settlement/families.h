#pragma once
// Family settlement: once every member of a resource family that the
// settlement work holds is settled, the family's two lists (what the view
// shows and the members' own answers) are brought up to date. The lists are
// persistent sixteen-way tries: an incremental update rebuilds only the
// paths of the members that changed, and a list that did not change keeps
// its identity, so that later comparisons are identity tests.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "runner/bookkeeping/position_set.h"
#include "runner/settlement/settle.h"
#include "runner/vm/lazy_list.h"

namespace runner {

// The settled state of one family, kept from one settlement to the next.
struct SettledFamily {
  std::optional<LazyList> shown;
  std::optional<LazyList> answer;  // may share its nodes with `shown`
  std::vector<std::uint32_t> members;                               // rows in family order
  std::vector<std::string> keys;                                    // their key texts
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> at;  // row -> its indexes
  PositionSet argued;  // indexes of members holding a settled argument record
  std::map<std::uint32_t, std::vector<std::string>> member_keys;  // index -> the member's store keys
  std::set<std::uint32_t> pending_rows;      // the rows counted as pending
  std::set<std::uint32_t> non_current_rows;  // the rows counted as not current
  std::uint64_t pending_count = 0;
  std::uint64_t non_current_count = 0;
  // What the family refresh watches: the indexes whose members it tests.
  PositionSet watched;
  // Per store key index: the indexes of the members that read that key.
  std::vector<PositionSet> readers;

  // Makes the member list and the row-to-indexes map from rows in order.
  void set_members(std::vector<std::uint32_t> rows, std::vector<std::string> keys);
  // Whether the two lists are one list (the same root).
  bool lists_shared() const;
};

// What the family step reads of a member's row.
struct FamilyRowFacts {
  bool settled_arguments = false;  // the row holds a settled argument record
  std::vector<std::string> store_keys;
  bool not_current = false;
};

// The runner's family table: one settled family per family row, present
// once a settlement of families completed.
using FamilyTable = std::map<std::uint32_t, SettledFamily>;

enum class FamilyStep : std::uint8_t { Postponed, Settled };

struct FamilyOutcome {
  FamilyStep step = FamilyStep::Settled;
  bool pending = false;      // the family row's pending flag
  bool not_current = false;  // the family row's not-current flag
  bool changed = false;      // the shown list is a new list
};

// Settles a family from its incremental entry: only the changed members'
// paths are rebuilt.
// Without a family table, or without the family in it, the invariant that an
// incremental entry follows a settlement is broken.
FamilyOutcome settle_incremental_family(FamilyTable* table, std::uint32_t family_row,
                                        const IncrementalFamily& entry, const SettlementWork& work,
                                        const std::function<FamilyRowFacts(std::uint32_t)>& row_facts);

// Settles a family from its listed entry: the lists are rebuilt from every
// member in list order, and kept as they were when equal.
FamilyOutcome settle_listed_family(FamilyTable& table, std::uint32_t family_row, const ListedFamily& entry,
                                   const SettlementWork& work,
                                   const std::function<FamilyRowFacts(std::uint32_t)>& row_facts);

}  // namespace runner
