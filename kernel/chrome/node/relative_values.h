// Relative value resolution: drain the arena's relative-dirty list, parents
// before children, re-resolving each listed node's relative declarations.
// The per-node work (resolving declarations against the node's em base and
// session, committing the working copy, restyling and propagating) is the
// document's and comes through `RelativeNodeResolver`; this code owns the
// order, the membership rule and the translation rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "kernel/arena/arena.h"
#include "kernel/chrome/node/propagation.h"
#include "kernel/style/translate.h"

namespace kernel::chrome {

class RelativeNodeResolver {
 public:
  virtual ~RelativeNodeResolver() = default;
  // Re-resolves one node; whether anything changed.
  virtual bool resolve_node(arena::Arena& arena, std::uint32_t slot) = 0;
};

// Re-resolves one node against the arena's session: its `font_size`
// declarations first (against the size it inherits), then every other
// relative declaration (em lengths against the node's new size, or its
// control text size), translations by their own rules. A node whose values
// changed gets its new style, is restyled for the changed properties and
// passes inherited changes on to its descendants. With `report`, every node
// restyled is also noted in the arena's changed node ids.
class SessionRelativeResolver : public RelativeNodeResolver {
 public:
  SessionRelativeResolver(RestyleHost& host, ChangedNodes& changed, RestyleOutput& out, bool report)
      : host_(host), changed_(changed), out_(out), report_(report) {}
  bool resolve_node(arena::Arena& arena, std::uint32_t slot) override;

 private:
  RestyleHost& host_;
  ChangedNodes& changed_;
  RestyleOutput& out_;
  bool report_;
};

// The number of parent links from the node to its root.
std::uint32_t node_depth(const arena::Arena& arena, std::uint32_t slot);

// Drains the list: a slot still in the membership set when taken enters a
// (depth, slot) min-heap; nodes are processed smallest depth first, ties by
// the smaller slot, each leaving the membership set once processed. A slot
// removed from the set meanwhile is skipped. Whether any node changed.
bool resolve_relative_values(arena::Arena& arena, RelativeNodeResolver& resolver);

inline constexpr std::string_view kTranslateResolvesToVec2 = "Translate resolves to Vec2";

// A translate or press-translate declaration resolved to its pair: none when
// either side is not finite (the previous value stays). A declaration that
// is not an offset pair is an internal fault.
std::optional<style::Vec2> resolve_translate_pair(const style::DeclaredValue& value,
                                                  const style::LayoutContext& context);
// translate_z: its single length; none when not finite.
std::optional<float> resolve_translate_z(const style::DeclaredValue& value, const style::LayoutContext& context);

}  // namespace kernel::chrome
