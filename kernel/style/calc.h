#pragma once
// Calculation trees: what a calc(), min(), max() or clamp() length is held as,
// the process-wide table that interns them under shared handles, and the
// simplifier that puts equal calculations into one canonical form.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kernel/style/schema.gen.h"

namespace kernel::style {

// Unit codes are fixed: canonical keys and compact lengths carry them.
enum class CalcUnit : std::uint8_t {
  Vw = 0,
  Vh,
  Vmin,
  Vmax,
  Svw,
  Svh,
  Lvw,
  Lvh,
  Dvw,
  Dvh,
  Cqw,
  Cqh,
  Cqi,
  Cqb,
  Cqmin,
  Cqmax,
  Number = 16,
  Percent = 17,
  Px = 18,
  Em = 19,  // never stored in a tree
  Rem = 20,
};
inline bool is_relative_unit(CalcUnit u) {
  return static_cast<std::uint8_t>(u) <= 15;
}
// "vw" .. "cqmax" for the relative units, "px", "rem", "%" and "" for a number.
std::string_view calc_unit_name(CalcUnit u);

enum class CalcNodeKind : std::uint8_t {
  Leaf,
  Env,
  Var,
  ObservationVar,
  SegmentVar,
  Sum,
  Product,
  Negate,
  Invert,
  Min,
  Max,
  Clamp,
};

// One node. Children are owned by their parent; copying a node copies the
// tree and references shared name texts again.
struct CalcNode {
  CalcNodeKind kind = CalcNodeKind::Leaf;
  CalcUnit unit = CalcUnit::Number;  // Leaf
  // Env: kind, index, second index. SegmentVar: field, x, y.
  // ObservationVar: prefix kind (0 none, 1 native, 2 near, 3 far, 4 named), family, edge.
  std::uint8_t a = 0, b = 0, c = 0;
  std::uint8_t prefix_code = 0;             // ObservationVar: the native number or target code
  std::uint8_t clamp_present = 0;           // Clamp: bit 0 lower, bit 1 value, bit 2 upper
  bool has_fallback = false;                // Var, ObservationVar, SegmentVar: children[0]
  double value = 0;                         // Leaf
  std::shared_ptr<const std::string> name;  // Var: "--name"; ObservationVar: target name
  // Sum, Product, Min, Max: operands. Negate, Invert: one child. Clamp: three
  // (lower, value, upper; absent ones are placeholders). References: the fallback.
  std::vector<CalcNode> children;

  static CalcNode leaf(double v, CalcUnit u) {
    CalcNode n;
    n.value = v;
    n.unit = u;
    return n;
  }
  static CalcNode env(std::uint8_t kind, std::uint8_t index, std::uint8_t index2 = 0) {
    CalcNode n;
    n.kind = CalcNodeKind::Env;
    n.a = kind;
    n.b = index;
    n.c = index2;
    return n;
  }
  static CalcNode list(CalcNodeKind kind, std::vector<CalcNode> items) {
    CalcNode n;
    n.kind = kind;
    n.children = std::move(items);
    return n;
  }
  static CalcNode wrap(CalcNodeKind kind, CalcNode child) {
    CalcNode n;
    n.kind = kind;
    n.children.push_back(std::move(child));
    return n;
  }
  bool is_leaf() const { return kind == CalcNodeKind::Leaf; }
  bool clamp_has(int part) const { return (clamp_present >> part) & 1; }

  friend bool operator==(const CalcNode& a, const CalcNode& b);
};

// The words of env() names and of the built-in var() names.
inline constexpr std::string_view kEnvSideWords[] = {"top", "right", "bottom", "left"};
inline constexpr std::string_view kTitlebarWords[] = {"x", "y", "width", "height"};
inline constexpr std::string_view kKeyboardWords[] = {"top",  "right", "bottom",
                                                      "left", "width", "height"};
inline constexpr std::string_view kInsetFamilyWords[] = {"safe-area-inset-",
                                                         "keyboard-inset-",
                                                         "keyboard-undocked-inset-",
                                                         "safe-area-corners-inset-",
                                                         "layout-margins-inset-",
                                                         "layout-margins-corners-inset-",
                                                         "readable-content-inset-",
                                                         "readable-content-corners-inset-",
                                                         "readable-content-guide-inset-",
                                                         "system-minimum-layout-margins-inset-",
                                                         "bar-inset-"};
inline constexpr std::string_view kInsetEdgeWords[] = {"top",  "right", "bottom",
                                                       "left", "start", "end"};
inline constexpr std::string_view kNearTargetWords[] = {"owner", "parent", "navigation",
                                                        "tab",   "split",  "column"};
inline constexpr std::string_view kFarTargetWords[] = {
    "presenter", "session", "root", "window", "tab-content", "window-content", "screen"};
inline constexpr std::string_view kSegmentFieldWords[] = {"width", "height", "top",
                                                          "left",  "bottom", "right"};

// Env kinds made by the grammar.
inline constexpr std::uint8_t kEnvSafeAreaInset = 6;
inline constexpr std::uint8_t kEnvTitlebarArea = 8;
inline constexpr std::uint8_t kEnvKeyboardInset = 9;

// A declaration that still holds var() or env() and is read only once a
// node's values are known.
struct DeferredDeclaration {
  std::string text;
  PropertyId property = 0;
};
using InternedCalc = std::variant<CalcNode, DeferredDeclaration>;

struct CalcRecord {
  InternedCalc value;
  std::shared_ptr<const std::string> key;
  std::uint64_t number = 0;
};
// Equal calculations share one record while a handle to it lives, so handles
// compare by identity.
using CalcHandle = std::shared_ptr<const CalcRecord>;

CalcHandle intern_calc(InternedCalc value);
void encode_calc_key(const CalcNode& node, std::string& out);
// Records alive in the intern table (for tests and reports).
std::size_t calc_intern_live_count();

// Folds what needs no base size and orders terms canonically.
CalcNode simplify_calc(CalcNode node);
// Every NaN leaf value becomes the one canonical quiet NaN.
void canonicalize_nan(CalcNode& node);

// The smaller (or larger) of two alike values, as min() and max() choose:
// NaN wins, and of two equal values min prefers -0 and max prefers 0.
double pick_calc_value(double a, double b, bool want_min);

// Depth first, the node before its children; true at the first match.
template <typename Pred>
bool style_value_any(const CalcNode& node, Pred&& pred) {
  if (pred(node)) return true;
  for (std::size_t i = 0; i < node.children.size(); ++i) {
    if (node.kind == CalcNodeKind::Clamp && !node.clamp_has(static_cast<int>(i))) continue;
    if (style_value_any(node.children[i], pred)) return true;
  }
  return false;
}
bool is_container_unit_leaf(const CalcNode& node);
bool calc_uses_container_units(const CalcHandle& handle);
bool calc_has_percent(const CalcNode& node);

}  // namespace kernel::style
