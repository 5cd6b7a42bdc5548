#pragma once
// The family refresh: once per sweep, after the plan's own rows, every family
// whose incremental entry is not ready yet is looked at. From the settled
// family and the inputs that changed it decides whether the settled family
// stands (its entry becomes ready), which members must be settled again (the
// members that read a store key that changed), or whether the whole family
// is settled again (its members join the work and it gets a listed entry).

#include <cstdint>
#include <vector>

#include "runner/settlement/families.h"
#include "runner/settlement/settle.h"

namespace runner {

// The evaluator and the runner state the refresh consults.
class FamilyRefreshServices {
 public:
  virtual ~FamilyRefreshServices() = default;
  virtual std::uint64_t change_counter() = 0;
  // The indexes of the store keys that changed since the stamp.
  virtual std::vector<std::uint64_t> changed_store_keys(std::uint64_t since) = 0;
  // The family's source record, then one record per member argument.
  virtual DeriveInputs source_inputs(std::uint32_t family) = 0;
  virtual std::uint32_t argument_records(std::uint32_t family) = 0;
  virtual DeriveInputs argument_inputs(std::uint32_t family, std::uint32_t k) = 0;
  // The family's gate in plain mode: none when it has none.
  enum class Gate : std::uint8_t { None, Open, Closed, Pending };
  virtual Gate evaluate_gate(std::uint32_t family) = 0;
  // Argument `k` evaluated again, with recording, for the family's first
  // member.
  enum class Argument : std::uint8_t { Unchanged, Changed, Pending, PendingChanged };
  virtual Argument reevaluate_argument(std::uint32_t family, std::uint32_t first_member, std::uint32_t k) = 0;
  // Adds a member row to the work, its answer record made from the row's
  // settled record.
  virtual void add_member(SettlementWork& work, std::uint32_t row) = 0;
};

// Visits the families whose incremental entry is not ready, in row order;
// answers whether one became ready or was refreshed whole.
bool refresh_families(PassFamilyMap& families, FamilyTable* table, SettlementWork& work, std::uint64_t pass_start,
                      FamilyRefreshServices& services);

}  // namespace runner
