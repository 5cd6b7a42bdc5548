#pragma once
// Comparing, validating and classifying style sessions: what a new session
// from the host (or from the layout pass) changes, so that only what depends
// on the changed parts is restyled.

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/style_session.h"
#include "kernel/chrome/node/propagation.h"

namespace kernel::chrome {

// Every part equal: floats compared as floats (0 equals -0, NaN equals
// nothing), optional parts both absent or both equal, lists element by
// element, fonts field by field, custom values by contents.
bool style_sessions_equal(const arena::StyleSession& a, const arena::StyleSession& b);

// Font sizes positive and finite, metrics and optional numbers finite,
// layout rectangle size, the optional pair and the insets not negative.
bool style_session_is_valid(const arena::StyleSession& session);

// Busy: the call came from a host callback while the kernel was in a call.
enum class SessionError : std::uint8_t { InvalidEnv, InvalidSegments, Busy };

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

// The outcome of installing a session: status 255 (applied) and whether
// anything was restyled, so that a layout is due.
struct SessionApplied {
  std::uint8_t status = 255;
  bool changed = false;
  friend bool operator==(const SessionApplied&, const SessionApplied&) = default;
};

// Installs `next` as the arena's session and restyles just what the change
// affects: nodes whose relative values resolve differently, nodes whose
// style depends on the session (or, when only the layout rectangle moved,
// those that read it through references), and controls whose text style
// changed. A session equal to the current one changes nothing. `from_layout`:
// the layout pass moved the layout rectangle; such a session never keeps
// the size pair pinned. Refused only while the kernel is busy.
std::expected<SessionApplied, SessionError> apply_style_session(arena::Arena& arena, RestyleHost& host,
                                                                arena::StyleSession next, bool from_layout);
// The host's session call: refused with InvalidEnv, changing nothing, when
// the session is not valid.
std::expected<SessionApplied, SessionError> set_style_session(arena::Arena& arena, RestyleHost& host,
                                                              arena::StyleSession next);
// The host's segment call: the current session with a new segment grid,
// refused with InvalidSegments, changing nothing, when the grid is not whole
// or the session would not be valid.
std::expected<SessionApplied, SessionError> set_session_segments(arena::Arena& arena, RestyleHost& host,
                                                                 std::uint8_t rows, std::uint8_t columns,
                                                                 std::vector<std::array<float, 4>> rects);

}  // namespace kernel::chrome
