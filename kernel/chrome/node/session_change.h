#pragma once
// Comparing, validating and classifying style sessions: what a new session
// from the host (or from the layout pass) changes, so that only what depends
// on the changed parts is restyled.

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "kernel/arena/style_session.h"

namespace kernel::chrome {

// Every part equal: floats compared as floats (0 equals -0, NaN equals
// nothing), optional parts both absent or both equal, lists element by
// element, fonts field by field, custom values by contents.
bool style_sessions_equal(const arena::StyleSession& a, const arena::StyleSession& b);

// Font sizes positive and finite, metrics and optional numbers finite,
// layout rectangle size, the optional pair and the insets not negative.
bool style_session_is_valid(const arena::StyleSession& session);

enum class SessionError : std::uint8_t { InvalidEnv, InvalidSegments };

// A copy of `current` with the given segment grid, when the grid is whole
// (rows and columns nonzero, rows x columns rectangles, none for 1 by 1)
// and the copy is valid.
std::expected<arena::StyleSession, SessionError> session_with_segments(const arena::StyleSession& current,
                                                                       std::uint8_t rows, std::uint8_t columns,
                                                                       std::vector<std::array<float, 4>> rects);

// What a new session changes against the current one.
struct SessionChange {
  bool equal = false;
  bool rectangle_only = false;  // only the layout rectangle differs
  bool fonts_changed = false;
  bool text_scale_changed = false;
  bool insets_changed = false;
};
SessionChange classify_session_change(const arena::StyleSession& current, const arena::StyleSession& next);

// The size pair the dependency test sees: the pinned pair stands in for the
// session's own when pinning applies and the two differ.
std::array<float, 2> effective_size_pair(const arena::StyleSession& session, bool pinned,
                                         const std::array<float, 2>& pinned_pair);
// The pin flag after installing: kept only when pinning applied (a session
// from layout never pins) and the installed pair differs from the pinned one.
bool pin_after_install(bool pin_flag, bool from_layout, const std::array<float, 2>& pinned_pair,
                       const arena::StyleSession& installed);

}  // namespace kernel::chrome
