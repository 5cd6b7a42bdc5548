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

// Rebuilds both: the control records exist just when the base group does,
// the bar record just when the bar font does. Session caches are emptied.
void install_session_styles(arena::Arena& arena, std::shared_ptr<const arena::ControlFonts> fonts);
// The control font row that applies to a node, if any.
std::optional<arena::ControlFontRow> control_font_row(const arena::Arena& arena, std::uint32_t slot);

}  // namespace kernel::chrome
