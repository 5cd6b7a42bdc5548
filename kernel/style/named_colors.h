#pragma once
// Platform colours ("-loram-platform-color(...)") registered in one
// process-wide table, the session's overrides of the system colour roles,
// and the accent colour keywords.

#include <cstdint>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/style/color.h"
#include "kernel/style/computed.h"

namespace kernel::style {

struct NamedColorEntry {
  std::string text;  // the canonical "-loram-platform-color(" form
  std::optional<std::string> ios_name, macos_name, web_text;
  Color fallback;
};
inline constexpr std::size_t kNamedColorLimit = 1024;

std::shared_ptr<const NamedColorEntry> named_color_entry(std::uint16_t index);
std::size_t named_color_count();
bool is_platform_color_name(std::string_view text);
// A Named colour (or, with a full table, the fallback colour), or nothing.
std::optional<Color> parse_platform_color(std::string_view text);

// Where a wide-colour mark of a session's overrides is registered.
struct SessionWideMark {
  std::uint64_t mark = 0;
  std::optional<std::thread::id> thread;
};

// One session's overrides of the system colour roles. The runtime that owns
// the session fills them; the last owner's release also releases the wide
// mark, so the wide colours among the overrides stay live while it lives.
struct SessionColorRoles {
  SessionColorRoles();
  SessionColorRoles(const SessionColorRoles&) = delete;
  SessionColorRoles& operator=(const SessionColorRoles&) = delete;
  ~SessionColorRoles();

  std::vector<std::pair<std::uint8_t, Color>> overrides;  // role index 0..43, colour
  std::optional<SessionWideMark> wide_mark;

  // Tells this session's roles apart from every other roles state of the
  // process: each session starts with a generation of its own, and
  // `mark_changed` gives it a fresh one. Whoever changes `overrides` of a
  // session that may be in use calls `mark_changed`, so colours cached under
  // the old key are not used again.
  std::uint64_t generation() const { return generation_; }
  void mark_changed();

 private:
  std::uint64_t generation_;
};
// Binds a session's roles to this thread for the scope's life.
class ScopedSessionRoles {
 public:
  explicit ScopedSessionRoles(const SessionColorRoles* roles);
  ~ScopedSessionRoles();
  ScopedSessionRoles(const ScopedSessionRoles&) = delete;
  ScopedSessionRoles& operator=(const ScopedSessionRoles&) = delete;

 private:
  const SessionColorRoles* previous_;
};
// Records a session created on this thread (newest last). Entries whose
// session is gone and an earlier entry for the same roles are dropped first.
void install_session_roles(const std::shared_ptr<SessionColorRoles>& roles);
// Forgets a session's entry on this thread (its runtime is going away).
void remove_session_roles(const SessionColorRoles* roles);
// The roles of the session this thread works for: the bound one, else the
// newest live installed one (several live ones are reported once per call
// site on standard error), else roles with no overrides.
std::shared_ptr<const SessionColorRoles> current_session_roles(
    std::source_location site = std::source_location::current());
std::optional<Color> session_role_override(
    std::uint8_t role, std::source_location site = std::source_location::current());

// The process-wide appearance counter: the host advances it each time it
// replaces the shared system colour data it resolved.
std::uint64_t appearance_counter();
void advance_appearance_counter();
// A key under which colours resolved on this thread may be cached: the
// appearance counter plus the current session's generation shifted left by
// 20 bits. It changes when the host's colour data is replaced, when another
// session becomes current (installed, bound, unbound, removed) and when the
// current session marks a change.
std::uint64_t role_cache_key(std::source_location site = std::source_location::current());

// A colour text naming a system role, the accent forms included.
std::optional<std::uint8_t> parse_accent_color_keyword(std::string_view text);

// The shared default record of segmented controls.
const StyleRecord& segmented_control_record();
// The shared default record of menu popovers: 5px paddings.
const StyleRecord& menu_inset_record();

// A node of a walk from a node up to the root, as the bar text rule reads it.
struct BarChainLink {
  const StyleRecord* record = nullptr;
  bool is_bar = false;
  bool bar_text_colour = false;  // the bar's items take its text colour
};
// The control default layers of a node: the menu-inset record for a menu
// popover under the macOS design while some node carries a popover.
std::vector<const StyleRecord*> control_default_layers(std::size_t popover_nodes,
                                                       bool is_menu_popover);
// Whether a node's own text_color gives way to its bar's text colour. The
// chain runs from the node up to the root.
bool bar_text_inherits(bool has_bar_text_record, const std::vector<BarChainLink>& chain);

}  // namespace kernel::style
