#pragma once
// Two services of displayed text over its inline runs: which interactive
// inline the pointer is over (with enter and leave notices that survive
// re-entrant changes), and the text a copied selection becomes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace front::inline_text {

// Tracks the hovered inline. The callbacks it is given may change the hover
// again; a change made during a leave notice cancels the pending enter.
class InlineHover {
 public:
  struct Hooks {
    std::function<bool(std::uint32_t)> is_interactive;  // view, enabled, not inert
    std::function<bool(std::uint32_t)> exists;          // its record can still be found
    std::function<void(std::uint32_t, bool entered)> on_hover;
  };
  explicit InlineHover(Hooks hooks) : hooks_(std::move(hooks)) {}

  void hover(std::optional<std::uint32_t> id);
  std::optional<std::uint32_t> hovered() const { return hovered_; }
  std::uint64_t transition() const { return transition_; }

 private:
  Hooks hooks_;
  std::optional<std::uint32_t> hovered_;
  std::uint64_t transition_ = 0;
};

// What copying reads of the displayed text's runs and of the node's inline
// runs.
struct CopyRun {
  std::u16string text;
  bool box = false;
  bool atom_icon = false;
};
struct CopyInline {
  bool box = false;
  bool box_shown = false;
  std::optional<std::u16string> accessibility_label;
};

// The text to copy for the selection `copied` starting at `location` of the
// displayed text: inline boxes become their inline's accessibility label,
// atom icons (with the character before them) and characters that layout
// inserted (`inserted`, UTF-16 offsets) are dropped.
std::u16string copied_text(std::u16string_view copied, std::int64_t location, const std::vector<CopyRun>& runs,
                           const std::vector<std::int64_t>& inserted, const std::vector<CopyInline>& inlines);

}  // namespace front::inline_text
