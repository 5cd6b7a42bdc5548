#pragma once
// The style parser reads some values through grammars that belong to the
// engines above it: transitions, animations, scale and rotation (motion),
// clip paths and filters (SVG), exclusion shapes (text flow) and grid
// templates (the chrome). Whatever creates documents calls this once before
// reading style text; until then those values are refused.

namespace kernel {

// Installs every reader; safe to call from any thread, any number of times.
void install_style_readers();

}  // namespace kernel
