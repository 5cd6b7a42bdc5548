#pragma once
// Native controls and bar items take their text style from the platform's
// control and bar fonts, not from the document: installing a style session
// turns its control font rows into the arena's 18 control text records and
// its bar text record.

#include <memory>
#include <optional>

#include "kernel/arena/arena.h"

namespace kernel::chrome {

// The properties every control font style declares.
const style::PropertySet& control_text_properties();
// A fresh record with the row's family, size, weight and style and the
// FieldText colour, declaring the control text properties.
style::StyleRecord control_font_style(const arena::ControlFontRow& row);

// Makes `session` the arena's session and rebuilds both records: the control
// records exist just when its base group does, the bar record just when its
// bar font does. Session caches are emptied.
void install_session_styles(arena::Arena& arena, arena::StyleSession session);
// Empties the arena's table of resolved values.
void clear_value_cache(arena::Arena& arena);
// The control font row that applies to a node, if any.
std::optional<arena::ControlFontRow> control_font_row(const arena::Arena& arena, std::uint32_t slot);

}  // namespace kernel::chrome
