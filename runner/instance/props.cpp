#include "runner/instance/props.h"

#include <cmath>
#include <optional>
#include <utility>

#include "base/debug_text.h"
#include "kernel/attributes/attributes.h"
#include "kernel/chrome/svg_text.h"
#include "num/js_number.h"
#include "runner/instance/sites.h"
#include "runner/vm/json_text.h"

namespace runner {
namespace {

using plan::Value;
using Result = std::expected<AcceptedProp, PropRefusal>;

// Keys the conversion treats by name.
constexpr std::uint16_t kImageSource = kernel::attributes::key::imageSource;
constexpr std::uint16_t kAccessibilityLabel = kernel::attributes::key::accessibilityLabel;
constexpr std::uint16_t kPopover = kernel::attributes::key::popover;
constexpr std::uint16_t kBackgroundMaterial = kernel::attributes::key::backgroundMaterial;
constexpr std::uint16_t kWakelock = kernel::attributes::key::wakelock;
constexpr std::uint16_t kDecorations = kernel::attributes::key::decorations;
constexpr std::uint16_t kAtomFaces = kernel::attributes::key::atomFaces;
constexpr std::uint16_t kOrientationLock = kernel::attributes::key::orientationlock;
constexpr std::uint16_t kKeepMounted = kernel::attributes::key::keepMounted;
constexpr std::uint16_t kNavigationVisit = kernel::attributes::key::navigationVisit;
constexpr std::uint16_t kRoleDescription = kernel::attributes::key::accessibilityRoleDescription;
constexpr std::size_t kKeepMountedMax = 64;

// Text props where the empty text means no value.
constexpr std::uint16_t kEmptyIsAbsent[] = {22,  23,  24,  28,  39,  48,  57,  58,
                                            62,  73,  221, 224, 230, 232, 234, 235,
                                            240, 256, 257, 258, 294, 309, 321};
// Integer props with a range, both ends included.
struct IntRange {
  std::uint16_t key;
  std::int64_t lo, hi;
};
constexpr IntRange kIntRanges[] = {
    {81, 1, 2147483647}, {82, -1, 2147483647}, {388, 0, 2147483647}, {389, 1, 2147483647}};

template <typename T, std::size_t N>
bool contains(const T (&keys)[N], std::uint16_t key) {
  for (const T& k : keys)
    if (k == key) return true;
  return false;
}

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool blank(std::string_view t) {
  for (char c : t)
    if (!is_white(c)) return false;
  return true;
}

Result accept(std::uint16_t storage, PropValue v) {
  return AcceptedProp{storage, std::move(v)};
}
std::unexpected<PropRefusal> absent(std::uint16_t key) {
  return std::unexpected(PropRefusal{Absent{key}});
}
std::unexpected<PropRefusal> wrong(std::uint16_t key, const Value& v) {
  return std::unexpected(wrong_value_refusal(key, v));
}

PropText bool_text(bool b) {
  return PropText(b ? "true" : "false");
}

// The keepMounted list: at most 64 elements, each (seen through one option,
// none skipped) a value with a row key text; kept as the list's JSON text.
// The decorations record (the text and its named spans) as the JSON object
// the front end reads; offsets are truncated and clamped to u32.
Result decorations(std::uint16_t storage, const Value& v) {
  if (!v.is_record() || v.elements().size() != 2) return wrong(storage, v);
  const Value& text = v.elements()[0];
  const Value& spans = v.elements()[1];
  if (!text.is_text() || !spans.is_list()) return wrong(storage, v);
  auto offset = [](double n) {
    const double t = std::trunc(n);
    if (t <= 0) return std::uint32_t{0};
    if (t >= 4294967295.0) return std::uint32_t{4294967295u};
    return static_cast<std::uint32_t>(t);
  };
  std::string json = "{\"spans\":[";
  bool first = true;
  for (const Value& span : spans.elements()) {
    if (!span.is_record() || span.elements().size() != 3) return wrong(storage, v);
    const Value& name = span.elements()[0];
    const Value& start = span.elements()[1];
    const Value& end = span.elements()[2];
    if (!name.is_text() || !start.is_number() || !end.is_number() ||
        !std::isfinite(start.as_number()) || !std::isfinite(end.as_number())) {
      return wrong(storage, v);
    }
    if (!first) json += ',';
    first = false;
    json += "{\"end\":" + std::to_string(offset(end.as_number())) + ",\"name\":";
    push_json_string(name.as_text(), json);
    json += ",\"start\":" + std::to_string(offset(start.as_number())) + "}";
  }
  json += "],\"value\":";
  push_json_string(text.as_text(), json);
  json += '}';
  return accept(storage, PropText(json));
}

// The atomFaces list: each face a record of eight texts, written as an
// object whose members stand in ascending name order.
Result atom_faces(std::uint16_t storage, const Value& v) {
  static constexpr std::pair<std::string_view, std::size_t> kMembers[] = {
      {"ariaLabel", 7}, {"backgroundColor", 5}, {"color", 4},  {"direction", 6},
      {"icon", 2},      {"label", 1},           {"source", 0}, {"title", 3}};
  if (!v.is_list()) return wrong(storage, v);
  std::string json = "[";
  bool first = true;
  for (const Value& face : v.elements()) {
    if (!face.is_record() || face.elements().size() != 8) return wrong(storage, v);
    for (const Value& field : face.elements()) {
      if (!field.is_text()) return wrong(storage, v);
    }
    if (!first) json += ',';
    first = false;
    json += '{';
    for (std::size_t m = 0; m < std::size(kMembers); ++m) {
      if (m != 0) json += ',';
      push_json_string(kMembers[m].first, json);
      json += ':';
      push_json_string(face.elements()[kMembers[m].second].as_text(), json);
    }
    json += '}';
  }
  json += ']';
  return accept(storage, PropText(json));
}

Result keep_mounted(std::uint16_t storage, const Value& v) {
  if (!v.is_list() || v.elements().size() > kKeepMountedMax) return wrong(storage, v);
  for (const Value& e : v.elements()) {
    const Value* seen = &e;
    if (e.is_option()) {
      seen = e.option_value();
      if (!seen) continue;
    }
    if (!value_key_text(*seen)) return wrong(storage, v);
  }
  std::string json;
  write_value_json(v, json, &push_json_number);
  return accept(storage, PropText(json));
}

// The checks some props make on the converted text.
Result check_text(std::uint8_t node_kind, std::uint16_t storage, const Value& v, PropText text) {
  std::string_view t = text.view();
  if (contains(kEmptyIsAbsent, storage)) {
    if (t.empty()) return absent(storage);
  } else if (storage == kAccessibilityLabel) {
    if (t.empty() && node_kind != kImageNodeKind) return absent(storage);
  } else if (storage == kRoleDescription) {
    if (blank(t)) return absent(storage);
  } else if (storage == kBackgroundMaterial) {
    if (t == "none") return absent(storage);
  } else if (storage == kWakelock) {
    if (t != "none" && t != "screen") return wrong(storage, v);
  } else if (storage == kOrientationLock) {
    static constexpr std::string_view kLocks[] = {"any",
                                                  "none",
                                                  "natural",
                                                  "current",
                                                  "portrait",
                                                  "landscape",
                                                  "portrait-primary",
                                                  "landscape-primary",
                                                  "portrait-secondary",
                                                  "landscape-secondary"};
    bool ok = false;
    for (std::string_view w : kLocks)
      ok |= t == w;
    if (!ok) return wrong(storage, v);
  } else {
    using kernel::chrome::svg_length_text_ok;
    bool ok = true;
    switch (storage) {
      case 129:
      case 130:
      case 131:
      case 132:
      case 135:
      case 136:
      case 137:
      case 147:
      case 148:
        ok = svg_length_text_ok({}, false, t);
        break;
      case 149:
        ok = svg_length_text_ok({"left", "center", "right"}, false, t);
        break;
      case 150:
        ok = svg_length_text_ok({"top", "center", "bottom"}, false, t);
        break;
      case 143:
      case 144:
      case 145:
      case 146:
        ok = svg_length_text_ok({}, true, t);
        break;
      default:
        break;
    }
    if (!ok) return wrong(storage, v);
  }
  return accept(storage, std::move(text));
}

// Conversion by the prop's kind, then the checks by key.
Result convert(std::uint8_t node_kind, std::uint16_t storage, const Value& v) {
  switch (kernel::attributes::attribute_kind(storage)) {
    case PropKind::Str: {
      if (v.is_text()) return check_text(node_kind, storage, v, PropText::sharing(v));
      if (v.is_number()) {
        std::string s;
        num::push_js_number(s, v.as_number());
        return check_text(node_kind, storage, v, PropText(s));
      }
      return wrong(storage, v);
    }
    case PropKind::Bool:
      if (v.is_bool()) return accept(storage, v.as_bool());
      return wrong(storage, v);
    case PropKind::Int: {
      if (!v.is_number()) return wrong(storage, v);
      const double d = v.as_number();
      // 2^63 is exact as a double; the cast below is defined only inside it.
      constexpr double kTwo63 = 9223372036854775808.0;
      if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwo63 || d >= kTwo63)
        return wrong(storage, v);
      const auto i = static_cast<std::int64_t>(d);
      for (const IntRange& r : kIntRanges)
        if (r.key == storage && (i < r.lo || i > r.hi)) return wrong(storage, v);
      return accept(storage, i);
    }
    case PropKind::Num:
      if (v.is_number()) return accept(storage, v.as_number());
      return wrong(storage, v);
  }
  base::internal_fault("prop kind out of range");
}

}  // namespace

