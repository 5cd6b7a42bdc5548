#include "kernel/arena/tab_bar.h"

#include <algorithm>
#include <unordered_set>

#include "base/ascii.h"
#include "base/fault.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/geometry.h"
#include "kernel/arena/queries.h"
#include "kernel/arena/regions.h"
#include "kernel/arena/text_runs.h"
#include "kernel/attributes/attributes.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

namespace {

bool text_is(const Arena& a, std::uint32_t s, AttributeKey k, std::string_view want) {
  auto t = attribute_text(a.attributes_of(s), k);
  return t && *t == want;
}
bool has_text(const Arena& a, std::uint32_t s, AttributeKey k) {
  return attribute_text(a.attributes_of(s), k).has_value();
}
bool in_flow(const Arena& a, std::uint32_t s) {
  std::uint8_t p = node_used_position(a, s);
  return p == 0 || p == 2;
}
std::uint8_t kw(const Arena& a, std::uint32_t s, style::PropertyId p) {
  return computed_keyword(a.style_of(s), p);
}
bool stacks_vertically(const Arena& a, std::uint32_t s) {
  if (!in_flow(a, s)) return false;
  std::uint8_t d = kw(a, s, prop::display), dir = kw(a, s, prop::flex_direction);
  return d == 0 || (d == 1 && (dir == 1 || dir == 3));
}
bool has_search_token(std::string_view rel) {
  std::size_t i = 0;
  while (i < rel.size()) {
    while (i < rel.size() && (rel[i] == ' ' || rel[i] == '\t' || rel[i] == '\n' || rel[i] == '\f' || rel[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < rel.size() && !(rel[j] == ' ' || rel[j] == '\t' || rel[j] == '\n' || rel[j] == '\f' || rel[j] == '\r')) ++j;
    if (j > i && base::ascii_iequals(rel.substr(i, j - i), "search")) return true;
    i = j;
  }
  return false;
}

}  // namespace

bool is_flex_column(const Arena& a, std::uint32_t s) {
  return kw(a, s, prop::display) == 1 && kw(a, s, prop::flex_direction) == 1;
}

bool is_overlay_node(const AttributeList& attrs) {
  return find_attribute(attrs, key::popover) != nullptr ||
         attribute_text(attrs, key::semanticTag) == std::optional<std::string_view>("dialog");
}

bool is_group_choice_part(const Arena& a, std::uint32_t tablist, std::uint32_t s) {
  auto p = a.parent_of(s);
  if (!p) return false;
  if (text_is(a, *p, key::accessibilityRole, "tablist") && *p != tablist && text_is(a, s, key::accessibilityRole, "tab"))
    return true;
  return text_is(a, *p, key::accessibilityRole, "radiogroup") && text_is(a, s, key::accessibilityRole, "radio");
}

bool is_row_in_column(const Arena& a, std::uint32_t container, std::uint32_t item, bool follow, std::uint32_t other) {
  std::uint8_t cd = kw(a, container, prop::flex_direction);
  if (kw(a, container, prop::display) != 1 || (cd != 1 && cd != 3)) return false;
  std::uint8_t id = kw(a, item, prop::flex_direction);
  if (id != 0 && id != 2) return false;
  if (!in_flow(a, item) || text_is(a, item, key::accessibilityOrientation, "vertical")) return false;
  auto p = a.parent_of(item);
  if (p == container) return true;
  if (!follow) return false;
  return in_flow(a, other) && p && stacks_vertically(a, *p);
}

std::vector<std::uint32_t> children_in_order(const Arena& a, std::uint32_t s) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t c : a.children_of(s)) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [&](std::uint32_t x, std::uint32_t y) { return order_precedes(a, x, y); });
  return out;
}

void collect_tablists_and_panels(const Arena& a, std::uint32_t s, std::vector<std::uint32_t>& tablists,
                                 std::vector<std::uint32_t>& panels) {
  if (text_is(a, s, key::accessibilityRole, "tablist")) tablists.push_back(s);
  if (text_is(a, s, key::accessibilityRole, "tabpanel")) panels.push_back(s);
  if (has_text(a, s, key::navigationKey)) return;
  for (std::uint32_t c : a.children_of(s)) collect_tablists_and_panels(a, c, tablists, panels);
}

