#include "kernel/style/calc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "base/ascii.h"
#include "base/fault.h"

namespace kernel::style {

namespace {

constexpr std::string_view kRelativeUnitNames[16] = {
    "vw",  "vh",  "vmin", "vmax", "svw", "svh", "lvw",   "lvh",
    "dvw", "dvh", "cqw",  "cqh",  "cqi", "cqb", "cqmin", "cqmax",
};

}  // namespace

std::string_view calc_unit_name(CalcUnit u) {
  auto code = static_cast<std::uint8_t>(u);
  if (code <= 15) return kRelativeUnitNames[code];
  switch (u) {
    case CalcUnit::Percent:
      return "%";
    case CalcUnit::Px:
      return "px";
    case CalcUnit::Rem:
      return "rem";
    case CalcUnit::Em:
      return "em";
    default:
      return "";
  }
}

bool operator==(const CalcNode& a, const CalcNode& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == CalcNodeKind::Leaf)
    return a.unit == b.unit &&
           std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
  if (a.a != b.a || a.b != b.b || a.c != b.c || a.prefix_code != b.prefix_code ||
      a.clamp_present != b.clamp_present || a.has_fallback != b.has_fallback)
    return false;
  if ((a.name == nullptr) != (b.name == nullptr)) return false;
  if (a.name && *a.name != *b.name) return false;
  if (a.children.size() != b.children.size()) return false;
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (a.kind == CalcNodeKind::Clamp && !a.clamp_has(static_cast<int>(i))) continue;
    if (!(a.children[i] == b.children[i])) return false;
  }
  return true;
}

// ---- Canonical keys -------------------------------------------------------

namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_byte(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
}

void put_fallback(const CalcNode& node, std::string& out) {
  if (node.has_fallback) {
    put_byte(out, 1);
    encode_calc_key(node.children[0], out);
  } else {
    put_byte(out, 0);
  }
}

}  // namespace

void encode_calc_key(const CalcNode& node, std::string& out) {
  switch (node.kind) {
    case CalcNodeKind::Leaf: {
      put_byte(out, 0);
      put_u64(out, std::bit_cast<std::uint64_t>(node.value));
      unsigned u = 0;
      if (node.unit == CalcUnit::Number)
        u = 0;
      else if (node.unit == CalcUnit::Percent)
        u = 1;
      else if (node.unit == CalcUnit::Px)
        u = 2;
      else if (node.unit == CalcUnit::Rem)
        u = 128;
      else
        u = 3 + static_cast<unsigned>(node.unit);
      put_byte(out, u);
      return;
    }
    case CalcNodeKind::Env:
      put_byte(out, 1);
      if (node.a == kEnvSafeAreaInset) {
        put_byte(out, node.b);
      } else if (node.a == kEnvTitlebarArea) {
        put_byte(out, node.b + 36u);
      } else if (node.a == kEnvKeyboardInset) {
        put_byte(out, node.b + 40u);
      } else {
        put_byte(out, node.a + 8u);
        put_byte(out, node.b);
        put_byte(out, node.c);
      }
      return;
    case CalcNodeKind::Sum:
    case CalcNodeKind::Product:
    case CalcNodeKind::Min:
    case CalcNodeKind::Max: {
      unsigned tag = node.kind == CalcNodeKind::Sum       ? 2
                     : node.kind == CalcNodeKind::Product ? 3
                     : node.kind == CalcNodeKind::Min     ? 6
                                                          : 7;
      put_byte(out, tag);
      put_u32(out, static_cast<std::uint32_t>(node.children.size()));
      for (const auto& c : node.children)
        encode_calc_key(c, out);
      return;
    }
    case CalcNodeKind::Negate:
    case CalcNodeKind::Invert:
      put_byte(out, node.kind == CalcNodeKind::Negate ? 4 : 5);
      encode_calc_key(node.children[0], out);
      return;
    case CalcNodeKind::Clamp:
      put_byte(out, 8);
      for (int i = 0; i < 3; ++i) {
        if (node.clamp_has(i)) {
          put_byte(out, 1);
          encode_calc_key(node.children[i], out);
        } else {
          put_byte(out, 0);
        }
      }
      return;
    case CalcNodeKind::Var:
      put_byte(out, 10);
      put_u32(out, static_cast<std::uint32_t>(node.name->size()));
      out += *node.name;
      put_fallback(node, out);
      return;
    case CalcNodeKind::ObservationVar:
      put_byte(out, 11);
      put_byte(out, node.a);
      if (node.a >= 1 && node.a <= 3) put_byte(out, node.prefix_code);
      if (node.a == 4) {
        put_u32(out, static_cast<std::uint32_t>(node.name->size()));
        out += *node.name;
      }
      put_byte(out, node.b);
      put_byte(out, node.c);
      put_fallback(node, out);
      return;
    case CalcNodeKind::SegmentVar:
      put_byte(out, 11);
      put_byte(out, 0);
      put_byte(out, 10);
      put_byte(out, node.a);
      put_byte(out, node.b);
      put_byte(out, node.c);
      put_fallback(node, out);
      return;
  }
}

