#pragma once
// Capability links: the kit never names an optional product. Each optional
// capability has a link, a holder of process-wide slots that a linked
// product fills once from its install() before the first window exists.
// Owners resolve a slot in one of three shapes: once when they are made,
// lazily on first use (one object per owner), or anew for every use; an
// empty slot gives the capability's fallback.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace front::kit {

// A factory slot: makes a capability object for an owner.
template <typename Capability, typename OwnerT>
struct FactorySlot {
  std::function<std::unique_ptr<Capability>(OwnerT&)> factory;
};

// Resolved once when the owner is made.
template <typename Capability, typename OwnerT, typename Fallback>
std::unique_ptr<Capability> resolve_at_creation(const FactorySlot<Capability, OwnerT>& slot, OwnerT& owner) {
  if (slot.factory) return slot.factory(owner);
  return std::make_unique<Fallback>(owner);
}

// Resolved on first read and kept for the owner's life.
template <typename Capability, typename OwnerT, typename Fallback>
class Lazy {
 public:
  Capability& get(const FactorySlot<Capability, OwnerT>& slot, OwnerT& owner) {
    if (!object_) object_ = slot.factory ? slot.factory(owner) : std::make_unique<Fallback>(owner);
    return *object_;
  }
  bool resolved() const { return object_ != nullptr; }

 private:
  std::unique_ptr<Capability> object_;
};

// An instance slot: one shared object, or a new fallback for each use.
template <typename Capability>
struct InstanceSlot {
  std::shared_ptr<Capability> instance;
};
template <typename Capability, typename Fallback>
std::shared_ptr<Capability> resolve_per_use(const InstanceSlot<Capability>& slot) {
  if (slot.instance) return slot.instance;
  return std::make_shared<Fallback>();
}

// Data the links carry.
struct WindowSplitOptions {
  std::optional<std::string> autosaveName;
  double minimumPageWidth = 0;
  bool sidebar = false;
};

enum class RouteHatchEvent : std::uint32_t { built, changed, ended, configuring };
std::string_view route_hatch_event_name(RouteHatchEvent e);
// The event with that number; none for 4 and above.
std::optional<RouteHatchEvent> route_hatch_event(std::uint32_t raw);

struct DevLoopStatus {
  enum class Kind : std::uint8_t { preparing, failed } kind = Kind::preparing;
  std::string text;
  bool operator==(const DevLoopStatus&) const = default;
};
struct DevNotice {
  enum class Kind : std::uint8_t { loop, refused, disconnected, stale } kind = Kind::stale;
  DevLoopStatus loop;  // loop
  std::string text;    // refused, disconnected
  bool operator==(const DevNotice&) const = default;
};

struct SvgInteractiveItem {
  std::uint32_t node = 0;
  std::int64_t uid = 0;
  std::optional<std::string> authoredId, testId;
  std::string label;
  std::optional<std::int64_t> tabIndex;
  bool pressable = false, hearsFocus = false, hearsBlur = false, isText = false;
  bool operator==(const SvgInteractiveItem&) const = default;
};

// The text of an image source up to its first "#" or "?".
std::string_view image_source_key(std::string_view source);
// Whether an image source names a module image ("<scheme>:..." with a
// lower-case scheme of letters, digits and "-", not a scheme the kit knows).
bool names_module_image(std::string_view source);

inline constexpr std::string_view kFrameHealthMetricsFormat = "loram.frame-health.metrics/2";
inline constexpr std::string_view kSvgLayerName = "loram-svg";
inline constexpr std::size_t kNativeModuleByteLimit = 65536;

}  // namespace front::kit
