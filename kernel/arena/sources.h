#pragma once
// Which record supplies a property to a node: its own record, one of its
// default records (menu insets, text style, control, bar text), an ancestor
// for inherited properties, or the document's root defaults.

#include <cstdint>
#include <functional>
#include <optional>

#include "kernel/arena/arena.h"

namespace kernel::arena {

using style::PropertyId;
using style::PropertySet;

// The four kinds of default records, as flag bytes: byte 0 menu, byte 1
// text style, byte 2 control, byte 3 bar.
inline constexpr std::uint32_t kDefaultMenu = 0x1;
inline constexpr std::uint32_t kDefaultTextStyle = 0x100;
inline constexpr std::uint32_t kDefaultControl = 0x10000;
inline constexpr std::uint32_t kDefaultBar = 0x1000000;
inline constexpr std::uint32_t kDefaultAll = 0x01010101;

struct DefaultSourceSets {
  PropertySet menu, text_style, control, bar;
};
const DefaultSourceSets& default_source_sets();

// The desktop platform: menu popovers get their insets there.
bool is_desktop_platform();

// In lookup order; absent entries are null.
struct DefaultRecords {
  const style::StyleRecord* records[4] = {nullptr, nullptr, nullptr, nullptr};
};
DefaultRecords default_records_for(const Arena& arena, std::uint32_t slot, std::uint32_t flags);

// The shared menu inset record: each padding 5 px.
const style::StyleRecord& menu_inset_record();

// The node's declared set with the yield rules applied.
PropertySet effective_declared_set(const Arena& arena, std::uint32_t slot);
bool bar_text_colour_yields(const Arena& arena, std::uint32_t slot);
bool control_font_size_yields(const Arena& arena, std::uint32_t slot);

// Never empty: the node's own record when nothing else supplies it.
const style::StyleRecord& style_source_for_property(const Arena& arena, std::uint32_t slot,
                                                    PropertyId property);

struct InheritanceSource {
  bool from_text_style = false;
  std::uint32_t slot = 0;
  friend bool operator==(const InheritanceSource&, const InheritanceSource&) = default;
};
InheritanceSource inheritance_source_node(const Arena& arena, std::uint32_t slot,
                                          PropertyId property);

enum class SourceKind : std::uint32_t { Root = 0, Own = 1, Default = 2, TextStyle = 3, Body = 4 };
struct PropertySource {
  const style::StyleRecord* record = nullptr;
  SourceKind kind = SourceKind::Root;
  std::uint32_t slot = 0;
};

// Visits each supplying record once with the wanted inherited properties it
// supplies, in walk order.
using SourceVisitor =
    std::function<void(const style::StyleRecord& record, const PropertySet& supplied,
                       SourceKind kind, std::uint32_t slot)>;
void for_each_property_source(const Arena& arena, std::uint32_t slot, PropertySet wanted,
                              const SourceVisitor& visit);
PropertySource line_height_source(const Arena& arena, std::uint32_t slot);

}  // namespace kernel::arena