// ---- Intern table ---------------------------------------------------------

namespace {

struct TableEntry {
  std::weak_ptr<const CalcRecord> record;
  const CalcRecord* raw = nullptr;
};

struct InternTable {
  std::mutex mutex;
  std::unordered_map<std::string_view, TableEntry> by_key;  // views into the records' keys
  std::unordered_map<std::uint64_t, std::shared_ptr<const std::string>> by_number;
  std::uint64_t counter = 0;
};

InternTable& table() {
  static InternTable* t = new InternTable();  // lives until the process ends
  return *t;
}

void release_record(const CalcRecord* record) {
  std::shared_ptr<const std::string> key = record->key;
  {
    InternTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.by_key.find(std::string_view(*key));
    // A newer record of the same key may have replaced this one's dead entry.
    if (it != t.by_key.end() && it->second.raw == record) t.by_key.erase(it);
    t.by_number.erase(record->number);
  }
  delete record;
}

}  // namespace

CalcHandle intern_calc(InternedCalc value) {
  std::string key_bytes;
  if (auto* d = std::get_if<DeferredDeclaration>(&value)) {
    put_byte(key_bytes, 9);
    put_u32(key_bytes, static_cast<std::uint32_t>(d->text.size()));
    key_bytes += d->text;
    put_byte(key_bytes, d->property & 0xFF);
    put_byte(key_bytes, d->property >> 8);
  } else {
    encode_calc_key(std::get<CalcNode>(value), key_bytes);
  }
  auto key = std::make_shared<const std::string>(std::move(key_bytes));

  InternTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.by_key.find(std::string_view(*key));
  if (it != t.by_key.end()) {
    if (CalcHandle alive = it->second.record.lock()) return alive;
  }
  if (t.counter + 1 >= (std::uint64_t{1} << 61)) base::internal_fault("calculation handle space");
  std::uint64_t number = ++t.counter;
  auto* record = new CalcRecord{std::move(value), key, number};
  CalcHandle handle(record, release_record);
  if (it != t.by_key.end()) t.by_key.erase(it);
  t.by_key.emplace(std::string_view(*key), TableEntry{handle, record});
  t.by_number.emplace(number, key);
  return handle;
}

std::size_t calc_intern_live_count() {
  InternTable& t = table();
  std::lock_guard lock(t.mutex);
  std::size_t n = 0;
  for (const auto& [k, e] : t.by_key)
    n += e.record.expired() ? 0 : 1;
  return n;
}

// ---- Simplification -------------------------------------------------------

