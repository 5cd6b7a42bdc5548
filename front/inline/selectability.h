#pragma once
// Whether the text of a view may be selected by the pointer, which ancestor
// a gesture selects as one whole, and the smallest edit that turns a
// field's old text into its new one (carrying the selection across).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/lines.h"

namespace front::inline_text {

// What makes a node act as a control, so that pressing it starts no
// selection.
struct ControlFacts {
  bool handles_press = false;
  bool button_href = false;    // a button with a link
  bool has_invocation = false;  // a command, popover or dialog target
  std::string kind;
  bool native_button = false;
  bool canvas_action_target = false;
  std::string role;  // "accessibilityRole"
};
bool is_interactive_for_selection(const ControlFacts& facts);

// One view on the walk from a view up to the top.
struct SelectionStep {
  bool node_view = true;  // other views are passed over
  std::string user_select;
  bool interactive = false;
  std::string semantic_tag;
  std::string role;
  // The step from this view to the next one goes to its superview (not to a
  // logical parent elsewhere).
  bool parent_is_superview = true;
};

bool allows_text_selection(const std::vector<SelectionStep>& walk);
// The index in `walk` of the view selected as one whole, or none.
std::optional<std::size_t> select_all_ancestor(const std::vector<SelectionStep>& walk);

struct FieldTextEdit {
  platform::text::TextRange range;  // never splits a surrogate pair
  std::u16string text;
  platform::text::TextRange selection_span;

  // None when the texts are equal.
  static std::optional<FieldTextEdit> between(std::u16string_view from, std::u16string_view to);
  platform::text::TextRange map(std::int64_t location, std::int64_t length, bool by_selection_span) const;
};

}  // namespace front::inline_text
