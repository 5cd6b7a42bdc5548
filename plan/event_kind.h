#pragma once
// The kinds of input and lifecycle events that plan handlers answer. The
// numbers are stored in plan images and the names travel between the host, the
// runtime and the front end, so neither may ever change.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace plan {

enum class EventKind : std::uint8_t {};

inline constexpr std::array<std::string_view, 97> kEventNames = {
    "press",
    "change",
    "hover",
    "focus",
    "blur",
    "key",
    "submit",
    "load",
    "message",
    "contextmenu",
    "dblclick",
    "swiperight",
    "scroll",
    "navigate",
    "heightrelease",
    "transformgeometry",
    "transformrelease",
    "reorderdrop",
    "reachstart",
    "reachend",
    "loadedmetadata",
    "durationchange",
    "timeupdate",
    "play",
    "playing",
    "pause",
    "ended",
    "waiting",
    "seeking",
    "seeked",
    "ratechange",
    "volumechange",
    "error",
    "canplay",
    "pan",
    "select",
    "refresh",
    "input",
    "cancel",
    "panrelease",
    "pointerdown",
    "pointerup",
    "pointermove",
    "copy",
    "cut",
    "paste",
    "selectionchange",
    "beforeunload",
    "wheel",
    "drop",
    "resize",
    "seekbackward",
    "seekforward",
    "seekto",
    "previoustrack",
    "nexttrack",
    "stop",
    "fullscreenchange",
    "keyup",
    "keycapture",
    "intersect",
    "focusin",
    "focusout",
    "close",
    "toggle",
    "scrollend",
    "beforeinput",
    "midimessage",
    "dragenter",
    "dragleave",
    "currententrychange",
    "navigatesuccess",
    "navigateerror",
    "atompress",
    "newwindow",
    "download",
    "capture",
    "userpromptopened",
    "enterpictureinpicture",
    "leavepictureinpicture",
    "pictureinpictureerror",
    "historyswipe",
    "swipeleft",
    "scrolldragstart",
    "scrolldragend",
    "reordertargetchange",
    "pointercancel",
    "swipe",
    "pinch",
    "pinchrelease",
    "dragstart",
    "dragend",
    "dragover",
    "keyboardgeometrychange",
    "compositionstart",
    "compositionend",
    "visiblerangechange",
};

// Number of kinds; bytes from here on are not kinds.
inline constexpr std::uint8_t kEventKindCount = kEventNames.size();

// The kind's name. `kind` must be a kind (below 97).
std::string_view event_name(EventKind kind);

// The kind with exactly this name (whole bytes, case-sensitive), or none.
constexpr std::optional<EventKind> event_kind_named(std::string_view name) {
  for (std::size_t i = 0; i < kEventNames.size(); ++i) {
    if (kEventNames[i] == name) return EventKind(static_cast<std::uint8_t>(i));
  }
  return std::nullopt;
}

// A kind known by name at compile time: `event_kind("press")`.
consteval EventKind event_kind(std::string_view name) {
  return event_kind_named(name).value();
}

}  // namespace plan