PropText PropText::sharing(const Value& text) {
  base::check(text.is_text(), "a prop text from a value that is not a text");
  return PropText(text);
}

PropRefusal wrong_value_refusal(std::uint16_t key, const Value& value) {
  return WrongValue{key, plan::clone_value(value)};
}

std::expected<AcceptedProp, PropRefusal> prop_value_from_value(std::uint8_t node_kind,
                                                               std::uint16_t key,
                                                               const Value& value) {
  const std::uint16_t storage = kernel::attributes::attribute_storage_index(key);
  if (storage == kernel::attributes::kNoStorage)
    return std::unexpected(PropRefusal{UnknownProp{key}});
  const Value* v = &value;
  // popover and navigationVisit look through any depth of options.
  if (storage == kPopover || storage == kNavigationVisit) {
    while (v->is_option()) {
      v = v->option_value();
      if (!v) return absent(storage);
    }
  }
  if (kernel::attributes::admits_option_bool(storage)) {
    const bool str = kernel::attributes::attribute_kind(storage) == PropKind::Str;
    if (v->is_bool() && str) return accept(storage, bool_text(v->as_bool()));
    if (v->is_option()) {
      const Value* inner = v->option_value();
      if (!inner) return absent(storage);
      if (!inner->is_bool()) return wrong(storage, *v);
      if (str) return accept(storage, bool_text(inner->as_bool()));
      return accept(storage, inner->as_bool());
    }
  }
  if (storage == kDecorations) return decorations(storage, *v);
  if (storage == kAtomFaces) return atom_faces(storage, *v);
  if (storage == kKeepMounted) return keep_mounted(storage, *v);
  return convert(node_kind, storage, *v);
}

