#include "kernel/style/named_colors.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include <fmt/core.h>

#include "base/fault.h"
#include "kernel/style/color_text.h"
#include "kernel/style/parser.h"
#include "kernel/style/text_style.h"
#include "kernel/style/text_util.h"
#include "kernel/style/wide.h"

namespace kernel::style {

namespace {

struct NamedColorTable {
  std::mutex mutex;
  std::vector<std::shared_ptr<const NamedColorEntry>> entries;
};

NamedColorTable& table() {
  static NamedColorTable* t = new NamedColorTable();  // lives until the process ends
  return *t;
}

std::atomic<std::uint64_t> g_next_roles_generation{1};
std::atomic<std::uint64_t> g_appearance_counter{0};

std::uint64_t fresh_roles_generation() {
  return g_next_roles_generation.fetch_add(1, std::memory_order_relaxed);
}

thread_local const SessionColorRoles* t_bound_roles = nullptr;
// The sessions created on this thread, newest last.
thread_local std::vector<std::weak_ptr<SessionColorRoles>> t_installed_roles;

// Reports a role resolved with no bound session while several live on the
// thread, once per (file, line).
void report_ambiguous_roles(const std::source_location& site) {
  static auto* mutex = new std::mutex();  // lives until the process ends
  static auto* reported = new std::set<std::pair<std::string, std::uint32_t>>();
  {
    std::lock_guard lock(*mutex);
    if (!reported->emplace(site.file_name(), site.line()).second) return;
  }
  fmt::print(stderr,
             "loram: a role resolved at {}:{}:{} with no session bound while several live on "
             "this thread: the newest installed one's (KDR 1121 stage 5)\n",
             site.file_name(), site.line(), site.column());
  std::fflush(stderr);
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Splits at commas outside parentheses, trimming each piece.
std::vector<std::string_view> split_top_level(std::string_view s) {
  std::vector<std::string_view> out;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(')
      ++depth;
    else if (s[i] == ')')
      --depth;
    else if (s[i] == ',' && depth == 0) {
      out.push_back(trim_blanks(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  out.push_back(trim_blanks(s.substr(start)));
  return out;
}

}  // namespace

std::shared_ptr<const NamedColorEntry> named_color_entry(std::uint16_t index) {
  NamedColorTable& t = table();
  std::lock_guard lock(t.mutex);
  if (index >= t.entries.size()) return nullptr;
  return t.entries[index];
}

std::size_t named_color_count() {
  NamedColorTable& t = table();
  std::lock_guard lock(t.mutex);
  return t.entries.size();
}

bool is_platform_color_name(std::string_view text) {
  if (text.starts_with("named:")) {
    std::string_view rest = text.substr(6);
    if (rest.empty()) return false;
    for (char c : rest)
      if (!(is_ascii_alnum(c) || c == ' ' || c == '-' || c == '.' || c == '/' || c == '_'))
        return false;
    return true;
  }
  if (text.size() < 6 || !text.ends_with("Color") || !(text[0] >= 'a' && text[0] <= 'z'))
    return false;
  for (char c : text)
    if (!is_ascii_alnum(c)) return false;
  return true;
}

std::optional<Color> parse_platform_color(std::string_view text) {
  constexpr std::string_view kHead = "-loram-platform-color(";
  std::string_view t = trim_blanks(text);
  if (t.size() <= kHead.size() || !t.starts_with(kHead) || t.back() != ')') return std::nullopt;
  auto pieces = split_top_level(t.substr(kHead.size(), t.size() - kHead.size() - 1));
  std::string_view fallback_text = pieces.back();
  pieces.pop_back();
  Color fallback;
  if (auto pair = split_light_dark(fallback_text)) {
    auto light = parse_style_color(pair->first), dark = parse_style_color(pair->second);
    if (light && dark) fallback = Color::light_dark(*light, *dark);
  }
  if (fallback.is_none()) {
    auto plain = parse_style_color(fallback_text);
    if (!plain) return std::nullopt;
    fallback = Color::from_rgba(*plain);
  }
  NamedColorEntry entry;
  entry.fallback = fallback;
  for (std::string_view piece : pieces) {
    std::size_t blank = 0;
    while (blank < piece.size() && !is_blank(piece[blank]))
      ++blank;
    if (blank == piece.size()) return std::nullopt;
    std::string_view keyword = piece.substr(0, blank), value = trim_blanks(piece.substr(blank));
    std::optional<std::string>* slot = keyword == "ios"     ? &entry.ios_name
                                       : keyword == "macos" ? &entry.macos_name
                                       : keyword == "web"   ? &entry.web_text
                                                            : nullptr;
    if (!slot || slot->has_value()) return std::nullopt;
    if (keyword == "web") {
      if (value.empty() || value.find_first_of("{};") != std::string_view::npos)
        return std::nullopt;
    } else if (!is_platform_color_name(value)) {
      return std::nullopt;
    }
    *slot = std::string(value);
  }
  entry.text = std::string(kHead);
  for (const auto* part : {&entry.ios_name, &entry.macos_name, &entry.web_text}) {
    if (!part->has_value()) continue;
    entry.text += part == &entry.ios_name ? "ios " : part == &entry.macos_name ? "macos " : "web ";
    entry.text += **part;
    entry.text += ", ";
  }
  write_color_css(entry.text, fallback, false);
  entry.text += ')';
  NamedColorTable& tab = table();
  std::lock_guard lock(tab.mutex);
  for (std::size_t i = 0; i < tab.entries.size(); ++i) {
    if (tab.entries[i]->text == entry.text) {
      Color c;
      c.kind = ColorKind::Named;
      c.index = static_cast<std::uint16_t>(i);
      return c;
    }
  }
  if (tab.entries.size() >= kNamedColorLimit) return fallback;
  tab.entries.push_back(std::make_shared<const NamedColorEntry>(std::move(entry)));
  Color c;
  c.kind = ColorKind::Named;
  c.index = static_cast<std::uint16_t>(tab.entries.size() - 1);
  return c;
}

SessionColorRoles::SessionColorRoles() : generation_(fresh_roles_generation()) {}

void SessionColorRoles::mark_changed() {
  generation_ = fresh_roles_generation();
}

SessionColorRoles::~SessionColorRoles() {
  overrides.clear();
  if (wide_mark) release_wide_color_mark(wide_mark->mark, wide_mark->thread);
}

ScopedSessionRoles::ScopedSessionRoles(const SessionColorRoles* roles) : previous_(t_bound_roles) {
  t_bound_roles = roles;
}
ScopedSessionRoles::~ScopedSessionRoles() {
  t_bound_roles = previous_;
}

void install_session_roles(const std::shared_ptr<SessionColorRoles>& roles) {
  base::check(roles != nullptr, "install_session_roles: no roles");
  std::erase_if(t_installed_roles, [&](const std::weak_ptr<SessionColorRoles>& entry) {
    auto live = entry.lock();
    return !live || live == roles;
  });
  t_installed_roles.push_back(roles);
}

void remove_session_roles(const SessionColorRoles* roles) {
  std::erase_if(t_installed_roles, [&](const std::weak_ptr<SessionColorRoles>& entry) {
    auto live = entry.lock();
    return !live || live.get() == roles;
  });
}

std::shared_ptr<const SessionColorRoles> current_session_roles(std::source_location site) {
  // The bound roles belong to the host call that bound them; the pointer
  // shares no ownership.
  if (t_bound_roles) return {std::shared_ptr<void>(), t_bound_roles};
  std::shared_ptr<const SessionColorRoles> newest;
  std::size_t live = 0;
  for (auto it = t_installed_roles.rbegin(); it != t_installed_roles.rend(); ++it) {
    auto roles = it->lock();
    if (!roles) continue;
    ++live;
    if (!newest) newest = std::move(roles);
  }
  if (live > 1) report_ambiguous_roles(site);
  if (newest) return newest;
  static const auto* no_overrides = new std::shared_ptr<const SessionColorRoles>(
      std::make_shared<const SessionColorRoles>());  // lives until the process ends
  return *no_overrides;
}

std::uint64_t appearance_counter() {
  return g_appearance_counter.load(std::memory_order_acquire);
}

void advance_appearance_counter() {
  g_appearance_counter.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t role_cache_key(std::source_location site) {
  return appearance_counter() + (current_session_roles(site)->generation() << 20);
}

std::optional<Color> session_role_override(std::uint8_t role, std::source_location site) {
  std::shared_ptr<const SessionColorRoles> roles = current_session_roles(site);
  auto find = [&](std::uint8_t r) -> const Color* {
    for (const auto& [index, color] : roles->overrides)
      if (index == r) return &color;
    return nullptr;
  };
  const Color* c = find(role);
  if (!c || c->is_none()) return std::nullopt;
  if (c->kind == ColorKind::Role) {
    const Color* second = find(static_cast<std::uint8_t>(c->index));
    if (second && !second->is_none()) return *second;
  }
  return *c;
}

std::optional<std::uint8_t> parse_accent_color_keyword(std::string_view text) {
  // Both accent forms allow any Unicode white space, not only ASCII blanks.
  std::string_view t = base::trim_white_space(text);
  constexpr std::string_view kAccent = "var(--loram-accent,";
  if (t.size() > kAccent.size() && ieq(t.substr(0, kAccent.size()), kAccent) && t.back() == ')') {
    auto role = parse_role_name(t.substr(kAccent.size(), t.size() - kAccent.size() - 1));
    if (role && role_follows_accent(*role)) return role;
    return std::nullopt;
  }
  constexpr std::string_view kAccentText = "var(--loram-accent-text,accentcolortext)";
  std::size_t k = 0;
  bool matches = true;
  for (std::size_t i = 0; i < t.size();) {
    if (std::size_t space = base::white_space_at(t, i)) {
      i += space;
      continue;
    }
    // A byte outside ASCII never equals one of the form's characters.
    if (k >= kAccentText.size() || ascii_lower(t[i]) != kAccentText[k]) {
      matches = false;
      break;
    }
    ++k;
    ++i;
  }
  if (matches && k == kAccentText.size()) return parse_role_name("AccentColorText");
  return parse_role_name(t);
}

const StyleRecord& segmented_control_record() {
  static const StyleRecord* record = [] {
    auto* r = new StyleRecord();
    auto role = parse_accent_color_keyword("-loram-tertiary-fill");
    if (!role) base::internal_fault("schema role");
    OptionalColor fill = std::get<OptionalColor>(read_field(r->style, prop::background_color));
    fill.color = Color::role(*role);
    write_field(r->style, prop::background_color) = Field(fill);
    r->declared.set(prop::background_color);
    for (PropertyId p :
         {prop::padding_top, prop::padding_right, prop::padding_bottom, prop::padding_left})
      if (!parse_style_value(*r, p, StyleInput::number(3)))
        base::internal_fault("schema segmented value");
    for (PropertyId p : {prop::border_radius_top_left, prop::border_radius_top_right,
                         prop::border_radius_bottom_right, prop::border_radius_bottom_left})
      if (!parse_style_value(*r, p, StyleInput::number(8)))
        base::internal_fault("schema segmented value");
    return r;
  }();
  return *record;
}

const StyleRecord& menu_inset_record() {
  static const StyleRecord* record = [] {
    auto* r = new StyleRecord();
    for (PropertyId p :
         {prop::padding_top, prop::padding_right, prop::padding_bottom, prop::padding_left})
      if (!parse_style_value(*r, p, StyleInput::number(5))) base::internal_fault("menu inset");
    return r;
  }();
  return *record;
}

std::vector<const StyleRecord*> control_default_layers(std::size_t popover_nodes,
                                                       bool is_menu_popover) {
  if (design_variant() != DesignVariant::Mac || popover_nodes == 0 || !is_menu_popover) return {};
  return {&menu_inset_record()};
}

bool bar_text_inherits(bool has_bar_text_record, const std::vector<BarChainLink>& chain) {
  if (!has_bar_text_record || chain.empty()) return false;
  const StyleRecord& own = *chain.front().record;
  if (!own.declared.has(prop::text_color) || own.second.has(prop::text_color)) return false;
  bool scheme = own.declared.has(prop::color_scheme) || own.second.has(prop::color_scheme) ||
                own.declared.has(prop::mode) || own.second.has(prop::mode);
  if (!scheme) return false;
  for (const BarChainLink& link : chain) {
    if (link.record->second.has(prop::text_color)) return false;
    if (link.is_bar && link.bar_text_colour) return true;
  }
  return false;
}

}  // namespace kernel::style
