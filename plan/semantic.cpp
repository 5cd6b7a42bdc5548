#include "plan/semantic.h"

#include "base/ascii.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "plan/fns.h"
#include "plan/locale.h"
#include "plan/value_bytes.h"

namespace plan {
namespace {

using E = PlanLoadError;
using Result = LoadResult<void>;

constexpr std::uint64_t kMaxCodeBlob = std::uint64_t{1} << 26;
constexpr std::size_t kMaxSiteDepth = 256;

Result fail(PlanLoadError e) {
  return std::unexpected(std::move(e));
}
Result bad(std::string_view table, std::uint32_t row, std::string_view field) {
  return fail(E::BadReference{std::string(table), row, std::string(field)});
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t at = start;
    if (!is_white_space(base::decode_utf8(s, at))) break;
    start = at;
  }
  s.remove_prefix(start);
  // From the end: find the last code point that is not white space.
  std::size_t keep = 0;
  std::size_t at = 0;
  while (at < s.size()) {
    char32_t c = base::decode_utf8(s, at);
    if (!is_white_space(c)) keep = at;
  }
  return s.substr(0, keep);
}

bool is_placeholder(std::string_view content) {
  content = trim_white_space(content);
  if (content.empty()) return false;
  if (content.front() == '#' || content.front() == '/') return false;
  if (content.find_first_of(":,@") != std::string_view::npos) return false;
  if (content.front() == '$') content.remove_prefix(1);
  if (content.empty() || !(is_ascii_letter(content.front()) || content.front() == '_'))
    return false;
  for (char c : content)
    if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '-' || c == '_')) return false;
  return true;
}

}  // namespace

bool is_valid_message(std::string_view text) {
  if (trim_white_space(text).starts_with('.')) return false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 >= text.size()) return false;
      const char next = text[i + 1];
      if (next != '\\' && next != '{' && next != '}') return false;
      i += 2;
    } else if (c == '}' || c == '\0') {
      return false;
    } else if (c == '{') {
      if (i + 1 < text.size() && text[i + 1] == '{') return false;
      const std::size_t close = text.find('}', i + 1);
      if (close == std::string_view::npos) return false;
      if (!is_placeholder(text.substr(i + 1, close - i - 1))) return false;
      i = close + 1;
    } else {
      ++i;
    }
  }
  return true;
}

bool is_valid_lang_tag(std::string_view lang) {
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t end = lang.find('-', start);
    if (end == std::string_view::npos) end = lang.size();
    std::string_view sub = lang.substr(start, end - start);
    if (first) {
      if (sub.size() < 2 || sub.size() > 3) return false;
      for (char c : sub)
        if (!is_ascii_letter(c)) return false;
    } else {
      if (sub.empty() || sub.size() > 8) return false;
      for (char c : sub)
        if (!is_ascii_letter(c) && !is_ascii_digit(c)) return false;
    }
    first = false;
    if (end == lang.size()) return true;
    start = end + 1;
  }
}

namespace {

class SemanticChecks {
 public:
  explicit SemanticChecks(const Plan& plan) : p_(plan) {}

  Result run() {
    if (p_.code.size() > kMaxCodeBlob) return fail(E::BadCount{"code", p_.code.size()});
    for (auto step : {&SemanticChecks::functions,
                      &SemanticChecks::place_steps,
                      &SemanticChecks::nodes_and_region_places,
                      &SemanticChecks::snapshot,
                      &SemanticChecks::routes,
                      &SemanticChecks::router,
                      &SemanticChecks::slots,
                      &SemanticChecks::resources,
                      &SemanticChecks::surfaces,
                      &SemanticChecks::regions_and_arms,
                      &SemanticChecks::timers,
                      &SemanticChecks::mutations,
                      &SemanticChecks::faces,
                      &SemanticChecks::families,
                      &SemanticChecks::stacks,
                      &SemanticChecks::looks,
                      &SemanticChecks::media,
                      &SemanticChecks::language_and_locales,
                      &SemanticChecks::sites,
                      &SemanticChecks::types}) {
      if (auto r = (this->*step)(); !r) return r;
    }
    return {};
  }

 private:
  std::string_view text(StrId id) const { return expect_plan_string(p_, id); }
  const TypeRow& type(std::uint32_t t) const { return p_.types[t]; }
  bool is_kind(std::uint32_t t, TypeKind k) const { return type(t).kind == k; }