std::optional<TabBar> describe_tab_bar(const Arena& a, std::uint32_t container) {
  std::vector<std::uint32_t> tablists, panels;
  for (std::uint32_t c : a.children_of(container)) collect_tablists_and_panels(a, c, tablists, panels);
  if (tablists.empty()) return std::nullopt;
  TabBar bar;
  std::optional<std::uint32_t> chosen;
  std::vector<std::uint32_t> panel_slots;
  bool footer_to_sidebar = false;
  std::optional<std::uint32_t> footer_slot;
  for (std::uint32_t tl : tablists) {
    TabBar b;
    std::vector<std::uint32_t> ps;
    if (!panels.empty())
      for (std::uint32_t tab : a.children_of(tl)) {
        auto controls = attribute_text(a.attributes_of(tab), key::accessibilityControls);
        if (!text_is(a, tab, key::accessibilityRole, "tab") || !controls || controls->empty()) continue;
        for (std::uint32_t p : panels)
          if (attribute_text(a.attributes_of(p), key::id) == controls) {
            b.tabs.push_back(a.external_id_of(tab));
            b.panels.push_back(a.external_id_of(p));
            ps.push_back(p);
            break;
          }
      }
    if (b.tabs.empty()) continue;
    for (std::size_t i = 0; i < b.tabs.size(); ++i) {
      auto h = a.handle_of_external_id(b.tabs[i]);
      base::check(h.has_value(), "live tab");
      auto rel = attribute_text(a.attributes_of(h->slot), key::rel);
      if (rel && has_search_token(*rel)) {
        b.search_tab = i;
        break;
      }
    }
    auto p = a.parent_of(tl);
    if (p && a.parent_of(*p) == container && text_is(a, *p, key::semanticTag, "nav")) {
      std::vector<std::uint32_t> kids;
      for (std::uint32_t k : a.children_of(*p)) kids.push_back(k);
      if (kids.size() == 2) {
        std::uint32_t other = kids[0] == tl ? kids[1] : kids[0];
        if (text_is(a, other, key::semanticTag, "footer")) {
          b.footer = a.external_id_of(other);
          footer_slot = other;
          footer_to_sidebar = is_row_in_column(a, container, tl, true, other);
        }
      }
    }
    bar = std::move(b);
    chosen = tl;
    panel_slots = std::move(ps);
    break;
  }
  if (!chosen) return std::nullopt;
  std::uint32_t tl = *chosen;
  bar.tablist = a.external_id_of(tl);

  // The accessory.
  auto name = attribute_text(a.attributes_of(tl), key::navigationTabAccessory);
  if (name && !name->empty()) {
    std::unordered_set<std::uint32_t> held, waiting(panel_slots.begin(), panel_slots.end());
    auto hold = [&](std::uint32_t from) {
      for (std::optional<std::uint32_t> m = from; m && *m != container; m = a.parent_of(*m))
        if (!held.insert(*m).second) break;
    };
    for (std::uint32_t p : panels) hold(p);
    hold(tl);
    struct Flags {
      bool panel = false, tablist = false, footer = false, overlay = false, list = false, control = false;
    };
    std::vector<std::pair<std::uint32_t, AccessoryVerdict>> records;
    std::vector<std::pair<std::uint32_t, Flags>> stack;
    std::vector<std::uint32_t> kids;
    for (std::uint32_t c : a.children_of(container)) kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, Flags{}});
    while (!stack.empty()) {
      auto [n, in] = stack.back();
      stack.pop_back();
      const AttributeList& attrs = a.attributes_of(n);
      bool route = has_text(a, n, key::navigationKey);
      bool own_panel = text_is(a, n, key::accessibilityRole, "tabpanel");
      bool overlay = in.overlay || is_overlay_node(attrs);
      bool footer = in.footer || (footer_to_sidebar && footer_slot == n);
      if (attribute_text(attrs, key::id) == name) {
        AccessoryVerdict v = AccessoryVerdict::Accepted;
        NodeKind k = a.kind_of(n);
        auto parent = a.parent_of(n);
        if (route) v = AccessoryVerdict::Route;
        else if (in.tablist) v = AccessoryVerdict::InTablist;
        else if (in.panel) v = AccessoryVerdict::InPanel;
        else if (held.contains(n)) v = AccessoryVerdict::HoldsTabs;
        else if (footer) v = AccessoryVerdict::InFooter;
        else if (overlay) v = AccessoryVerdict::InOverlay;
        else if ((k == NodeKind::Text && parent && a.kind_of(*parent) == NodeKind::Text) || is_inline_image(a, n))
          v = AccessoryVerdict::InParagraph;
        else if (in.list) v = AccessoryVerdict::InList;
        else if (in.control || is_group_choice_part(a, tl, n)) v = AccessoryVerdict::InControl;
        else if (!waiting.empty()) v = AccessoryVerdict::BeforePanel;
        records.push_back({n, v});
      }
      waiting.erase(n);
      if (route) continue;
      Flags next;
      next.panel = in.panel || own_panel;
      next.tablist = in.tablist || n == tl;
      next.footer = footer;
      next.overlay = overlay;
      next.list = in.list || a.kind_of(n) == NodeKind::List;
      next.control = in.control || a.kind_of(n) == NodeKind::Svg || text_is(a, n, key::type, "select") ||
                     is_group_choice_part(a, tl, n);
      std::vector<std::uint32_t> ck;
      for (std::uint32_t c : a.children_of(n)) ck.push_back(c);
      for (auto it = ck.rbegin(); it != ck.rend(); ++it) stack.push_back({*it, next});
    }
    std::vector<std::uint32_t> accepted;
    for (auto& [n, v] : records)
      if (v == AccessoryVerdict::Accepted) accepted.push_back(n);
    if (accepted.size() == 1) {
      bool hidden = false;
      for (std::optional<std::uint32_t> m = accepted[0]; m; m = a.parent_of(*m)) {
        if (kw(a, *m, prop::display) == 3) hidden = true;
        if (*m == container) break;
      }
      if (!hidden) bar.accessory = a.external_id_of(accepted[0]);
    } else if (accepted.size() > 1) {
      bar.verdict = AccessoryVerdict::Several;
    } else if (!records.empty()) {
      bar.verdict = records[0].second;
    } else {
      bar.accessory_unmatched = true;
    }
  }

  // Interposed rows.
  auto parent = a.parent_of(tl);
  bool panel_in_tablist = false;
  for (std::uint32_t p : panels)
    for (std::optional<std::uint32_t> m = p; m; m = a.parent_of(*m))
      if (*m == tl) panel_in_tablist = true;
  if (parent && is_flex_column(a, *parent) && in_flow(a, tl) && !panel_in_tablist) {
    auto holds_panel = [&](std::uint32_t n) {
      for (std::uint32_t p : panels)
        for (std::optional<std::uint32_t> m = p; m; m = a.parent_of(*m))
          if (*m == n) return true;
      return false;
    };
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> S = children_in_order(a, *parent);
    std::size_t j = static_cast<std::size_t>(std::find(S.begin(), S.end(), tl) - S.begin());
    for (;;) {
      std::optional<std::size_t> ci;
      for (std::size_t i = j; i-- > 0;)
        if (holds_panel(S[i])) {
          ci = i;
          break;
        }
      if (!ci) break;
      std::uint32_t C = S[*ci];
      const style::Field& grow = style::read_field(a.style_of(C).style, prop::flex_grow);
      const auto* g = std::get_if<float>(&grow);
      if (!(g && *g > 0) || kw(a, C, prop::display) == 3 || !in_flow(a, C)) break;
      for (std::size_t i = *ci + 1; i < j; ++i) {
        std::uint32_t n = S[i];
        if (holds_panel(n) || kw(a, n, prop::display) == 3 || !in_flow(a, n) ||
            is_overlay_node(a.attributes_of(n)) || safe_area_bar_edge(a, n).first)
          continue;
        rows.push_back(n);
      }
      if (std::find(panels.begin(), panels.end(), C) != panels.end() || !is_flex_column(a, C)) break;
      S = children_in_order(a, C);
      j = S.size();
    }
    for (std::uint32_t r : rows) bar.interposed_rows.push_back(a.external_id_of(r));
  }
  return bar;
}

bool is_outermost_tablist(const Arena& a, std::uint32_t slot) {
  std::optional<std::uint32_t> outer;
  for (std::optional<std::uint32_t> m = slot; m; m = a.parent_of(*m))
    if (has_text(a, *m, key::navigationKey)) outer = *m;
  if (!outer) return false;
  auto bar = describe_tab_bar(a, *outer);
  return bar && bar->tablist == a.external_id_of(slot);
}

}  // namespace kernel::arena
