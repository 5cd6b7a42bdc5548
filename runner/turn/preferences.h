#pragma once
// The host preferences text: agent preferences and plain lines for the
// runner's host hooks, and on its first line the bindings of views to
// agent-visible names. The text belongs to the host runtime and is applied
// to every runtime that becomes current.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

inline constexpr std::string_view kBindingsPrefix = "view-bindings ";
inline constexpr std::string_view kAgentPrefix = "agent ";

struct ViewBinding {
  std::string view;
  std::string member;
  friend bool operator==(const ViewBinding&, const ViewBinding&) = default;
};

struct PreferenceLines {
  std::vector<std::string> plain;
  std::vector<std::string> agent;
};
PreferenceLines preference_lines(std::string_view text);
// The first line's bindings; none when the first line is not a bindings
// line.
std::optional<std::vector<ViewBinding>> first_line_bindings(std::string_view text);

// The runner's host-side hooks for preferences and bindings.
class PreferenceHooks {
 public:
  virtual ~PreferenceHooks() = default;
  virtual void apply_preferences(const PreferenceLines& lines) = 0;
  virtual void apply_bindings(const std::vector<ViewBinding>& bindings, bool listener_attached) = 0;
  virtual void clear_bindings() = 0;
};

// The host runtime's side: the text and the bindings listener.
struct HostPreferences {
  std::optional<std::string> text;
  std::shared_ptr<std::vector<std::string>> listener;  // what the listener was sent
};

// Applies the whole text, then the bindings, to the current runtime's hooks
// (none: nothing happens).
void apply_host_preferences(HostPreferences& host, PreferenceHooks* current);
void apply_view_bindings(HostPreferences& host, PreferenceHooks* current);
// The host call that sets the text: bytes that are not UTF-8 give the
// empty text; bindings that go away are withdrawn first ("{}" to the
// listener).
void set_host_preferences(HostPreferences& host, PreferenceHooks* current, std::string_view bytes);

}  // namespace runner