  // A data range that must hold one list value using all of its bytes; the
  // list's element count, or none.
  std::optional<std::size_t> list_in(DataRange range) const {
    ByteCursor cur(p_.data.bytes().subspan(range.start, range.length));
    auto v = decode_value(cur);
    if (!v || !cur.at_end() || !v->is_list()) return std::nullopt;
    return v->elements().size();
  }

  Result functions() { return analyze_functions(p_); }

  Result place_steps() {
    for (std::uint32_t s = 0; s < p_.place_steps.size(); ++s) {
      const PlaceStepRow& row = p_.place_steps[s];
      if (row.outer) {
        const std::uint32_t o = *row.outer;
        if (o >= s || (p_.place_steps[o].kind != 1 && p_.place_steps[o].kind != 3))
          return bad("place_steps", s, "outer");
      }
      const bool named = !text(row.name).empty();
      if (row.shared_id) {
        if (row.kind != 0) return bad("place_steps", s, "shared_id");
        if (!named) return bad("place_steps", s, "name");
      } else if (named != (row.kind != 3)) {
        return bad("place_steps", s, "name");
      }
    }
    return {};
  }

  Result nodes_and_region_places() {
    for (std::uint32_t n = 0; n < p_.nodes.size(); ++n) {
      const NodeRow row = p_.nodes[n];
      if (row.place && p_.place_steps[*row.place].kind != 0) return bad("nodes", n, "place");
    }
    for (std::uint32_t r = 0; r < p_.regions.size(); ++r) {
      const RegionRow& row = p_.regions[r];
      if (row.place && (row.kind != RegionKind::Each || p_.place_steps[*row.place].kind != 2))
        return bad("regions", r, "place");
    }
    return {};
  }

  Result snapshot() {
    const bool entry = !p_.snapshot_entry.empty();
    const bool refresh = p_.snapshot_refresh.has_value();
    const bool no_slots = p_.activity_slots.empty();
    if (!entry) return (no_slots && !refresh) ? Result{} : fail(E::WrongEntry{});
    if (no_slots && refresh) return {};
    if (refresh) return fail(E::WrongEntry{});
    static constexpr std::string_view kNames[] = {
        "lockScreen",       "compactLeading",    "compactTrailing", "minimal",
        "expanded.leading", "expanded.trailing", "expanded.center", "expanded.bottom"};
    if (p_.activity_slots.size() != 8) return fail(E::WrongEntry{});
    for (std::size_t i = 0; i < 8; ++i)
      if (text(p_.activity_slots[i].name) != kNames[i]) return fail(E::WrongEntry{});
    std::vector<std::uint32_t> under_root;
    for (std::uint32_t n = 0; n < p_.nodes.size(); ++n) {
      const NodeRow row = p_.nodes[n];
      if (row.parent == 0u && !row.arm) under_root.push_back(n);
    }
    if (under_root.size() != 8) return fail(E::WrongEntry{});
    for (std::size_t i = 0; i < 8; ++i)
      if (p_.activity_slots[i].root != under_root[i]) return fail(E::WrongEntry{});
    for (const SlotRow& slot : p_.slots)
      if (text(slot.name) == "snapshot_state" && !slot.owner && is_kind(slot.ty, TypeKind::Record))
        return {};
    return fail(E::WrongEntry{});
  }

  Result routes() {
    bool notfound = false;
    for (std::uint32_t r = 0; r < p_.routes.size(); ++r) {
      const RouteRow& row = p_.routes[r];
      if (row.parent && *row.parent >= r) return bad("routes", r, "parent");
      if (row.notfound) {
        if (notfound) return bad("routes", r, "notfound");
        notfound = true;
      }
      const bool pages = !text(row.pages).empty();
      const bool args = row.pages_args.length != 0;
      if (pages != args) return bad("routes", r, "pages_args");
      if (args && !list_in(row.pages_args)) return bad("routes", r, "pages_args");
    }
    return {};
  }

  Result router() {
    if (!p_.router) return {};
    const SlotRow& slot = p_.slots[*p_.router];
    if (!is_kind(slot.ty, TypeKind::Record) || slot.owner || slot.late)
      return bad("header", 0, "router");
    return {};
  }

