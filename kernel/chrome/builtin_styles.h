#pragma once
// The kernel's own fixed style records: the parts of a painted alert, the
// menu inset, and the text resets of controls used while a document has no
// control text styles. Each is built once, on first use, and never changes.

#include <cstdint>
#include <span>

#include "kernel/style/computed.h"

namespace kernel::chrome {

enum class BuiltinStyle : std::uint8_t {
  AlertCard,
  AlertPanel,
  AlertPanelRaised,
  AlertPanelModal,
  AlertSpacedScroll,
  AlertSurface,
  AlertSurfaceColumn,
  AlertFill,
  AlertMessage,
  AlertMessageSpaced,
  AlertDetail,
  AlertSecondaryText,
  AlertScroll,
  AlertScrollInset,
  AlertActions,
  AlertActionsSpaced,
  MenuInset,
  TextInputReset,
  ControlTextReset,
  MenuControlTextReset,
};
inline constexpr unsigned kBuiltinStyleCount = 20;

const style::StyleRecord& builtin_style(BuiltinStyle which);

// The fifteen styles whose declared properties are restyled when a node's
// chrome part changes (every alert style but the two bases, and the menu
// inset), and the union of their declared sets.
std::span<const BuiltinStyle> chrome_part_styles();
const style::PropertySet& chrome_part_properties();

}  // namespace kernel::chrome
