#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kernel/computed/session_dependence.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::computed {
namespace {

namespace prop = kernel::style::prop;
using arena::Arena;
using arena::NodeHandle;
using arena::NodeKind;
using arena::StyleSession;

std::shared_ptr<style::StyleRecord> record(style::PropertyId p, std::string_view text) {
  auto r = std::make_shared<style::StyleRecord>();
  auto parsed = style::parse_style_value(*r, p, style::StyleInput::text(std::string(text)));
  EXPECT_TRUE(parsed.has_value()) << style::property_name(p) << ": " << text;
  return r;
}

StyleSession sized(float width, float height) {
  StyleSession s;
  s.size_pair = {width, height};
  return s;
}

TEST(SessionDependence, DeclarationsThatResolveDifferently) {
  struct Case {
    style::PropertyId property;
    std::string_view text;
    StyleSession before, after;
    bool differs;
  };
  StyleSession scaled = sized(800, 600);
  scaled.text_scale = 1.5f;
  const Case cases[] = {
      {prop::font_size, "5vw", sized(800, 600), sized(1000, 600), true},
      {prop::font_size, "5vw", sized(800, 600), sized(800, 700), false},  // only the height moved
      {prop::font_size, "5vmin", sized(800, 600), sized(900, 600), false},
      {prop::font_size, "2em", sized(800, 600), sized(1000, 600), false},  // not a session unit
      {prop::font_size, "2rem", sized(800, 600), scaled, false},
      {prop::translate, "50vw 0", sized(800, 600), sized(1000, 600), true},
      {prop::translate, "10px 5px", sized(800, 600), sized(1000, 600), false},
      {prop::font_size, "calc(5vw + 2px)", sized(800, 600), sized(1000, 600), true},
      {prop::font_size, "calc(5vw + 2px)", sized(800, 600), sized(800, 700), false},
      {prop::font_size, "-loram-title1", sized(800, 600), scaled, true},  // text sizes follow the text scale
      {prop::font_size, "-loram-title1", sized(800, 600), sized(1000, 600), false},
  };
  for (const Case& c : cases) {
    Arena a;
    NodeHandle n = *a.create_node(NodeKind::View, 1);
    (void)a.set_style(n, record(c.property, c.text));
    bool differs = false;
    for (const style::Declaration& d : a.style_of(n.slot).declarations)
      differs |= value_differs_between_sessions(a, n.slot, d, c.before, c.after);
    EXPECT_EQ(differs, c.differs) << style::property_name(c.property) << ": " << c.text;
  }
}

TEST(SessionDependence, StylesThatDependOnTheSession) {
  struct Case {
    style::PropertyId property;
    std::string_view text;
    bool depends, uses_references;
  };
  const Case cases[] = {
      {prop::font_size, "5vw", true, false},
      {prop::font_size, "2em", false, false},
      {prop::font_size, "12px", false, false},
      {prop::translate, "10vh 0", true, false},
      {prop::width, "calc(env(safe-area-inset-top) + 1px)", true, true},
      {prop::padding_left, "calc(env(safe-area-inset-left) * 2)", true, true},
      {prop::width, "calc(100% - 4px)", false, false},
  };
  for (const Case& c : cases) {
    auto r = record(c.property, c.text);
    EXPECT_EQ(style_depends_on_session(*r), c.depends) << c.text;
    EXPECT_EQ(style_uses_session(*r), c.uses_references) << c.text;
  }
}

TEST(SessionDependence, EmBaseIsTheInheritedSize) {
  Arena a;
  NodeHandle outer = *a.create_node(NodeKind::View, 1);
  NodeHandle inner = *a.create_node(NodeKind::View, 2);
  (void)a.set_children(outer, {inner});
  (void)a.set_style(outer, record(prop::font_size, "20px"));
  (void)a.set_style(inner, record(prop::font_size, "2em"));
  EXPECT_EQ(em_base_of(a, inner.slot), 20.0f);
  EXPECT_EQ(em_base_of(a, outer.slot), root_font_size(a));
  a.root_font_size_override = 18.0f;
  EXPECT_EQ(root_font_size(a), 18.0f);
}

TEST(SessionDependence, SessionEnvironment) {
  Arena a;
  StyleSession s = sized(640, 480);
  s.metrics = {1, 2, 3, 4};
  s.second_group = std::array<float, 4>{0, 0, 100, 28};
  s.segment_rows = 1;
  s.segment_columns = 2;
  s.segment_rects = {{0, 0, 300, 480}, {340, 0, 300, 480}};
  style::ResolveEnv env = session_env(a, s);
  EXPECT_EQ(env.viewport_width, 640.0f);
  EXPECT_EQ(env.viewport_height, 480.0f);
  EXPECT_EQ(env.safe_area[3], 4.0f);
  EXPECT_TRUE(env.has_titlebar);
  EXPECT_EQ(env.titlebar.height, 28.0f);
  ASSERT_EQ(env.segments.size(), 2u);
  EXPECT_EQ(env.segments[1].x, 340.0f);
}

}  // namespace
}  // namespace kernel::computed