namespace {

enum class UnitClass : std::uint8_t { Number, Percent, Px, Relative, Rem, None };

UnitClass unit_class(CalcUnit u) {
  if (is_relative_unit(u)) return UnitClass::Relative;
  switch (u) {
    case CalcUnit::Number:
      return UnitClass::Number;
    case CalcUnit::Percent:
      return UnitClass::Percent;
    case CalcUnit::Px:
      return UnitClass::Px;
    case CalcUnit::Rem:
      return UnitClass::Rem;
    default:
      return UnitClass::None;
  }
}

bool alike(const CalcNode& a, const CalcNode& b) {
  UnitClass ca = unit_class(a.unit);
  if (ca != unit_class(b.unit)) return false;
  return ca != UnitClass::Relative || a.unit == b.unit;
}

int term_group(const CalcNode& n) {
  if (!n.is_leaf()) return 3;
  if (n.unit == CalcUnit::Number) return 0;
  if (n.unit == CalcUnit::Percent) return 1;
  return 2;
}

bool calc_term_before(const CalcNode& a, const CalcNode& b) {
  int ga = term_group(a), gb = term_group(b);
  if (ga != gb) return ga < gb;
  if (ga == 2) return calc_unit_name(a.unit) < calc_unit_name(b.unit);
  return false;
}

void sort_terms(std::vector<CalcNode>& terms) {
  // Stable in all sizes; std::stable_sort is an insertion sort for short
  // runs and a merge sort above.
  std::stable_sort(terms.begin(), terms.end(), calc_term_before);
}

CalcNode simplify_sum(std::vector<CalcNode> terms);

CalcNode negate_calc(CalcNode n) {
  if (n.is_leaf()) {
    n.value = -n.value;
    return n;
  }
  if (n.kind == CalcNodeKind::Sum) {
    for (auto& t : n.children)
      t = negate_calc(std::move(t));
    return simplify_sum(std::move(n.children));
  }
  if (n.kind == CalcNodeKind::Negate) return std::move(n.children[0]);
  return CalcNode::wrap(CalcNodeKind::Negate, std::move(n));
}

CalcNode simplify_sum(std::vector<CalcNode> input) {
  std::vector<CalcNode> flat;
  flat.reserve(input.size());
  for (auto& t : input) {
    if (t.kind == CalcNodeKind::Sum) {
      for (auto& c : t.children)
        flat.push_back(std::move(c));
    } else {
      flat.push_back(std::move(t));
    }
  }
  std::vector<CalcNode> terms;
  terms.reserve(flat.size());
  for (auto& t : flat) {
    if (t.is_leaf()) {
      auto same = std::find_if(terms.begin(), terms.end(),
                               [&](const CalcNode& e) { return e.is_leaf() && alike(e, t); });
      if (same != terms.end()) {
        same->value += t.value;
        continue;
      }
    }
    terms.push_back(std::move(t));
  }
  if (terms.size() == 1) return std::move(terms[0]);
  sort_terms(terms);
  return CalcNode::list(CalcNodeKind::Sum, std::move(terms));
}

CalcNode simplify_product(std::vector<CalcNode> input) {
  std::vector<CalcNode> flat;
  for (auto& f : input) {
    if (f.kind == CalcNodeKind::Product) {
      for (auto& c : f.children)
        flat.push_back(std::move(c));
    } else {
      flat.push_back(std::move(f));
    }
  }
  bool found = false;
  double coefficient = 1;
  std::vector<CalcNode> others;
  for (auto& f : flat) {
    if (f.is_leaf() && f.unit == CalcUnit::Number) {
      coefficient = found ? coefficient * f.value : f.value;
      found = true;
    } else {
      others.push_back(std::move(f));
    }
  }
  if (found && others.empty()) return CalcNode::leaf(coefficient, CalcUnit::Number);
  if (others.size() == 1) {
    CalcNode& only = others[0];
    if (only.is_leaf()) {
      only.value *= found ? coefficient : 1;
      return std::move(only);
    }
    if (found && only.kind == CalcNodeKind::Sum &&
        std::all_of(only.children.begin(), only.children.end(),
                    [](const CalcNode& t) { return t.is_leaf(); })) {
      for (auto& t : only.children)
        t.value *= coefficient;
      return simplify_sum(std::move(only.children));
    }
    if (!found) return std::move(only);
  }
  std::vector<CalcNode> factors;
  if (found) factors.push_back(CalcNode::leaf(coefficient, CalcUnit::Number));
  for (auto& o : others)
    factors.push_back(std::move(o));
  if (factors.size() > 1) sort_terms(factors);
  return CalcNode::list(CalcNodeKind::Product, std::move(factors));
}

CalcNode simplify_min_max(CalcNode node) {
  bool want_min = node.kind == CalcNodeKind::Min;
  std::vector<CalcNode> args;
  for (auto& a : node.children) {
    if (a.is_leaf() && a.unit != CalcUnit::Percent) {
      auto same = std::find_if(args.begin(), args.end(), [&](const CalcNode& e) {
        return e.is_leaf() && e.unit != CalcUnit::Percent && alike(e, a);
      });
      if (same != args.end()) {
        same->value = pick_calc_value(same->value, a.value, want_min);
        same->unit = a.unit;
        continue;
      }
    }
    args.push_back(std::move(a));
  }
  if (args.size() == 1) return std::move(args[0]);
  node.children = std::move(args);
  return node;
}

CalcNode simplify_clamp(CalcNode node) {
  if (node.clamp_has(1)) {
    const CalcNode* first = nullptr;
    bool all = true;
    for (int i = 0; i < 3 && all; ++i) {
      if (!node.clamp_has(i)) continue;
      const CalcNode& p = node.children[i];
      if (!p.is_leaf() || p.unit == CalcUnit::Percent) {
        all = false;
        break;
      }
      if (!first)
        first = &p;
      else if (!alike(*first, p))
        all = false;
    }
    if (all) {
      double v = node.children[1].value;
      if (node.clamp_has(2)) v = pick_calc_value(v, node.children[2].value, true);
      if (node.clamp_has(0)) v = pick_calc_value(v, node.children[0].value, false);
      return CalcNode::leaf(v, node.children[1].unit);
    }
  }
  return node;
}

}  // namespace

