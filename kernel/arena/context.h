#pragma once
// A node's effective style (its own style with the overlay default records
// and the square-size rescaling of rem lengths) and its length context (the
// arena's shared base context, or one built for the node when its lengths
// depend on the node: custom properties, observations, container units,
// viewport segments).

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/custom_props.h"
#include "kernel/arena/length_context.h"

namespace kernel::arena {

// ---- Scans of style values ----
// Length-valued properties (by their defaults).
const style::PropertySet& length_property_set();
bool value_has_custom_refs(const style::CalcHandle& expression);
bool value_has_observation_refs(const style::CalcHandle& expression);
// Custom-property names (not "--loram-" ones) the style's lengths refer to,
// each once, in property order.
void collect_style_variable_refs(const style::StyleRecord& style,
                                 std::vector<std::shared_ptr<const std::string>>& names);

// ---- Effective style ----
inline constexpr float kSquareSizeFactor = 1.2941f;
std::shared_ptr<const style::StyleRecord> effective_style_for(const Arena& arena, std::uint32_t slot);

// ---- Length contexts ----
bool style_needs_own_context(const style::StyleRecord& style);
// The base context borrowed, or one built for the node.
class ContextRef {
 public:
  static ContextRef borrowed(const LengthContext& base) { return ContextRef(&base); }
  static ContextRef owned(LengthContext own) { return ContextRef(std::move(own)); }
  const LengthContext& get() const {
    return v_.index() == 0 ? *std::get<0>(v_) : std::get<1>(v_);
  }
  bool is_owned() const { return v_.index() == 1; }

 private:
  explicit ContextRef(const LengthContext* base) : v_(base) {}
  explicit ContextRef(LengthContext&& own) : v_(std::move(own)) {}
  std::variant<const LengthContext*, LengthContext> v_;
};
ContextRef length_context_for(const Arena& arena, std::uint32_t slot);
ContextRef length_context_for_style(const Arena& arena, std::uint32_t slot,
                                    const style::StyleRecord& effective);
LengthContext build_length_context(const Arena& arena, std::uint32_t slot, bool look_up_container,
                                   std::uint32_t container_start);
// The size of the nearest sized bar container, else the active viewport.
std::pair<float, float> container_size_for(Arena& arena, std::uint32_t start);
std::pair<float, float> container_size_for(const Arena& arena, std::uint32_t start);

}  // namespace kernel::arena