  bool persistable(std::uint32_t t) const {
    auto simple = [&](std::uint32_t u) {
      return is_kind(u, TypeKind::Number) || is_kind(u, TypeKind::Bool) ||
             is_kind(u, TypeKind::Text);
    };
    if (simple(t)) return true;
    const TypeRow& row = type(t);
    return (row.kind == TypeKind::Option || row.kind == TypeKind::List) && row.elem &&
           simple(*row.elem);
  }

  Result slots() {
    for (std::uint32_t s = 0; s < p_.slots.size(); ++s) {
      const SlotRow& row = p_.slots[s];
      const bool is_locale = p_.locale == s;
      const bool is_router = p_.router == s;
      if (row.late) {
        if (row.owner || is_locale) return bad("slots", s, "late");
        if (row.persist != 0) return bad("slots", s, "persist");
      } else if (row.persist != 0) {
        if (row.owner || is_locale || is_router || !persistable(row.ty))
          return bad("slots", s, "persist");
      }
    }
    return {};
  }

  Result resources() {
    for (std::uint32_t r = 0; r < p_.resources.size(); ++r) {
      const ResourceRow& row = p_.resources[r];
      if (!row.placeholder) continue;
      const std::uint32_t q = *row.placeholder;
      if (q == r || p_.resources[q].ty != row.ty || p_.resources[q].placeholder)
        return bad("resources", r, "placeholder");
    }
    for (std::uint32_t r = 0; r < p_.resources.size(); ++r) {
      const ResourceRow& row = p_.resources[r];
      if (row.args.count < row.context) return bad("resources", r, "context");
      if (row.initial.length != 0) {
        auto n = list_in(row.initial_args);
        if (row.initial_args.length == 0 || !n || *n != row.args.count)
          return bad("resources", r, "initial_args");
      } else if (row.initial_args.length != 0) {
        return bad("resources", r, "initial_args");
      }
      if (row.each.count != 0) {
        const TypeRow& ty = type(row.ty);
        if (row.each.count != 2 || ty.kind != TypeKind::List || !ty.elem ||
            row.initial.length != 0 || row.context != 0 || row.placeholder)
          return bad("resources", r, "each");
      }
    }
    return {};
  }

  Result surfaces() {
    for (std::uint32_t u = 0; u < p_.surfaces.size(); ++u) {
      const SurfaceRow& row = p_.surfaces[u];
      const bool unnamed_first =
          row.args.count > 0 && text(p_.surface_args[row.args.first].name).empty();
      if (row.mode != (unnamed_first ? 1 : 0)) return bad("surfaces", u, "mode");
      std::vector<std::string_view> names;
      for (std::uint32_t a = row.args.first; a < row.args.first + row.args.count; ++a) {
        const SurfaceArgRow& arg = p_.surface_args[a];
        if (arg.color && p_.theme[*arg.color].byte4 != 0) return bad("surface_args", a, "color");
        std::string_view name = text(arg.name);
        if (a != row.args.first) {
          if (name.empty() != unnamed_first) return bad("surfaces", u, "args");
          if (!name.empty())
            for (std::string_view earlier : names)
              if (earlier == name) return bad("surfaces", u, "args");
        }
        names.push_back(name);
      }
    }
    return {};
  }

  Result regions_and_arms() {
    for (std::uint32_t r = 0; r < p_.regions.size(); ++r) {
      const RegionRow& row = p_.regions[r];
      const std::uint32_t want = row.kind == RegionKind::Each ? 1 : 2;
      if (row.arms.count != want) return fail(E::RegionArms{r, row.kind, row.arms.count});
      for (std::uint32_t a = row.arms.first; a < row.arms.first + row.arms.count; ++a)
        if (p_.arms[a].region != r) return fail(E::ArmOwner{a});
    }
    return {};
  }

