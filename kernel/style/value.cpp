#include "kernel/style/value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "base/debug_text.h"
#include "kernel/style/numtext.h"

namespace kernel::style {

std::string_view property_name(PropertyId id) {
  std::uint16_t begin = id == 0 ? 0 : kPropertyNameEnds[id - 1];
  return kPropertyNameText.substr(begin, kPropertyNameEnds[id] - begin);
}

std::optional<PropertyId> property_by_name(std::string_view name) {
  for (PropertyId id = 0; id < kPropertyCount; ++id)
    if (property_name(id) == name) return id;
  return std::nullopt;
}

void write_property_debug_name(PropertyId id, std::string& out) {
  bool word_start = true;
  for (char c : property_name(id)) {
    if (c == '_' || c == '-' || c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
      word_start = true;
      continue;
    }
    if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word_start = false;
    out.push_back(c);
  }
}

bool operator==(const StyleLength& a, const StyleLength& b) {
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case LengthTag::Auto:
      return true;
    case LengthTag::Calc:
      return a.calc == b.calc;
    case LengthTag::Sizing:
      return a.b0 == b.b0;
    default:
      return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 &&
             std::bit_cast<std::uint32_t>(a.value) == std::bit_cast<std::uint32_t>(b.value) &&
             std::bit_cast<std::uint32_t>(a.value2) == std::bit_cast<std::uint32_t>(b.value2);
  }
}

namespace {

constexpr double kLengthLimit = 33554432.0;

// The value narrowed to a 32-bit float when that loses nothing.
std::optional<float> exact_f32(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  auto f = static_cast<float>(v);
  if (static_cast<double>(f) != v) return std::nullopt;
  return f;
}

bool is_segment_env(const CalcNode& n) {
  return n.kind == CalcNodeKind::Env && n.a <= 5 && n.a != kEnvSafeAreaInset;
}

}  // namespace

StyleLength make_style_length(CalcNode tree) {
  StyleLength out;
  if (tree.is_leaf()) {
    if (tree.unit == CalcUnit::Percent) {
      if (auto f = exact_f32(tree.value)) return StyleLength::percent(*f);
    } else if (tree.unit == CalcUnit::Px) {
      double v = tree.value;
      if (std::isnan(v)) return StyleLength::px(0);
      v = std::clamp(v, -kLengthLimit, kLengthLimit);
      float f = static_cast<float>(v);
      return StyleLength::px(f == 0 ? 0.0f : f);
    } else if (is_relative_unit(tree.unit)) {
      if (auto f = exact_f32(tree.value)) {
        out.tag = LengthTag::Relative;
        out.b0 = static_cast<std::uint8_t>(tree.unit);
        out.value = *f;
        return out;
      }
    }
  } else if (tree.kind == CalcNodeKind::Env && tree.a == kEnvSafeAreaInset) {
    out.tag = LengthTag::SafeArea;
    out.b0 = tree.b;
    return out;
  } else if (is_segment_env(tree)) {
    out.tag = LengthTag::Segment;
    out.b0 = tree.b;
    out.b1 = tree.c;
    out.b2 = tree.a;
    return out;
  } else if (tree.kind == CalcNodeKind::Sum && tree.children.size() == 2 &&
             tree.children[0].is_leaf()) {
    const CalcNode& first = tree.children[0];
    const CalcNode& second = tree.children[1];
    if (first.unit == CalcUnit::Percent && second.is_leaf() && second.unit == CalcUnit::Px) {
      auto p = exact_f32(first.value), x = exact_f32(second.value);
      if (p && x) {
        out.tag = LengthTag::PercentPx;
        out.value = *p;
        out.value2 = *x;
        return out;
      }
    }
    if (first.unit == CalcUnit::Px && first.value != 0) {
      if (auto x = exact_f32(first.value)) {
        if (second.kind == CalcNodeKind::Env && second.a == kEnvSafeAreaInset) {
          out.tag = LengthTag::SafeArea;
          out.b0 = second.b;
          out.value = *x;
          return out;
        }
        if (is_segment_env(second)) {
          out.tag = LengthTag::Segment;
          out.b0 = second.b;
          out.b1 = second.c;
          out.b2 = second.a;
          out.value = *x;
          return out;
        }
      }
    }
  }
  out.tag = LengthTag::Calc;
  out.calc = intern_calc(std::move(tree));
  return out;
}

