#pragma once
// A persistent list of values: a tree of sixteen-way nodes, so that a new
// version of a long list that differs in a few places shares every untouched
// node with the old one. Counts are plain: a list belongs to one runtime, which
// runs on one thread at a time.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "plan/value.h"

namespace runner {

struct LazyNode;

// A counted reference to a node (never null once made).
class LazyNodeRef {
 public:
  LazyNodeRef() = default;
  explicit LazyNodeRef(LazyNode* node) : node_(node) {}  // takes over one count
  LazyNodeRef(const LazyNodeRef& other);
  LazyNodeRef(LazyNodeRef&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  LazyNodeRef& operator=(LazyNodeRef other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~LazyNodeRef();

  LazyNode* get() const { return node_; }
  LazyNode* operator->() const { return node_; }
  // Replaces a shared node by a private copy so that it may be changed.
  void make_unique();

 private:
  LazyNode* node_ = nullptr;
};

struct LazyNode {
  std::uint32_t count = 1;
  bool branch = false;
  std::vector<plan::Value> values;    // a leaf's entries
  std::vector<LazyNodeRef> children;  // a branch's children
};

struct LazyList {
  LazyNodeRef root;
  std::uint64_t len = 0;
  std::uint32_t shift = 0;  // 4 x the number of branch levels above the leaves

  // The list holding `values` in order.
  static LazyList from_values(std::vector<plan::Value> values);
  // A new version with the written values in place; this one stays as it was.
  // An index at or past the length is a broken invariant of the caller.
  LazyList patched(const std::vector<std::pair<std::uint64_t, plan::Value>>& writes) const;

  // Element `i`, which must be below the length.
  const plan::Value& element(std::uint64_t i) const;
  // Copies of all elements in order.
  std::vector<plan::Value> collect() const;
};

// Element lookup as plan code asks for it: NaN counts as 0, the index is
// truncated toward zero, a negative one counts from the end; an index outside
// the list gives the empty option, else a filled option of a copy.
plan::Value lazy_at(const LazyList& list, double index);

}  // namespace runner
