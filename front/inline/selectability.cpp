#include "front/inline/selectability.h"

#include <algorithm>
#include <array>

namespace front::inline_text {
namespace {

constexpr std::array<std::string_view, 13> kInteractiveRoles{
    "button", "link",   "tab",    "menuitem", "menuitemcheckbox", "menuitemradio", "option",
    "checkbox", "radio", "switch", "treeitem", "slider",           "spinbutton"};
constexpr std::array<std::string_view, 6> kBlockingRoles{"toolbar", "tablist", "menubar", "menu", "listbox", "tree"};
constexpr std::array<std::string_view, 3> kBlockingTags{"header", "nav", "footer"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::ranges::find(list, v) != list.end();
}

bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

bool is_interactive_for_selection(const ControlFacts& f) {
  return f.handles_press || f.button_href || f.has_invocation || f.kind == "button" || f.kind == "control" ||
         f.native_button || f.canvas_action_target || among(kInteractiveRoles, f.role);
}

bool allows_text_selection(const std::vector<SelectionStep>& walk) {
  bool blocker = false, document_root = false;
  for (const SelectionStep& v : walk) {
    if (!v.node_view) continue;
    if (v.user_select == "none") return false;
    if (v.user_select == "text" || v.user_select == "all" || v.user_select == "contain") return true;
    if (v.interactive) return false;
    if (v.semantic_tag == "article" || v.role == "article" || v.role == "document") document_root = true;
    if (among(kBlockingTags, v.semantic_tag) || among(kBlockingRoles, v.role)) blocker = true;
  }
  return !(blocker && !document_root);
}

std::optional<std::size_t> select_all_ancestor(const std::vector<SelectionStep>& walk) {
  std::optional<std::size_t> result, remembered;
  bool stepped = false;
  for (std::size_t i = 0; i < walk.size(); ++i) {
    const SelectionStep& v = walk[i];
    if (v.node_view) {
      if (!stepped) remembered = i;
      if (v.user_select == "all") result = stepped ? remembered : std::optional<std::size_t>(i);
    }
    if (!v.parent_is_superview) stepped = true;
  }
  return result;
}

std::optional<FieldTextEdit> FieldTextEdit::between(std::u16string_view from, std::u16string_view to) {
  if (from == to) return std::nullopt;
  const auto n = static_cast<std::int64_t>(from.size()), m = static_cast<std::int64_t>(to.size());
  std::int64_t p = 0;
  while (p < n && p < m && from[static_cast<std::size_t>(p)] == to[static_cast<std::size_t>(p)]) ++p;
  std::int64_t s = 0;
  while (s < n - p && s < m - p && from[static_cast<std::size_t>(n - 1 - s)] == to[static_cast<std::size_t>(m - 1 - s)])
    ++s;
  FieldTextEdit edit;
  edit.selection_span = {p, n - p - s};
  if (p != 0 && p != n && is_low_surrogate(from[static_cast<std::size_t>(p)])) --p;
  if (s != 0 && s < n - p && is_high_surrogate(from[static_cast<std::size_t>(n - s - 1)])) --s;
  edit.range = {p, n - p - s};
  edit.text = std::u16string(to.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(m - s - p)));
  return edit;
}

platform::text::TextRange FieldTextEdit::map(std::int64_t location, std::int64_t length, bool by_selection_span) const {
  const platform::text::TextRange base = by_selection_span ? selection_span : range;
  const std::int64_t delta = static_cast<std::int64_t>(text.size()) - range.length;
  const std::int64_t old_end = base.end(), new_end = old_end + delta;
  auto move = [&](std::int64_t x) {
    if (x <= base.location) return x;
    if (x >= old_end) return x + delta;
    if (by_selection_span && x <= new_end) return x;
    return new_end;
  };
  std::int64_t start = move(location), end = move(location + length);
  return {start, std::max<std::int64_t>(0, end - start)};
}

}  // namespace front::inline_text
