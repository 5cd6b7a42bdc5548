#pragma once
// Keyed lists: the members of a resource family matched with the elements
// of its subject list by key. An element's key value becomes a key text
// ("s:" text, "b:" bool, "n:" number as the script language writes it);
// an element whose key matches a member keeps that member's row, a new key
// takes a free row (dropped and with no request in flight) or a new one,
// and members whose key is gone are dropped.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/value.h"
#include "runner/settlement/errors.h"
#include "runner/settlement/families.h"
#include "runner/settlement/settle.h"

namespace runner {

// The key text of a key value; none for a value that cannot be a key.
std::optional<std::string> key_text(const plan::Value& key);

// A member row of the family, as the matching reads it.
struct KeyedMember {
  std::uint32_t row = 0;
  std::string key;
  bool dropped = false;
  bool in_flight = false;  // a request of the row is in flight
};

struct KeyedMatch {
  // Per element, in element order: the row it keeps or takes; none for a
  // new row still to be made.
  std::vector<std::optional<std::uint32_t>> rows;
  std::vector<std::uint32_t> taken_free;  // free rows taken by new keys, in element order
  std::vector<std::uint32_t> dropped;     // member rows whose key is gone, in row order
};

// Matches the element keys (in element order) with the family's members
// (any order). Two elements with one key text are refused with
// `DuplicateKey`: the list would otherwise lose one of them silently.
std::expected<KeyedMatch, RunnerError> match_keyed_members(std::string_view resource,
                                                           std::vector<KeyedMember> members,
                                                           const std::vector<std::string>& keys);

// The evaluator and the resource rows the keyed step works with.
class KeyedServices {
 public:
  virtual ~KeyedServices() = default;
  // The each clause's subject, and the key of one element.
  virtual std::expected<plan::Value, EvaluationFault> subject(std::uint32_t family) = 0;
  virtual std::expected<plan::Value, EvaluationFault> key(std::uint32_t family, const plan::Value& element) = 0;
  // The family's member rows, any order.
  virtual std::vector<KeyedMember> members(std::uint32_t family) = 0;
  // A row that keeps or takes a key now stands for this element (a free row
  // taken is no longer dropped).
  virtual void assign_row(std::uint32_t row, const std::string& key, const plan::Value& element) = 0;
  // A new member row for the key; answers its index.
  virtual std::uint32_t new_row(std::uint32_t family, const std::string& key, const plan::Value& element) = 0;
  // The row leaves its family.
  virtual void drop_row(std::uint32_t row) = 0;
  virtual void add_member(SettlementWork& work, std::uint32_t row) = 0;
  virtual std::optional<RouteParameterRefusal>& route_refusal() = 0;
  // Whether something the subject reads changed since the last settlement.
  virtual bool subject_changed(std::uint32_t /*family*/) { return false; }
};

enum class KeyedStep : std::uint8_t {
  Postponed,    // the subject or a key is pending
  Listed,       // the family's listed entry holds its members in element order
  Incremental,  // the named rows became the family's incremental entry
};

// The each clause of family row `family` (named `resource`): its members
// matched with the subject's elements by key, new keys given rows, gone
// keys dropped, and the family's entry in the pass family map replaced. A
// settlement for named rows settles only those members, unless the subject
// itself may have changed: then the keys are matched again, so that no new
// or gone key is missed.
std::expected<KeyedStep, RunnerError> settle_keyed_family(std::string_view resource, std::uint32_t family,
                                                          SettleCall& call, const FamilyTable* table,
                                                          KeyedServices& services);

}  // namespace runner
