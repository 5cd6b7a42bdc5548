#include "kernel/style/named_colors.h"

#include <mutex>

#include "base/fault.h"
#include "kernel/style/color_text.h"
#include "kernel/style/parser.h"
#include "kernel/style/text_util.h"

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

thread_local const SessionColorRoles* t_bound_roles = nullptr;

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

ScopedSessionRoles::ScopedSessionRoles(const SessionColorRoles* roles) : previous_(t_bound_roles) {
  t_bound_roles = roles;
}
ScopedSessionRoles::~ScopedSessionRoles() {
  t_bound_roles = previous_;
}

std::optional<Color> session_role_override(std::uint8_t role) {
  const SessionColorRoles* roles = t_bound_roles;
  if (!roles) return std::nullopt;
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
  std::string_view t = trim_blanks(text);
  constexpr std::string_view kAccent = "var(--loram-accent,";
  if (t.size() > kAccent.size() && ieq(t.substr(0, kAccent.size()), kAccent) && t.back() == ')') {
    auto role = parse_role_name(t.substr(kAccent.size(), t.size() - kAccent.size() - 1));
    if (role && role_follows_accent(*role)) return role;
    return std::nullopt;
  }
  constexpr std::string_view kAccentText = "var(--loram-accent-text,accentcolortext)";
  std::size_t k = 0;
  bool matches = true;
  for (char c : t) {
    if (is_blank(c) || c == '\v') continue;
    if (k >= kAccentText.size() || ascii_lower(c) != kAccentText[k]) {
      matches = false;
      break;
    }
    ++k;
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

}  // namespace kernel::style
