#pragma once
// Custom properties: a node declares named lengths in its
// `safe_area_properties` list and a length reads one with var(--name) from
// the nearest node (itself or an ancestor) that declares it. References form
// a graph of (owner, name) keys; a walk finds the keys on reference cycles
// (which read as no value), and reads resolve a key's value once, kept in
// the arena's memo.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/custom_memo.h"
#include "kernel/style/calc.h"
#include "kernel/style/value.h"

namespace kernel::arena {

struct CustomPropertyDeclaration {
  std::uint32_t owner = 0;
  style::StyleLength value;
};
// The nearest node from `slot` up whose custom-property list declares `name`.
std::optional<CustomPropertyDeclaration> find_custom_property_declaration(const Arena& arena,
                                                                          std::uint32_t slot,
                                                                          std::string_view name);

// Appends each var() name of the tree once, fallbacks included.
void collect_value_variable_refs(const style::CalcNode& tree,
                                 std::vector<std::shared_ptr<const std::string>>& names);

inline constexpr std::size_t kCustomPropertyWalkLimit = 1024;

class CustomPropertyWalk {
 public:
  explicit CustomPropertyWalk(const Arena& arena) : arena_(arena) {}

  struct Entry {
    std::uint64_t index = 0, lowlink = 0;
    std::optional<style::CalcNode> value;
    bool on_stack = false;
    bool cyclic = false;
  };
  // Visits the key and, recursively, the keys its value refers to.
  void visit(const CustomPropertyKey& key, const style::StyleLength& declared);
  // The owner key of `name` as seen from `slot`, visited first when new.
  std::optional<CustomPropertyKey> resolve_style_variable(std::uint32_t slot,
                                                          std::string_view name);
  const Entry* find(const CustomPropertyKey& key) const;
  bool overflow() const { return overflow_; }
  std::size_t count() const { return count_; }
  const Arena& arena() const { return arena_; }

 private:
  const Arena& arena_;
  std::vector<CustomPropertyKey> stack_;
  std::map<CustomPropertyKey, Entry> visited_;
  std::size_t count_ = 0;
  bool overflow_ = false;
};

// Resolves one key (substituting its references), through the arena's memo.
CustomPropertyValue read_custom_property(CustomPropertyWalk& walk, const CustomPropertyKey& key);

}  // namespace kernel::arena