PropValue resolve_symbol_source(const plan::Plan& plan, std::uint16_t storage_key,
                                PropValue value) {
  constexpr std::string_view kSymbol = "symbol:";
  const auto* text = std::get_if<PropText>(&value);
  if (storage_key != kImageSource || !text || !text->view().starts_with(kSymbol)) return value;
  const std::string_view t = text->view();
  const bool by_platform = t.size() >= 10 && t.substr(7, 3) == "sf/";
  const std::string_view wanted = by_platform ? t.substr(10) : t.substr(kSymbol.size());
  auto str = [&](plan::StrId id) { return plan::plan_string(plan.strings, id).value_or(""); };
  for (const plan::IconRow& row : plan.icons) {
    if (str(by_platform ? row.sf : row.name) != wanted) continue;
    auto icon = kernel::chrome::icon_reference_from_parts(str(row.sf), str(row.view_box),
                                                          str(row.path), str(row.svg));
    if (!icon) return value;
    std::string out(kSymbol);
    kernel::chrome::write_icon_reference(out, *icon);
    return PropText(out);
  }
  return value;
}

std::string prop_value_text(const PropValue& value) {
  std::string out;
  base::DebugWriter w(out);
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PropText>) {
          w.begin_tuple("Str").text(v.view()).end_tuple();
        } else if constexpr (std::is_same_v<T, bool>) {
          w.begin_tuple("Bool").boolean(v).end_tuple();
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          w.begin_tuple("Int").i64(v).end_tuple();
        } else {
          std::string n;
          num::push_js_number(n, v);
          w.begin_tuple("Num").raw(n).end_tuple();
        }
      },
      value);
  return out;
}

std::string prop_refusal_text(const PropRefusal& refusal) {
  std::string out;
  base::DebugWriter w(out);
  std::visit(
      [&](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, UnknownProp>) {
          w.begin_struct("UnknownProp").field("key").u64(r.key).end_struct();
        } else if constexpr (std::is_same_v<T, WrongValue>) {
          w.begin_struct("WrongValue").field("key").u64(r.key).field("value");
          w.raw(plan::value_debug_string(r.value)).end_struct();
        } else {
          w.begin_struct("Absent").field("key").u64(r.key).end_struct();
        }
      },
      refusal);
  return out;
}

}  // namespace runner