  Result timers() {
    for (std::uint32_t t = 0; t < p_.timers.size(); ++t) {
      const TimerRow& row = p_.timers[t];
      if (row.computed_delay) {
        if (!row.once || row.frame || row.change || !(row.gated || row.keyed) || row.interval != 0)
          return fail(E::TimerDelay{t});
      } else if (row.change) {
        if (!row.keyed || !row.once || row.frame || row.interval != 0 || row.wait_kind != 0 ||
            row.wait_value != 0 || row.wait_alternative != 0)
          return fail(E::TimerWait{t});
        continue;
      }
      if (row.wait_alternative != 0) {
        if (row.wait_kind != 0 || row.frame) return fail(E::TimerWait{t});
      } else if (row.wait_kind > 4 || (row.frame && row.wait_kind != 0)) {
        return fail(E::TimerWait{t});
      }
      if (row.wait_kind <= 2 && row.wait_value != 0) return fail(E::TimerWait{t});
      if (row.frame && (row.interval != 0 || row.once)) return fail(E::FrameTimer{t});
      if (!row.frame && !row.computed_delay && row.interval == 0) return fail(E::ZeroInterval{t});
    }
    return {};
  }

  // Whether two types match: the same row; two options or two lists whose
  // elements match; or two texts with the same literal names in order.
  bool types_match(std::uint32_t a, std::uint32_t b) const {
    for (std::size_t steps = 0; steps <= p_.types.size(); ++steps) {
      if (a == b) return true;
      const TypeRow& ta = type(a);
      const TypeRow& tb = type(b);
      if (ta.kind != tb.kind) return false;
      if (ta.kind == TypeKind::Option || ta.kind == TypeKind::List) {
        if (!ta.elem || !tb.elem) return false;
        a = *ta.elem;
        b = *tb.elem;
        continue;
      }
      if (ta.kind != TypeKind::Text || ta.fields.count != tb.fields.count) return false;
      for (std::uint32_t i = 0; i < ta.fields.count; ++i)
        if (text(p_.fields[ta.fields.first + i].name) != text(p_.fields[tb.fields.first + i].name))
          return false;
      return true;
    }
    return false;  // only a type cycle gets here, and those are refused later
  }

  Result mutations() {
    for (std::uint32_t m = 0; m < p_.mutations.size(); ++m) {
      const MutationRow& row = p_.mutations[m];
      const SlotRow& slot = p_.slots[row.slot];
      if (row.owner != slot.owner) return fail(E::MutationSlotOwned{m, row.slot});
      const TypeRow& st = type(slot.ty);
      if (st.kind != TypeKind::Option || st.elem != row.ty)
        return fail(E::MutationSlotType{m, row.slot});
      if (row.then) {
        const ActionRow& action = p_.actions[*row.then];
        const std::uint32_t want = row.then_args.count + (row.then_reply ? 1 : 0);
        if (row.mode == 2 || action.params.count != want) return bad("mutations", m, "then");
        if (row.then_reply &&
            !types_match(p_.params[action.params.first + action.params.count - 1].ty, row.ty))
          return bad("mutations", m, "then");
      } else if (row.then_reply) {
        return bad("mutations", m, "then");
      }
    }
    return {};
  }

  Result faces() {
    for (std::uint32_t f = 0; f < p_.faces.size(); ++f) {
      const FaceRow& row = p_.faces[f];
      if (!is_safe_relative_path(text(row.source))) return fail(E::FaceSource{f});
      if (row.weight_min < 1 || row.weight_min > 1000 || row.weight_max < row.weight_min ||
          row.weight_max > 1000)
        return fail(E::FaceWeight{.face = f, .weight = row.weight_min});
      if (row.stretch_min == 0 || row.stretch_max < row.stretch_min) return fail(E::FaceStretch{f});
    }
    return {};
  }

  Result families() {
    for (std::uint32_t fam = 0; fam < p_.families.size(); ++fam) {
      const RowRange faces = p_.families[fam].faces;
      for (std::uint32_t i = faces.first + 1; i < faces.first + faces.count; ++i) {
        const FaceRow& later = p_.faces[i];
        for (std::uint32_t j = faces.first; j < i; ++j) {
          const FaceRow& e = p_.faces[j];
          if (e.weight_min == later.weight_min && e.weight_max == later.weight_max &&
              e.stretch_min == later.stretch_min && e.stretch_max == later.stretch_max &&
              e.italic == later.italic)
            return fail(E::DuplicateFace{fam, i, later.weight_min, later.italic});
        }
      }
    }
    return {};
  }

