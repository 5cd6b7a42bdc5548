#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "kernel/chrome/node/session_change.h"

namespace kernel::chrome {
namespace {

using arena::ControlFontRow;
using arena::ControlFonts;
using arena::StyleSession;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

ControlFontRow row(float size, std::string name = "System") {
  ControlFontRow r;
  r.name = std::move(name);
  r.size = size;
  return r;
}

StyleSession session() {
  StyleSession s;
  auto fonts = std::make_shared<ControlFonts>();
  fonts->base = ControlFonts::Base{row(13), row(13), row(13)};
  fonts->bar = row(11);
  s.fonts = fonts;
  s.layout_rect = {0, 0, 800, 600};
  s.size_pair = {800, 600};
  return s;
}

TEST(StyleSessionChange, EqualityComparesFloatsAsFloats) {
  StyleSession a = session(), b = session();
  EXPECT_TRUE(style_sessions_equal(a, b));
  b.layout_rect[0] = -0.0f;  // 0 equals -0
  EXPECT_TRUE(style_sessions_equal(a, b));
  b.metrics[2] = kNan;
  a.metrics[2] = kNan;  // NaN equals nothing, itself included
  EXPECT_FALSE(style_sessions_equal(a, b));
  a = session();
  b = session();
  b.insets = std::array<float, 4>{0, 0, 0, 0};  // present against absent
  EXPECT_FALSE(style_sessions_equal(a, b));
  b = session();
  b.role_colors[5] = style::Color::from_rgba(0x123456FF);
  EXPECT_FALSE(style_sessions_equal(a, b));
  // Custom values by contents, not by identity.
  a.custom_values = std::make_shared<std::map<std::string, std::string>>(std::map<std::string, std::string>{{"a", "1"}});
  b = session();
  b.custom_values = std::make_shared<std::map<std::string, std::string>>(std::map<std::string, std::string>{{"a", "1"}});
  EXPECT_TRUE(style_sessions_equal(a, b));
  // Fonts by contents: a separately built equal font table is equal.
  b.fonts = std::make_shared<ControlFonts>(*a.fonts);
  EXPECT_TRUE(style_sessions_equal(a, b));
}

TEST(StyleSessionChange, Validity) {
  struct Case {
    const char* what;
    std::function<void(StyleSession&)> change;
    bool valid;
  };
  auto fonts = [](StyleSession& s) -> ControlFonts& {
    auto copy = std::make_shared<ControlFonts>(*s.fonts);
    s.fonts = copy;
    return *copy;
  };
  const Case cases[] = {
      {"as built", [](StyleSession&) {}, true},
      {"field font size 0", [&](StyleSession& s) { fonts(s).base->field.size = 0; }, false},
      {"bar font NaN", [&](StyleSession& s) { fonts(s).bar->size = kNan; }, false},
      {"button size row negative",
       [&](StyleSession& s) { fonts(s).button_sizes = ControlFonts::BySize{std::nullopt, row(-1)}; }, false},
      {"absent field size rows", [&](StyleSession& s) { fonts(s).field_sizes = ControlFonts::BySize{}; }, true},
      {"no fonts at all", [](StyleSession& s) { s.fonts = nullptr; }, true},
      {"layout width 0", [](StyleSession& s) { s.layout_rect[2] = 0; }, true},
      {"layout width -0", [](StyleSession& s) { s.layout_rect[2] = -0.0f; }, true},
      {"layout width -1", [](StyleSession& s) { s.layout_rect[2] = -1; }, false},
      {"layout height infinite", [](StyleSession& s) { s.layout_rect[3] = kInf; }, false},
      {"layout x negative", [](StyleSession& s) { s.layout_rect[0] = -50; }, true},
      {"layout y NaN", [](StyleSession& s) { s.layout_rect[1] = kNan; }, false},
      {"metric infinite", [](StyleSession& s) { s.metrics[3] = -kInf; }, false},
      {"block NaN", [](StyleSession& s) { s.block = std::array<float, 20>{}; (*s.block)[19] = kNan; }, false},
      {"second group negative", [](StyleSession& s) { s.second_group = std::array<float, 4>{-1, -2, 0, 0}; }, true},
      {"second group infinite", [](StyleSession& s) { s.second_group = std::array<float, 4>{kInf, 0, 0, 0}; }, false},
      {"pair negative", [](StyleSession& s) { s.pair = std::array<float, 2>{0, -1}; }, false},
      {"insets -0", [](StyleSession& s) { s.insets = std::array<float, 4>{-0.0f, 0, 0, 0}; }, true},
      {"insets negative", [](StyleSession& s) { s.insets = std::array<float, 4>{0, 0, -3, 0}; }, false},
      {"segment NaN", [](StyleSession& s) { s.segment_rects = {{0, kNan, 1, 1}}; }, false},
  };
  for (const Case& k : cases) {
    StyleSession s = session();
    k.change(s);
    EXPECT_EQ(style_session_is_valid(s), k.valid) << k.what;
  }
}

TEST(StyleSessionChange, SegmentGrids) {
  const StyleSession base = session();
  std::array<float, 4> r{0, 0, 10, 10};
  struct Case {
    std::uint8_t rows, columns;
    std::size_t rects;
    bool accepted;
  };
  const Case cases[] = {
      {2, 3, 6, true}, {2, 3, 5, false}, {1, 1, 0, true}, {1, 1, 1, false},
      {0, 3, 0, false}, {3, 0, 0, false}, {255, 255, 65025, true}, {1, 2, 2, true},
  };
  for (const Case& k : cases) {
    auto out = session_with_segments(base, k.rows, k.columns, std::vector<std::array<float, 4>>(k.rects, r));
    EXPECT_EQ(out.has_value(), k.accepted) << int{k.rows} << "x" << int{k.columns} << " " << k.rects;
    if (out) {
      EXPECT_EQ(out->segment_rows, k.rows);
      EXPECT_EQ(out->segment_rects.size(), k.rects);
    } else {
      EXPECT_EQ(out.error(), SessionError::InvalidSegments);
    }
  }
  auto nan = session_with_segments(base, 1, 2, {{0, 0, 1, 1}, {kNan, 0, 1, 1}});
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error(), SessionError::InvalidSegments);
}

TEST(StyleSessionChange, Classification) {
  const StyleSession a = session();
  EXPECT_TRUE(classify_session_change(a, session()).equal);

  StyleSession moved = session();
  moved.layout_rect = {0, 0, 1024, 768};
  SessionChange c = classify_session_change(a, moved);
  EXPECT_FALSE(c.equal);
  EXPECT_TRUE(c.rectangle_only);
  EXPECT_FALSE(c.fonts_changed || c.text_scale_changed || c.insets_changed);

  StyleSession resized = moved;
  resized.text_scale = 1.2f;
  resized.insets = std::array<float, 4>{0, 0, 20, 0};
  auto fonts = std::make_shared<ControlFonts>(*a.fonts);
  fonts->bar = row(12);
  resized.fonts = fonts;
  c = classify_session_change(a, resized);
  EXPECT_FALSE(c.rectangle_only);
  EXPECT_TRUE(c.fonts_changed && c.text_scale_changed && c.insets_changed);

  StyleSession flags = session();
  flags.text_flags[1] = 1;
  c = classify_session_change(a, flags);
  EXPECT_TRUE(c.text_scale_changed);
  EXPECT_FALSE(c.fonts_changed || c.insets_changed || c.rectangle_only);

  // A font name change is a font change even when the sizes stay.
  StyleSession renamed = session();
  auto named = std::make_shared<ControlFonts>(*a.fonts);
  named->base->button.name = "Other";
  renamed.fonts = named;
  EXPECT_TRUE(classify_session_change(a, renamed).fonts_changed);
}

TEST(StyleSessionChange, PinnedSizePair) {
  StyleSession s = session();
  const std::array<float, 2> pinned{320, 480};
  EXPECT_EQ(effective_size_pair(s, true, pinned), pinned);
  EXPECT_EQ(effective_size_pair(s, false, pinned), s.size_pair);
  EXPECT_TRUE(pin_after_install(true, false, pinned, s));
  EXPECT_FALSE(pin_after_install(true, true, pinned, s));  // an update from layout clears the pin
  s.size_pair = pinned;
  EXPECT_FALSE(pin_after_install(true, false, pinned, s));
  EXPECT_FALSE(pin_after_install(false, false, {0, 0}, s));
}

}  // namespace
}  // namespace kernel::chrome
