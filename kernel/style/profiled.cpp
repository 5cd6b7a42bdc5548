#include "kernel/style/profiled.h"

#include <algorithm>
#include <mutex>

#include "kernel/style/numtext.h"
#include "kernel/style/text_util.h"
#include "num/js_number.h"

namespace kernel::style {

namespace {

struct BuiltInProfile {
  std::string_view name;
  std::string_view colour_space;
  std::size_t components;
};
constexpr BuiltInProfile kProfiles[] = {
    {"--dci-p3", "kCGColorSpaceDCIP3", 3},
    {"--rec709", "kCGColorSpaceITUR_709", 3},
    {"--rec2020-srgb-transfer", "kCGColorSpaceITUR_2020_sRGBGamma", 3},
    {"--rec2020-linear", "kCGColorSpaceLinearITUR_2020", 3},
    {"--display-p3-pq", "kCGColorSpaceDisplayP3_PQ", 3},
    {"--display-p3-hlg", "kCGColorSpaceDisplayP3_HLG", 3},
    {"--rec709-pq", "kCGColorSpaceITUR_709_PQ", 3},
    {"--rec709-hlg", "kCGColorSpaceITUR_709_HLG", 3},
    {"--aces-cg", "kCGColorSpaceACESCGLinear", 3},
    {"--romm-rgb", "kCGColorSpaceROMMRGB", 3},
    {"--gray-gamma-2.2", "kCGColorSpaceGenericGrayGamma2_2", 1},
    {"--gray-linear", "kCGColorSpaceLinearGray", 1},
};

thread_local const std::vector<SessionProfile>* t_profiles = nullptr;

struct ProfiledTable {
  std::mutex mutex;
  std::vector<std::shared_ptr<const ProfiledColorEntry>> entries;
};
ProfiledTable& table() {
  static ProfiledTable* t = new ProfiledTable();  // lives until the process ends
  return *t;
}

// A number, a percentage (divided by 100) or none (0).
std::optional<double> component(std::string_view w) {
  if (w == "none") return 0.0;
  if (!w.empty() && w.back() == '%') {
    auto v = decimal_value(w.substr(0, w.size() - 1));
    if (!v) return std::nullopt;
    return *v / 100;
  }
  return decimal_value(w);
}

}  // namespace

ScopedSessionProfiles::ScopedSessionProfiles(const std::vector<SessionProfile>* profiles)
    : previous_(t_profiles) {
  t_profiles = profiles;
}
ScopedSessionProfiles::~ScopedSessionProfiles() {
  t_profiles = previous_;
}

std::optional<Color> parse_profiled_color(std::string_view text) {
  std::string_view t = trim_blanks(text);
  if (t.size() <= 6 || !ieq(t.substr(0, 6), "color(") || t.back() != ')') return std::nullopt;
  std::string_view inside = t.substr(6, t.size() - 7);
  while (!inside.empty() && is_blank(inside.front()))
    inside.remove_prefix(1);
  if (inside.size() < 2 || !inside.starts_with("--") || inside.find(',') != std::string_view::npos)
    return std::nullopt;
  std::size_t name_end = 0;
  while (name_end < inside.size() && !is_blank(inside[name_end]))
    ++name_end;
  std::string name(inside.substr(0, name_end));
  const BuiltInProfile* builtin = nullptr;
  for (const auto& p : kProfiles)
    if (ieq(name, p.name)) builtin = &p;
  if (builtin) name = std::string(builtin->name);
  std::string rest(inside.substr(name_end));
  for (auto& c : rest)
    c = ascii_lower(c);
  std::string_view comps = rest, alpha_text;
  bool has_slash = false;
  if (std::size_t slash = rest.find('/'); slash != std::string::npos) {
    comps = std::string_view(rest).substr(0, slash);
    alpha_text = trim_blanks(std::string_view(rest).substr(slash + 1));
    has_slash = true;
  }
  std::vector<double> values;
  for (std::string_view piece : split_words(comps)) {
    auto v = component(piece);
    if (!v) return std::nullopt;
    values.push_back(*v);
  }
  if (values.empty() || values.size() > 4) return std::nullopt;
  double alpha = 1;
  if (has_slash) {
    auto a = component(alpha_text);
    if (alpha_text.empty() || !a) return std::nullopt;
    alpha = std::clamp(*a, 0.0, 1.0);
  }
  ProfiledColorEntry entry;
  if (builtin) {
    if (values.size() != builtin->components) return std::nullopt;
    entry.colour_space = std::string(builtin->colour_space);
  } else {
    const SessionProfile* found = nullptr;
    if (t_profiles)
      for (const auto& p : *t_profiles)
        if (p.name == name) found = &p;
    if (!found) return std::nullopt;
    entry.session_first = found->first;
    entry.session_second = found->second;
  }
  entry.text = "color(" + name;
  for (double v : values) {
    entry.text += ' ';
    num::push_js_number(entry.text, v);
    entry.components.push_back(static_cast<float>(v));
  }
  if (alpha < 1) {
    entry.text += " / ";
    num::push_js_number(entry.text, alpha);
  }
  entry.text += ')';
  entry.alpha = static_cast<float>(alpha);
  ProfiledTable& tab = table();
  std::lock_guard lock(tab.mutex);
  auto profiled = [](std::size_t index) {
    Color c;
    c.kind = ColorKind::Profiled;
    c.index = static_cast<std::uint16_t>(index);
    return c;
  };
  for (std::size_t k = 0; k < tab.entries.size(); ++k) {
    const auto& e = *tab.entries[k];
    if (e.text == entry.text && e.colour_space == entry.colour_space &&
        e.session_first == entry.session_first && e.session_second == entry.session_second)
      return profiled(k);
  }
  if (tab.entries.size() >= kProfiledColorLimit) return std::nullopt;
  tab.entries.push_back(std::make_shared<const ProfiledColorEntry>(std::move(entry)));
  return profiled(tab.entries.size() - 1);
}

std::shared_ptr<const ProfiledColorEntry> profiled_color_entry(std::uint16_t index) {
  ProfiledTable& t = table();
  std::lock_guard lock(t.mutex);
  if (index >= t.entries.size()) return nullptr;
  return t.entries[index];
}

}  // namespace kernel::style