  Result stacks() {
    if (p_.stacks.size() > 65535) return fail(E::TooManyStacks{p_.stacks.size()});
    for (std::uint32_t s = 0; s < p_.stacks.size(); ++s) {
      const std::uint32_t n = p_.stacks[s].members.count;
      if (n < 1 || n > 64) return fail(E::StackMembers{s, n});
    }
    for (std::uint32_t m = 0; m < p_.stack_members.size(); ++m) {
      const StackMemberRow& row = p_.stack_members[m];
      if ((row.kind == StackMemberKind::Family) != row.family.has_value())
        return fail(E::StackMember{m});
    }
    if (p_.stacks.size() < 8) return fail(E::GenericStacks{});
    for (std::uint32_t i = 0; i < 8; ++i) {
      const StackMemberRow& first = p_.stack_members[p_.stacks[i].members.first];
      if (static_cast<std::uint32_t>(first.kind) != i + 1 || first.family)
        return fail(E::GenericStacks{});
    }
    return {};
  }

  Result looks() {
    for (std::uint32_t r = 1; r < p_.looks.size(); ++r) {
      const LookRow& a = p_.looks[r - 1];
      const LookRow& b = p_.looks[r];
      if (!(a.node < b.node || (a.node == b.node && a.state < b.state)))
        return bad("looks", r, "node");
    }
    for (std::uint32_t r = 0; r < p_.looks.size(); ++r)
      if (p_.looks[r].state != 1 && p_.looks[r].state != 2) return bad("looks", r, "state");
    return {};
  }

  static bool media_flags_ok(const MediaRow& row) {
    const std::uint8_t f = row.flags;
    if ((f & ~0x0F) != 0) return false;
    const bool has_min = f & 1, min_in = f & 2, has_max = f & 4, max_in = f & 8;
    if (!has_min && !has_max) return false;
    auto bound_ok = [](double v) { return std::isfinite(v) && !(v < 0); };
    if (has_min && !bound_ok(row.min_px)) return false;
    if (has_max && !bound_ok(row.max_px)) return false;
    if (has_min && has_max) {
      if (row.min_px > row.max_px) return false;
      if (row.min_px == row.max_px && !(min_in && max_in)) return false;
    }
    if (has_max && row.max_px == 0 && !max_in) return false;
    return true;
  }

  Result media() {
    for (std::uint32_t r = 0; r < p_.media.size(); ++r) {
      const MediaRow& row = p_.media[r];
      if (r > 0 && row.node < p_.media[r - 1].node) return bad("media", r, "node");
      if (!media_flags_ok(row)) return bad("media", r, "flags");
      for (std::uint32_t b = row.bindings.first; b < row.bindings.first + row.bindings.count; ++b)
        if (p_.bindings[b].kind != 1) return bad("media", r, "bindings");
    }
    return {};
  }

  Result language_and_locales() {
    if (!p_.lang.empty() && !is_valid_lang_tag(p_.lang)) return bad("header", 0, "lang");
    if (!p_.locale) {
      if (!p_.locales.empty()) return bad("locales", 0, "name");
      if (p_.format) return bad("header", 0, "format");
      return {};
    }
    const SlotRow& locale = p_.slots[*p_.locale];
    if (!is_kind(locale.ty, TypeKind::Text) || locale.owner || p_.locales.empty())
      return bad("header", 0, "locale");
    if (!p_.format) {
      for (const LocaleRow& row : p_.locales)
        if (!text(row.format).empty()) return bad("locales", 0, "format");
    } else {
      const SlotRow& format = p_.slots[*p_.format];
      bool ok = is_kind(format.ty, TypeKind::Text) && !format.owner && !format.late &&
                format.persist == 0 && *p_.format != *p_.locale;
      for (const LocaleRow& row : p_.locales)
        ok = ok && !text(row.format).empty();
      if (!ok) return bad("header", 0, "format");
    }
    for (std::uint32_t l = 0; l < p_.locales.size(); ++l) {
      const LocaleRow& row = p_.locales[l];
      std::string_view name = text(row.name);
      if (name.empty()) return bad("locales", l, "name");
      for (std::uint32_t e = 0; e < l; ++e)
        if (base::ascii_iequals(text(p_.locales[e].name), name)) return bad("locales", l, "name");
      for (std::uint32_t t = row.texts.first; t < row.texts.first + row.texts.count; ++t)
        if (!is_valid_message(text(p_.texts[t].text))) return bad("locales", l, "texts");
      for (std::uint32_t t = row.texts.first + 1; t < row.texts.first + row.texts.count; ++t)
        if (!(text(p_.texts[t - 1].key) < text(p_.texts[t].key))) return bad("locales", l, "texts");
    }
    return {};
  }

