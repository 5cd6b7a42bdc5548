#pragma once
// Input records: the text the front end writes for each user input, turned
// into one typed event or refused with a short message. Decoding changes no
// runtime state.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plan/event_kind.h"
#include "plan/value.h"
#include "runner/text_checks/input_records.h"

namespace runner {

inline constexpr double kFloatLimit = 3.4028234663852886e38;

// Whether any modifier is held.
inline bool any_modifier(const Modifiers& m) { return m.shift || m.control || m.alt || m.meta; }

// The shared readers of modifier texts, pointer records and field-selection
// records, under the names the decoders use.
inline std::optional<Modifiers> read_modifiers(std::string_view text) { return parse_modifiers(text); }

struct InputDetails {
  std::string input_type;
  std::optional<std::string> data;
  bool cancelable = false;
  bool composing = false;
  bool operator==(const InputDetails&) const = default;
};

struct SelectionRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SelectionRect&) const = default;
};

struct FrameNavigationRecord {
  std::string url, destination, navigation_type, title;
  std::vector<std::string> icons;
  std::string controller, error, message;
  double navigation_id = 0;
  bool can_go_back = false, can_go_forward = false, loading = false, partitioned = false, recovering = false;
  bool operator==(const FrameNavigationRecord&) const = default;
};

enum class HostEventKind : std::uint8_t {
  Press, PressAt, KeyDown, KeyUp, KeyCapture, Load, ContextMenu, ContextMenuAt, PointerDown, PointerUp,
  PointerMove, PointerCancel, ScrollCoordinates, Media, Pan, PanRelease, Pinch, PinchRelease, HeightRelease,
  TransformGeometry, TransformRelease, KeyboardGeometryChange, Clipboard, TextSelection, MarkdownSelection, Wheel,
  FocusIn, FocusOut, Toggle, FieldInput, FieldChange, FieldSelect, FieldSelectionChange, BeforeInput,
  CompositionStart, CompositionEnd, AtomPress, Drag, DragOther, DragStart, DragEnd, DragOver, HistorySwipe,
  ScrollDragEnd, FrameNavigation, FrameDetail, BeforeUnload, ScrollEnd, ScrollDragStart, SwipeLeft, SwipeDiscrete,
  ActMarked, ActMark,
  // Made elsewhere in the runtime, not decoded from records: a message with
  // bytes (texts: the text, the bytes; numbers: two), a resize (numbers: x,
  // y, width, height) and an intersection (flags: intersecting; numbers:
  // the ratio).
  ByteMessage, ResizeRect, IntersectionEntry,
};

// One decoded input. Which members a kind fills:
// - numbers, in record order: PressAt (x, y, detail), Load (width, height when
//   a natural size is given), ScrollCoordinates (six, then the scale), Pan,
//   PanRelease, Pinch, PinchRelease, HeightRelease, TransformGeometry,
//   TransformRelease, KeyboardGeometryChange, TextSelection (start, end),
//   Wheel (four, then the delta mode), AtomPress (start, end), the drag kinds
//   (the four coordinates of the drag point), HistorySwipe (amount, x, y),
//   ScrollDragEnd (vx, vy, then x, y when a target is given);
// - texts, in record order: PressAt (pointer type), the key kinds (key, code),
//   Media (payload), Clipboard (text), TextSelection (text),
//   MarkdownSelection (line 1, last text, line 3, line 4), FocusIn/Out
//   (target, then related when present), CompositionStart/End (text),
//   AtomPress (first text, atom text, second text), HistorySwipe (phase),
//   the drag kinds with types (the types);
// - flags: the key kinds (repeats, composing), MarkdownSelection (flag),
//   FocusIn/Out (within), Toggle (first open, second open), DragEnd/DragOver
//   (copy effect), HistorySwipe (forward);
// - the other members by their names.
struct HostEvent {
  HostEventKind kind = HostEventKind::Press;
  Modifiers modifiers;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  std::vector<bool> flags;
  std::optional<PointerRecord> pointer;
  std::optional<FieldSelection> selection;
  std::optional<InputDetails> input;
  bool details_form = false;  // FieldInput: the form of codes 40 and 48 without details
  std::vector<SelectionRect> rects;
  std::optional<plan::EventKind> event;  // Media, Clipboard, FrameNavigation, FrameDetail
  std::optional<FrameNavigationRecord> navigation;
  plan::Value detail;
  std::shared_ptr<const HostEvent> marked;  // ActMarked
};

using DecodeResult = std::expected<HostEvent, std::string>;

// The general decoder: every code but those the event entry decodes itself.
DecodeResult decode_input_record(std::uint32_t code, std::string_view record);

std::optional<HostEvent> decode_press_record(std::string_view record);
std::optional<HostEvent> decode_height_release(std::string_view record);
std::optional<HostEvent> decode_transform_geometry(std::string_view record);
std::optional<HostEvent> decode_transform_release(std::string_view record);

// The event's name when a pinch or transform value is out of range.
std::optional<std::string> event_value_fault(const HostEvent& event);

HostEvent wrap_event(HostEvent event, bool marked);

}  // namespace runner
