#include "runner/media/viewport_media.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "base/fault.h"

namespace runner {

namespace {

using plan::Value;

// The word of a code; codes past the list take its last word.
template <std::size_t N>
Value word(const std::array<std::string_view, N>& words, std::uint8_t code) {
  return plan::text_value(words[std::min<std::size_t>(code, N - 1)]);
}

Value text(std::string_view s) { return plan::text_value(s); }

constexpr std::array<std::string_view, 4> kOrientations = {"portrait-primary", "landscape-primary",
                                                          "portrait-secondary", "landscape-secondary"};

using Feature = Value (*)(const ViewportFacts&);

// The media features, written once; the lookup and the tests walk this table.
constexpr std::pair<std::string_view, Feature> kFeatures[] = {
    {"width", [](const ViewportFacts& f) { return Value::number(f.width); }},
    {"height", [](const ViewportFacts& f) { return Value::number(f.height); }},
    {"devicePixelRatio",
     [](const ViewportFacts& f) {
       return f.device_pixel_ratio ? plan::some_value(Value::number(*f.device_pixel_ratio)) : Value::none();
     }},
    {"keyboardHeight", [](const ViewportFacts& f) { return Value::number(f.keyboard_height); }},
    {"horizontalViewportSegments",
     [](const ViewportFacts& f) { return Value::number(f.horizontal_viewport_segments); }},
    {"verticalViewportSegments", [](const ViewportFacts& f) { return Value::number(f.vertical_viewport_segments); }},
    {"devicePosture", [](const ViewportFacts& f) { return text(f.folded ? "folded" : "continuous"); }},
    {"orientationType",
     [](const ViewportFacts& f) {
       if (f.orientation_known) {
         base::check(f.orientation_type < 4, "orientation type");
         return text(kOrientations[f.orientation_type]);
       }
       return text(f.height < f.width ? "landscape-primary" : "portrait-primary");
     }},
    {"orientationAngle",
     [](const ViewportFacts& f) {
       return Value::number(f.orientation_known ? f.orientation_quarter_turns * 90.0 : 0.0);
     }},
    {"prefersReducedMotion", [](const ViewportFacts& f) { return Value::boolean(f.prefers_reduced_motion); }},
    {"prefersReducedTransparency",
     [](const ViewportFacts& f) { return Value::boolean(f.prefers_reduced_transparency); }},
    {"prefersColorScheme", [](const ViewportFacts& f) { return text(f.prefers_dark ? "dark" : "light"); }},
    {"hover", [](const ViewportFacts& f) { return text(f.hover_none ? "none" : "hover"); }},
    {"anyHover",
     [](const ViewportFacts& f) { return text((f.any_pointer & 4) || !f.hover_none ? "hover" : "none"); }},
    {"pointer",
     [](const ViewportFacts& f) { return word(std::array<std::string_view, 3>{"fine", "coarse", "none"}, f.pointer); }},
    {"anyPointer",
     [](const ViewportFacts& f) {
       std::vector<Value> list;
       if ((f.any_pointer & 1) || f.pointer == 1) list.push_back(text("coarse"));
       if ((f.any_pointer & 2) || f.pointer == 0) list.push_back(text("fine"));
       return plan::list_value(std::move(list));
     }},
    {"dynamicRange", [](const ViewportFacts& f) { return text(f.high_dynamic_range ? "high" : "standard"); }},
    {"fullscreen", [](const ViewportFacts& f) { return Value::boolean(f.fullscreen); }},
    {"screenReader",
     [](const ViewportFacts& f) {
       return word(std::array<std::string_view, 3>{"unknown", "off", "on"}, f.screen_reader);
     }},
    {"colorGamut",
     [](const ViewportFacts& f) {
       return word(std::array<std::string_view, 3>{"srgb", "p3", "rec2020"}, f.color_gamut);
     }},
    {"update",
     [](const ViewportFacts& f) { return word(std::array<std::string_view, 3>{"fast", "slow", "none"}, f.update); }},
    {"prefersContrast",
     [](const ViewportFacts& f) {
       return word(std::array<std::string_view, 4>{"no-preference", "more", "less", "custom"}, f.prefers_contrast);
     }},
    {"displayMode",
     [](const ViewportFacts& f) {
       return word(std::array<std::string_view, 7>{"standalone", "browser", "fullscreen", "minimal-ui",
                                                   "window-controls-overlay", "picture-in-picture", "tabbed"},
                   f.display_mode);
     }},
};

}  // namespace

std::optional<plan::Value> media_feature_value(const ViewportFacts& facts, std::string_view name) {
  for (const auto& [feature, read] : kFeatures)
    if (feature == name) return read(facts);
  return std::nullopt;
}

std::string write_orientation_lock_json(const OrientationLock& lock) {
  std::string out = fmt::format("{{\"types\":{},\"orientations\":[", lock.types);
  constexpr std::pair<std::uint8_t, std::string_view> kBits[] = {
      {1, "portrait-primary"}, {2, "portrait-secondary"}, {4, "landscape-primary"}, {8, "landscape-secondary"}};
  bool first = true;
  for (const auto& [bit, name] : kBits) {
    if (!(lock.types & bit)) continue;
    if (!first) out += ',';
    first = false;
    fmt::format_to(std::back_inserter(out), "\"{}\"", name);
  }
  fmt::format_to(std::back_inserter(out), "],\"natural\":{},\"current\":{},\"by\":[", lock.natural, lock.current);
  for (std::size_t i = 0; i < lock.by.size(); ++i) {
    if (i) out += ',';
    // Holder words are plain words and go out as they stand; a quotation
    // mark, backslash or control character is escaped so the record stays
    // JSON whatever a holder is called.
    fmt::format_to(std::back_inserter(out), "[{},\"", lock.by[i].id);
    for (char ch : lock.by[i].word) {
      auto c = static_cast<unsigned char>(ch);
      if (ch == '"' || ch == '\\')
        (out += '\\') += ch;
      else if (c < 0x20)
        fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
      else
        out += ch;
    }
    out += "\"]";
  }
  out += "]}";
  return out;
}

}  // namespace runner
