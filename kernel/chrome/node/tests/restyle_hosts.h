#pragma once
// Restyle hosts for the node tests, which record what they were asked to
// restyle and mark, and the listing and resolving of relative values.

#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/chrome/node/propagation.h"
#include "kernel/chrome/node/relative_values.h"

namespace kernel::chrome {

// Records each restyle with its properties and each node marked dirty in the
// engine, answering marks with `engine_answer`.
struct RecordingHost : RestyleHost {
  explicit RecordingHost(float engine_answer = 1) : engine_answer(engine_answer) {}
  std::vector<std::pair<std::uint32_t, style::PropertySet>> restyled;
  std::vector<std::uint32_t> engine_marked;
  float engine_answer;
  void restyle_node_properties(arena::Arena&, std::uint32_t slot, const style::PropertySet& pass,
                               RestyleOutput&) override {
    restyled.emplace_back(slot, pass);
  }
  float mark_engine_node_dirty(arena::Arena&, std::uint32_t slot) override {
    engine_marked.push_back(slot);
    return engine_answer;
  }
  bool restyled_with(std::uint32_t slot, style::PropertyId p) const {
    for (const auto& [s, set] : restyled)
      if (s == slot && set.has(p)) return true;
    return false;
  }
};

// Records only which nodes were restyled.
struct NoHost : RestyleHost {
  std::vector<std::uint32_t> restyled;
  void restyle_node_properties(arena::Arena&, std::uint32_t slot, const style::PropertySet&, RestyleOutput&) override {
    restyled.push_back(slot);
  }
  float mark_engine_node_dirty(arena::Arena&, std::uint32_t) override { return 0; }
};

// Lists a node for relative value resolution, once.
inline void list(arena::Arena& a, std::uint32_t slot) {
  if (a.relative_dirty_members.insert(slot).second) a.relative_dirty.push_back(slot);
}

// A session resolver with the host and the outputs it writes to.
struct SessionResolving {
  explicit SessionResolving(bool report) : resolver(host, changed, out, report) {}
  NoHost host;
  ChangedNodes changed;
  RestyleOutput out;
  SessionRelativeResolver resolver;
};

}  // namespace kernel::chrome
