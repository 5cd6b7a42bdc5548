#include "kernel/arena/plain_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "kernel/arena/colors.h"
#include "kernel/arena/controls.h"
#include "kernel/arena/queries.h"
#include "kernel/arena/sources.h"
#include "kernel/arena/text_runs.h"
#include "kernel/attributes/attributes.h"

namespace kernel::arena {

namespace key = kernel::attributes::key;
namespace prop = kernel::style::prop;

namespace {

constexpr std::uint8_t kNormal = 0, kPreWrap = 1, kPreLine = 3, kPre = 4;

bool is_ws(char32_t c) {
  return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

std::string trim_unicode(std::string_view s) {
  std::int32_t b = 0, e = static_cast<std::int32_t>(s.size());
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  while (b < e) {
    std::int32_t i = b;
    UChar32 c;
    U8_NEXT(p, i, e, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    b = i;
  }
  while (e > b) {
    std::int32_t i = e;
    UChar32 c;
    U8_PREV(p, b, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    e = i;
  }
  return std::string(s.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b)));
}

std::uint8_t keyword_of(const Arena& a, std::uint32_t slot, style::PropertyId p) {
  return computed_keyword(style_source_for_property(a, slot, p), p);
}

std::string plain(const Arena& a, std::uint32_t slot, bool accessible) {
  std::vector<TextRun> runs;
  append_text_run(a, slot, runs, paragraph_root_factor(a, slot));
  std::vector<std::uint32_t> owners;
  collect_run_nodes(a, slot, owners);
  std::string text;
  for (std::size_t i = 0; i < runs.size() && i < owners.size(); ++i) {
    std::uint32_t owner = owners[i];
    if (accessible) {
      bool hidden = false;
      for (std::optional<std::uint32_t> m = owner; m; m = a.parent_of(*m)) {
        if (attribute_is_true(a.attributes_of(*m), key::accessibilityElementsHidden)) hidden = true;
        if (*m == slot) break;
      }
      if (hidden) continue;
    }
    if (runs[i].image_vertical_align == 255) {
      text += runs[i].text.view();
    } else {
      if (attribute_is_true(a.attributes_of(owner), key::accessibilityElementsHidden)) continue;
      if (keyword_of(a, owner, prop::visibility) != 0) continue;
      text += attribute_text(a.attributes_of(owner), key::accessibilityLabel).value_or(std::string_view{});
    }
  }
  auto collapsed = collapse_white_space({text}, keyword_of(a, slot, prop::white_space));
  return collapsed ? collapsed->pieces[0] : text;
}

}  // namespace

std::optional<Collapsed> collapse_white_space(const std::vector<std::string>& pieces, std::uint8_t ws) {
  if (ws == kPreWrap || ws == kPre || pieces.empty()) return std::nullopt;
  bool pre_line = ws == kPreLine;
  // Quick test: does anything need work?
  enum { Start, AfterText, AfterSpace, AfterLf } state = Start;
  bool work = false;
  char last = 0;
  for (const std::string& p : pieces)
    for (char c : p) {
      last = c;
      if (pre_line) {
        if (c == '\t' || c == '\r') work = true;
        else if (c == '\n') {
          if (state == AfterSpace) work = true;
          state = AfterLf;
        } else if (c == ' ') {
          if (state == AfterText) state = AfterSpace;
          else work = true;
        } else {
          state = AfterText;
        }
      } else {
        if (c == '\t' || c == '\n' || c == '\r') work = true;
        else if (c == ' ') {
          if (state == AfterText) state = AfterSpace;
          else work = true;
        } else {
          state = AfterText;
        }
      }
    }
  if (!work && last != ' ') return std::nullopt;

  Collapsed out;
  out.pieces.resize(pieces.size());
  std::uint64_t o8 = 0, o16 = 0, removed = 0;
  auto remove = [&](std::uint64_t count) {
    if (count == 0) return;
    removed += count;
    if (!out.removals.empty() && out.removals.back().utf8_offset == o8)
      out.removals.back().removed = removed;
    else
      out.removals.push_back({o8, o16, removed});
  };
  struct Pending {
    std::size_t piece;
    char c;
  };
  std::vector<Pending> pending;
  std::optional<char32_t> d;
  auto flush = [&](std::optional<char32_t> c) {
    bool has_lf = false;
    for (const Pending& p : pending) has_lf = has_lf || p.c == '\n';
    bool trailing = !c;
    if (pre_line && has_lf) {
      std::uint64_t skip = 0;
      for (const Pending& p : pending) {
        if (p.c == '\n') {
          remove(skip);
          skip = 0;
          out.pieces[p.piece] += '\n';
          ++o8;
          ++o16;
        } else {
          ++skip;
        }
      }
      remove(skip);
    } else if (trailing || !d || (has_lf && (*d == 0x200B || *c == 0x200B))) {
      remove(pending.size());
    } else {
      out.pieces[pending[0].piece] += ' ';
      ++o8;
      ++o16;
      remove(pending.size() - 1);
    }
    pending.clear();
  };
  for (std::size_t pi = 0; pi < pieces.size(); ++pi) {
    const std::string& p = pieces[pi];
    std::int32_t i = 0, n = static_cast<std::int32_t>(p.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(p.data());
    while (i < n) {
      std::int32_t start = i;
      UChar32 c;
      U8_NEXT(bytes, i, n, c);
      if (c >= 0 && is_ws(static_cast<char32_t>(c))) {
        pending.push_back({pi, static_cast<char>(c)});
        continue;
      }
      if (!pending.empty()) flush(static_cast<char32_t>(c < 0 ? 0xFFFD : c));
      out.pieces[pi].append(p, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
      o8 += static_cast<std::uint64_t>(i - start);
      o16 += (c >= 0x10000) ? 2 : 1;
      d = static_cast<char32_t>(c < 0 ? 0xFFFD : c);
    }
  }
  if (!pending.empty()) flush(std::nullopt);
  return out;
}

std::string paragraph_text(const Arena& a, std::uint32_t slot) {
  return plain(a, slot, false);
}
std::string paragraph_accessible_text(const Arena& a, std::uint32_t slot) {
  return plain(a, slot, true);
}

std::optional<std::string> accessibility_label_text(const Arena& a, std::uint32_t slot) {
  auto t = attribute_text(a.attributes_of(slot), key::accessibilityLabel);
  if (!t) return std::nullopt;
  std::string trimmed = trim_unicode(*t);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::uint8_t bool_attribute(const AttributeList& attributes, AttributeKey k) {
  const AttributeValue* v = find_attribute(attributes, k);
  if (!v || !v->as_bool()) return 2;
  return *v->as_bool() ? 1 : 0;
}

bool hidden_within_button(const Arena& a, std::uint32_t slot) {
  std::optional<std::uint8_t> visibility;
  for (std::optional<std::uint32_t> m = slot; m; m = a.parent_of(*m)) {
    if (*m != slot) {
      if (a.kind_of(*m) == NodeKind::Pressable) return visibility && *visibility != 0;
      if (node_control_kind_of(a, *m) == ControlKind::Button) return false;
    }
    const style::StyleRecord& r = a.style_of(*m);
    if (!visibility && r.declared.has(prop::visibility)) visibility = computed_keyword(r, prop::visibility);
  }
  return visibility && *visibility != 0;
}

bool is_badge_element(const Arena& a, std::uint32_t button, std::uint32_t child) {
  auto controls = attribute_text(a.attributes_of(button), key::accessibilityControls);
  bool tab = attribute_text(a.attributes_of(button), key::accessibilityRole) ==
                 std::optional<std::string_view>("tab") &&
             controls && !controls->empty();
  if (!tab && !in_header_or_toolbar(a, button)) return false;
  if (a.kind_of(child) != NodeKind::View) return false;
  std::vector<std::uint32_t> kids;
  for (std::uint32_t k : a.children_of(child)) kids.push_back(k);
  return kids.empty() || (kids.size() == 1 && a.kind_of(kids[0]) == NodeKind::Text);
}

std::optional<ButtonContent> button_content(const Arena& a, std::uint32_t slot) {
  bool control_button = node_control_kind_of(a, slot) == ControlKind::Button;
  if (!control_button && a.kind_of(slot) != NodeKind::Pressable) return std::nullopt;
  ButtonContent out;
  if (auto l = attribute_text(a.attributes_of(slot), key::accessibilityLabel); l && !l->empty()) out.label = std::string(*l);
  int texts = 0, images = 0;
  std::vector<ItemBadge> candidates;
  for (std::uint32_t c : a.children_of(slot)) {
    const style::StyleRecord& cr = a.style_of(c);
    if (computed_keyword(cr, prop::display) == 3) continue;
    NodeKind k = a.kind_of(c);
    if ((k == NodeKind::Text || k == NodeKind::Image) && hidden_within_button(a, c)) continue;
    if (k == NodeKind::Text) {
      ++texts;
      if (texts > 2) continue;
      std::string t = paragraph_text(a, c);
      std::optional<std::string> T = t.empty() ? std::nullopt : std::optional(t);
      if (texts == 1) {
        out.title = T;
        if (T) {
          std::string acc = paragraph_accessible_text(a, c);
          if (acc != *T) out.spoken_title = acc;
        }
      } else {
        out.subtitle = T;
      }
    } else if (k == NodeKind::Image) {
      ++images;
      if (images > 1) continue;
      out.leading = !out.title && !out.subtitle;
      auto src = attribute_text(a.attributes_of(c), key::imageSource);
      if (src && src->size() > 6 && src->starts_with("symbol:")) {
        out.symbol = std::string(src->substr(7));
      } else {
        if (keyword_of(a, c, prop::image_rendering) != 0) out.fits = false;
        if (src && !src->empty()) {
          out.raster = true;
          ButtonImage img;
          img.source = std::string(*src);
          if (auto it = a.natural_sizes.find(c); it != a.natural_sizes.end()) {
            img.known = true;
            img.natural_width = it->second.first;
            img.natural_height = it->second.second;
          }
          img.view = a.external_id_of(c);
          out.image = img;
        }
      }
    } else {
      if (!is_badge_element(a, slot, c)) {
        out.fits = false;
        continue;
      }
      const style::Field& bgf = style::read_field(cr.style, prop::background_color);
      const auto* bg = std::get_if<style::OptionalColor>(&bgf);
      const style::Field& opf = style::read_field(cr.style, prop::opacity);
      const auto* op = std::get_if<float>(&opf);
      if (!bg || bg->color.is_none() || !op || !(*op > 0) || hidden_within_button(a, c)) continue;
      if ((resolve_color_rgba(bg->color, false) & 0xFF) == 0 && (resolve_color_rgba(bg->color, true) & 0xFF) == 0)
        continue;
      ItemBadge badge;
      badge.background = bg->color;
      badge.node = a.external_id_of(c);
      std::optional<std::uint32_t> text_child;
      for (std::uint32_t t : a.children_of(c)) text_child = t;
      if (!attribute_is_true(a.attributes_of(c), key::accessibilityElementsHidden)) {
        badge.accessibility_text = accessibility_label_text(a, c);
        if (!badge.accessibility_text && text_child &&
            !attribute_is_true(a.attributes_of(*text_child), key::accessibilityElementsHidden)) {
          badge.accessibility_text = accessibility_label_text(a, *text_child);
          if (!badge.accessibility_text) {
            std::string acc = trim_unicode(paragraph_accessible_text(a, *text_child));
            if (!acc.empty()) badge.accessibility_text = acc;
          }
        }
      }
      if (text_child) {
        const style::StyleRecord& tr = a.style_of(*text_child);
        const style::Field& topf = style::read_field(tr.style, prop::opacity);
        const auto* top = std::get_if<float>(&topf);
        if (computed_keyword(tr, prop::display) == 3 || (top && !(*top > 0)) || hidden_within_button(a, *text_child))
          continue;
        std::string text = trim_unicode(paragraph_text(a, *text_child));
        if (text.empty()) continue;
        badge.text = text;
        auto colour_of = [](const style::StyleRecord& r) {
          return std::get<style::Color>(style::read_field(r.style, prop::text_color));
        };
        if (tr.second.has(prop::text_color))
          badge.foreground = colour_of(tr);
        else if (cr.second.has(prop::text_color))
          badge.foreground = colour_of(cr);
      }
      candidates.push_back(std::move(badge));
    }
  }
  if (candidates.size() == 1 && (out.title || out.symbol || out.raster)) {
    out.item_badge = candidates[0];
    out.badge = candidates[0].text;
  }
  out.fits = out.fits && texts < 2 && images < 2;
  std::uint8_t dir = computed_keyword(a.style_of(slot), prop::flex_direction);
  out.placement = static_cast<std::uint8_t>((out.leading ? 0 : 1) | ((dir % 2 == 1) ? 2 : 0));
  return out;
}

}  // namespace kernel::arena