CalcNode simplify_calc(CalcNode node) {
  switch (node.kind) {
    case CalcNodeKind::Leaf:
    case CalcNodeKind::Env:
      return node;
    case CalcNodeKind::Var:
    case CalcNodeKind::ObservationVar:
    case CalcNodeKind::SegmentVar:
      if (node.has_fallback) node.children[0] = simplify_calc(std::move(node.children[0]));
      return node;
    default:
      break;
  }
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    if (node.kind == CalcNodeKind::Clamp && !node.clamp_has(static_cast<int>(i))) continue;
    node.children[i] = simplify_calc(std::move(node.children[i]));
  }
  switch (node.kind) {
    case CalcNodeKind::Sum:
      return simplify_sum(std::move(node.children));
    case CalcNodeKind::Product:
      return simplify_product(std::move(node.children));
    case CalcNodeKind::Negate:
      return negate_calc(std::move(node.children[0]));
    case CalcNodeKind::Invert: {
      CalcNode& c = node.children[0];
      if (c.is_leaf() && c.unit == CalcUnit::Number) return CalcNode::leaf(1 / c.value, c.unit);
      if (c.kind == CalcNodeKind::Invert) return std::move(c.children[0]);
      return node;
    }
    case CalcNodeKind::Min:
    case CalcNodeKind::Max:
      return simplify_min_max(std::move(node));
    case CalcNodeKind::Clamp:
      return simplify_clamp(std::move(node));
    default:
      return node;
  }
}

void canonicalize_nan(CalcNode& node) {
  if (node.is_leaf() && std::isnan(node.value))
    node.value = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
  for (auto& c : node.children)
    canonicalize_nan(c);
}

// ---- Queries --------------------------------------------------------------

bool is_container_unit_leaf(const CalcNode& node) {
  auto u = static_cast<std::uint8_t>(node.unit);
  return node.is_leaf() && u >= 10 && u <= 15;
}

bool calc_has_percent(const CalcNode& node) {
  return style_value_any(
      node, [](const CalcNode& n) { return n.is_leaf() && n.unit == CalcUnit::Percent; });
}

bool calc_uses_container_units(const CalcHandle& handle) {
  if (const auto* tree = std::get_if<CalcNode>(&handle->value))
    return style_value_any(*tree, is_container_unit_leaf);
  const std::string& text = std::get<DeferredDeclaration>(handle->value).text;
  const std::string lower = base::ascii_lower(text);
  return lower.find("cq") != std::string::npos || lower.find('\\') != std::string::npos;
}

// The smaller (or larger) of two alike values: NaN wins, and of two
// equal values min prefers -0 and max prefers 0.
double pick_calc_value(double a, double b, bool want_min) {
  if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
  if (a == b) {
    bool neg =
        want_min ? (std::signbit(a) || std::signbit(b)) : (std::signbit(a) && std::signbit(b));
    return neg ? -std::fabs(a) : std::fabs(a);
  }
  return want_min ? std::min(a, b) : std::max(a, b);
}

}  // namespace kernel::style