  Result sites() {
    const std::size_t n_nodes = p_.nodes.size();
    std::vector<NodeRow> nodes(p_.nodes.begin(), p_.nodes.end());
    for (std::uint32_t n = 0; n < n_nodes; ++n)
      if (nodes[n].parent && nodes[*nodes[n].parent].arm != nodes[n].arm)
        return bad("nodes", n, "arm");
    for (std::uint32_t r = 0; r < p_.regions.size(); ++r) {
      const RegionRow& row = p_.regions[r];
      if (row.parent && nodes[*row.parent].arm != row.arm) return bad("regions", r, "arm");
    }
    // Sites are numbered nodes first, then regions.
    const std::size_t total = n_nodes + p_.regions.size();
    auto next = [&](std::size_t site) -> std::optional<std::size_t> {
      OptIndex parent, arm;
      if (site < n_nodes) {
        parent = nodes[site].parent;
        arm = nodes[site].arm;
      } else {
        parent = p_.regions[site - n_nodes].parent;
        arm = p_.regions[site - n_nodes].arm;
      }
      if (parent) return *parent;
      if (arm) return n_nodes + p_.arms[*arm].region;
      return std::nullopt;
    };
    auto site_error = [&](std::size_t site, std::optional<std::size_t> depth) {
      const bool node = site < n_nodes;
      return fail(E::SiteTooDeep{node ? "nodes" : "regions",
                                 static_cast<std::uint32_t>(node ? site : site - n_nodes), depth});
    };
    std::vector<std::size_t> depth(total, 0);  // 0: not known yet
    std::vector<bool> on_chain(total, false);
    std::vector<std::size_t> chain;
    std::size_t deepest = 0, deepest_site = 0;
    for (std::size_t s = 0; s < total; ++s) {
      if (depth[s] != 0) continue;
      chain.clear();
      std::optional<std::size_t> at = s;
      while (at && depth[*at] == 0) {
        if (on_chain[*at]) return site_error(*at, std::nullopt);
        on_chain[*at] = true;
        chain.push_back(*at);
        at = next(*at);
      }
      std::size_t d = at ? depth[*at] : 0;
      for (std::size_t i = chain.size(); i-- > 0;) {
        depth[chain[i]] = ++d;
        on_chain[chain[i]] = false;
      }
    }
    for (std::size_t s = 0; s < total; ++s)
      if (depth[s] > deepest) {
        deepest = depth[s];
        deepest_site = s;
      }
    if (deepest > kMaxSiteDepth) return site_error(deepest_site, deepest);
    return {};
  }

  Result types() {
    enum : std::uint8_t { kNew, kWalking, kDone };
    std::vector<std::uint8_t> mark(p_.types.size(), kNew);
    struct Frame {
      std::uint32_t ty;
      std::uint32_t next;  // 0: elem, then 1 + field index
    };
    std::vector<Frame> stack;
    for (std::uint32_t root = 0; root < p_.types.size(); ++root) {
      if (mark[root] != kNew) continue;
      mark[root] = kWalking;
      stack.push_back({root, 0});
      while (!stack.empty()) {
        Frame& f = stack.back();
        const TypeRow& row = type(f.ty);
        std::optional<std::uint32_t> child;
        if (f.next == 0) {
          f.next = 1;
          child = row.elem;
        } else if (f.next - 1 < row.fields.count) {
          child = p_.fields[row.fields.first + f.next - 1].ty;
          ++f.next;
        } else {
          mark[f.ty] = kDone;
          stack.pop_back();
          continue;
        }
        if (!child || mark[*child] == kDone) continue;
        if (mark[*child] == kWalking) return fail(E::TypeCycle{*child});
        mark[*child] = kWalking;
        stack.push_back({*child, 0});
      }
    }
    return {};
  }

  const Plan& p_;
};

}  // namespace

LoadResult<void> validate_plan_semantics(const Plan& plan) {
  return SemanticChecks(plan).run();
}

}  // namespace plan
