#pragma once
// Which style values depend on the style session, and how a value resolves
// under one session or another. The session supplies the facts relative
// lengths read beyond the node itself: the viewport (its size pair), the
// safe-area insets (its four metrics), the title bar area (its second
// group), the segment grid and the text scale.

#include <cstdint>

#include "kernel/arena/arena.h"
#include "kernel/style/relative.h"
#include "kernel/style/resolve.h"
#include "kernel/style/translate.h"

namespace kernel::computed {

// The environment lengths resolve against under `session`: the arena's
// base environment with the session's facts in place.
style::ResolveEnv session_env(const arena::Arena& arena, const arena::StyleSession& session);
// The session's text scale (1 when it reports none).
float text_scale_of(const arena::StyleSession& session);
// The layout context translations and calculations resolve in: the
// environment's viewport and container with the root font size given.
style::LayoutContext layout_context(const style::ResolveEnv& env, float root_size);

// The root font size: the arena's override when set, else that of the root
// defaults.
float root_font_size(const arena::Arena& arena);
// The font size a node's em lengths use: the size of its control or bar text
// style when that declares one, else the size it inherits.
float em_base_of(const arena::Arena& arena, std::uint32_t slot);

// One declared relative value resolved to px: under `session`, with the
// root and em sizes given. Text-style and metric sizes follow the session's
// text scale.
float resolve_session_length(const style::DeclaredValue& value, style::PropertyId property,
                             const style::ResolveEnv& env, const arena::StyleSession& session, float root_size,
                             float em_base);

// A value that reads the session through a variable or an environment
// reference (directly, or inside a calculation or a deferred text).
bool value_uses_session(const style::DeclaredValue& value);
bool value_uses_session(const style::Field& value);
// Whether a declaration or a declared value of the style (properties up to
// 326) reads the session through such a reference.
bool style_uses_session(const style::StyleRecord& style);
// A length that the session decides: a viewport or container unit, a
// safe-area or segment length, or a calculation with references.
bool length_uses_session(const style::StyleLength& length);
// Whether any declaration or declared value of the style depends on the
// session: viewport lengths, text-style and metric sizes, safe-area and
// segment lengths, environment and variable references.
bool style_depends_on_session(const style::StyleRecord& style);
// Two sessions prepared for comparing many declarations: their
// environments built once.
struct SessionPair {
  SessionPair(const arena::Arena& arena, const arena::StyleSession& before, const arena::StyleSession& after);
  const arena::StyleSession& before;
  const arena::StyleSession& after;
  style::ResolveEnv before_env, after_env;
  float root_size;
};
bool value_differs_between_sessions(const arena::Arena& arena, std::uint32_t slot,
                                    const style::Declaration& declaration, const SessionPair& sessions);
// Whether the declaration resolves differently under the two sessions.
// Simple relative lengths are compared only when their unit reads the
// session (viewport, text style, metric); calculations and translations
// always.
bool value_differs_between_sessions(const arena::Arena& arena, std::uint32_t slot,
                                    const style::Declaration& declaration, const arena::StyleSession& before,
                                    const arena::StyleSession& after);

}  // namespace kernel::computed
