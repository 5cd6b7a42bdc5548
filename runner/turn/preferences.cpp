#include "runner/turn/preferences.h"

#include "base/utf.h"
#include "base/white_space.h"

namespace runner {
namespace {

bool is_bindings_line(std::string_view line) { return line.size() > 13 && line.starts_with(kBindingsPrefix); }

std::string_view first_line(std::string_view text) {
  std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return text;
  std::string_view line = text.substr(0, lf);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

PreferenceLines preference_lines(std::string_view text) {
  PreferenceLines out;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (line.empty() || is_bindings_line(line)) continue;
    if (line.size() >= kAgentPrefix.size() && line.starts_with(kAgentPrefix))
      out.agent.emplace_back(line.substr(kAgentPrefix.size()));
    else
      out.plain.emplace_back(line);
  }
  return out;
}

std::optional<std::vector<ViewBinding>> first_line_bindings(std::string_view text) {
  std::string_view line = first_line(text);
  if (!is_bindings_line(line)) return std::nullopt;
  std::vector<ViewBinding> out;
  for (std::string_view token : base::split_white_space_words(line.substr(kBindingsPrefix.size()))) {
    std::size_t dot = token.find('.');
    if (dot == std::string_view::npos) continue;
    out.push_back({std::string(token.substr(0, dot)), std::string(token.substr(dot + 1))});
  }
  return out;
}

void apply_view_bindings(HostPreferences& host, PreferenceHooks* current) {
  if (!host.text || !current) return;
  auto bindings = first_line_bindings(*host.text);
  current->apply_bindings(bindings.value_or(std::vector<ViewBinding>{}), host.listener != nullptr);
}

void apply_host_preferences(HostPreferences& host, PreferenceHooks* current) {
  if (!host.text) return;
  if (current) current->apply_preferences(preference_lines(*host.text));
  apply_view_bindings(host, current);
}

void set_host_preferences(HostPreferences& host, PreferenceHooks* current, std::string_view bytes) {
  std::string text = base::is_valid_utf8(bytes) ? std::string(bytes) : std::string();
  bool had = host.text && host.text->starts_with(kBindingsPrefix);
  if (had && !std::string_view(text).starts_with(kBindingsPrefix)) {
    if (current) current->clear_bindings();
    if (host.listener) host.listener->push_back("{}");
  }
  host.text = std::move(text);
  apply_host_preferences(host, current);
}

}  // namespace runner
