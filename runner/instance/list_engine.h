#pragma once
// List engines: what manages the children of elements the plan marks as
// lists, when the program links one, and how instance work talks to it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "plan/value.h"
#include "runner/instance/instance_error.h"
#include "runner/vm/scope.h"

namespace runner {

struct ChildSite;
struct InstanceRunner;
struct PathEntry;

// What an element hands its list engine on every refresh.
struct ListUpdateRequest {
  std::optional<plan::Value> estimated_item_size;
  std::optional<plan::Value> column_gap;
  std::span<const ScopeEntry> scopes;
  const std::vector<ChildSite>* children = nullptr;
  std::optional<plan::Value> keep_mounted;
  bool follow_end = false;
  bool smooth = false;
  bool end_aligned = false;
};

// An instance found by id: its node row and the theme variant of its style.
struct FoundInstance {
  std::uint32_t node_row = 0;
  std::uint32_t theme_variant = 0;
};

// An engine's hold on one element whose rows it manages.
class ListEngineHandle {
 public:
  virtual ~ListEngineHandle() = default;
  // The element is being retired.
  virtual void element_retired() = 0;
  // Searches the children it hosts; fills `path` on success.
  virtual std::optional<FoundInstance> find(std::uint32_t target, std::vector<PathEntry>& path) = 0;
};

struct ListMount {
  std::unique_ptr<ListEngineHandle> handle;
  std::shared_ptr<std::vector<ChildSite>> children;
};

// Manages the children of elements the plan marks as lists, when the
// program links one.
class ListEngine {
 public:
  virtual ~ListEngine() = default;
  virtual std::expected<ListMount, InstanceError> mount(InstanceRunner& runner, std::uint32_t node,
                                                      std::uint32_t id,
                                                      std::span<const ScopeEntry> scopes) = 0;
  virtual std::expected<void, InstanceError> update(ListEngineHandle& handle, InstanceRunner& runner,
                                                  const ListUpdateRequest& request) = 0;
};

}  // namespace runner