void set_declaration(DeclarationList& list, PropertyId property, DeclaredValue value) {
  auto it = std::lower_bound(list.begin(), list.end(), property,
                             [](const Declaration& d, PropertyId p) { return d.property < p; });
  bool found = it != list.end() && it->property == property;
  if (value.is_none()) {
    if (found) list.erase(it);
    return;
  }
  if (found) {
    it->value = std::move(value);
  } else {
    list.insert(it, Declaration{property, std::move(value)});
  }
}

std::string_view StyleError::message() const {
  if (kind == StyleErrorKind::WrongKind) return expected;
  if (!reason.empty()) return reason;
  return kStyleErrorKindNames[static_cast<int>(kind)];
}

namespace {

constexpr std::string_view kRefusalNames[] = {
    "IndexCount", "IndexForm", "IndexRange", "UnknownVariable", "RetiredRegion", "Unlinked",
};
constexpr std::string_view kRegionNames[] = {
    "SafeAreaCorners", "LayoutMargins",          "LayoutMarginsCorners",
    "ReadableContent", "ReadableContentCorners",
};
constexpr std::string_view kSideNames[] = {"Top", "Right", "Bottom", "Left"};

void write_refusal(base::DebugWriter& w, const EnvRefusal& r) {
  auto name = kRefusalNames[static_cast<int>(r.kind)];
  if (r.kind != EnvRefusal::Kind::RetiredRegion) {
    w.unit_variant(name);
    return;
  }
  w.begin_tuple(name);
  w.raw(kRegionNames[static_cast<int>(r.region)]);
  w.raw(kSideNames[static_cast<int>(r.side)]);
  w.end_tuple();
}

}  // namespace

void write_env_refusal_debug(const EnvRefusal& r, std::string& out, bool pretty) {
  base::DebugWriter w(out, pretty);
  write_refusal(w, r);
}

void write_style_error_debug(const StyleError& e, std::string& out, bool pretty) {
  base::DebugWriter w(out, pretty);
  w.begin_struct(kStyleErrorKindNames[static_cast<int>(e.kind)]);
  std::string name;
  write_property_debug_name(e.style, name);
  w.field("style").raw(name);
  switch (e.kind) {
    case StyleErrorKind::WrongKind:
      w.field("expected").text(e.expected);
      break;
    case StyleErrorKind::BadEnv:
      w.field("refusal");
      write_refusal(w, e.refusal);
      break;
    case StyleErrorKind::BadComparison:
    case StyleErrorKind::BadTextStroke:
    case StyleErrorKind::BadBackdropFilter:
      w.field("reason").text(e.reason);
      break;
    default:
      break;
  }
  w.end_struct();
}

std::string style_error_debug(const StyleError& e) {
  std::string out;
  write_style_error_debug(e, out);
  return out;
}

std::expected<std::string, StyleError> style_input_as_text(const StyleInput& input,
                                                           PropertyId property) {
  std::string out;
  if (auto* n = std::get_if<StyleInput::Number>(&input.v)) {
    append_f64(out, n->value);
  } else if (auto* p = std::get_if<StyleInput::Percent>(&input.v)) {
    append_f64(out, p->value);
    out.push_back('%');
  } else if (std::holds_alternative<StyleInput::Auto>(input.v)) {
    out = "auto";
  } else if (auto* t = std::get_if<StyleInput::Text>(&input.v)) {
    out = t->text;
  } else {
    return std::unexpected(StyleError::wrong_kind(property, "text"));
  }
  return out;
}

}  // namespace kernel::style
