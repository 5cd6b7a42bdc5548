#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/chrome/node/session_change.h"
#include "kernel/chrome/node/session_styles.h"
#include "kernel/chrome/node/tests/restyle_hosts.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace kernel::chrome {
namespace {

namespace prop = kernel::style::prop;
using arena::Arena;
using arena::ControlFontRow;
using arena::ControlFonts;
using arena::NodeHandle;
using arena::NodeKind;
using arena::StyleSession;

using Host = RecordingHost;  // marks answer 1

std::shared_ptr<style::StyleRecord> record(std::initializer_list<std::pair<style::PropertyId, std::string>> d) {
  auto r = std::make_shared<style::StyleRecord>();
  for (const auto& [p, text] : d)
    EXPECT_TRUE(style::parse_style_value(*r, p, style::StyleInput::text(text)).has_value()) << text;
  return r;
}

float font_size(const Arena& a, std::uint32_t slot) {
  return std::get<float>(style::read_field(a.style_of(slot).style, prop::font_size));
}

StyleSession session(std::string field_font = "System") {
  StyleSession s;
  auto fonts = std::make_shared<ControlFonts>();
  ControlFontRow field{std::move(field_font), 13};
  fonts->base = ControlFonts::Base{field, field, ControlFontRow{"System", 13}};
  s.fonts = fonts;
  s.layout_rect = {0, 0, 800, 600};
  s.size_pair = {800, 600};
  return s;
}

// An arena with the session installed and no restyle recorded yet.
struct Document {
  Arena a;
  Host host;
  Document() {
    install_session_styles(a, session());
  }
  NodeHandle node(NodeKind kind, std::uint32_t id, std::shared_ptr<style::StyleRecord> style = nullptr) {
    NodeHandle h = *a.create_node(kind, id);
    if (style) (void)a.set_style(h, std::move(style));
    return h;
  }
};

TEST(ApplyStyleSession, AnEqualSessionChangesNothing) {
  Document d;
  NodeHandle n = d.node(NodeKind::View, 1, record({{prop::padding_left, "calc(env(safe-area-inset-left) * 2)"}}));
  const auto* records = &*d.a.control_text_records;
  auto applied = apply_style_session(d.a, d.host, session(), false);
  ASSERT_TRUE(applied);
  EXPECT_EQ(*applied, (SessionApplied{255, false}));
  EXPECT_TRUE(d.host.restyled.empty());
  EXPECT_FALSE(d.a.changed_node_id_noted(n));
  EXPECT_EQ(&*d.a.control_text_records, records);
}

TEST(ApplyStyleSession, MovingTheLayoutRectangleKeepsControlStyles) {
  Document d;
  NodeHandle refers = d.node(NodeKind::View, 1, record({{prop::padding_left, "calc(env(safe-area-inset-left) * 2)"}}));
  NodeHandle viewport = d.node(NodeKind::View, 2, record({{prop::font_size, "5vw"}}));
  NodeHandle plain = d.node(NodeKind::View, 3, record({{prop::padding_left, "4px"}}));
  arena::StyleRef first_record = (*d.a.control_text_records)[0];
  d.a.custom_property_memo().store({0, std::make_shared<const std::string>("--x")}, {});
  StyleSession moved = session();
  moved.layout_rect = {0, 20, 800, 580};
  auto applied = apply_style_session(d.a, d.host, moved, true);
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->changed);
  EXPECT_EQ((*d.a.control_text_records)[0], first_record);  // not rebuilt
  EXPECT_EQ(d.a.custom_property_memo().size(), 0u);
  EXPECT_EQ(d.a.session.layout_rect[1], 20.0f);
  // Only the node that reads the session through a reference.
  EXPECT_TRUE(d.a.changed_node_id_noted(refers));
  EXPECT_FALSE(d.a.changed_node_id_noted(viewport));
  EXPECT_FALSE(d.a.changed_node_id_noted(plain));
  EXPECT_TRUE(d.a.change_flags_of(refers.slot) & arena::kChangeRestyled);
}

TEST(ApplyStyleSession, ViewportLengthsResolveAgainAndPassOnTheirChange) {
  Document d;
  NodeHandle box = d.node(NodeKind::View, 1, record({{prop::font_size, "5vw"}}));
  NodeHandle child = d.node(NodeKind::Text, 2);
  NodeHandle still = d.node(NodeKind::View, 3, record({{prop::font_size, "2rem"}}));
  (void)d.a.set_children(box, {child});
  d.a.relative_value_nodes.insert(box.slot);
  d.a.relative_value_nodes.insert(still.slot);
  StyleSession wider = session();
  wider.size_pair = {1000, 600};
  auto applied = apply_style_session(d.a, d.host, wider, false);
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->changed);
  EXPECT_EQ(font_size(d.a, box.slot), 50.0f);
  EXPECT_TRUE(d.host.restyled_with(box.slot, prop::font_size));
  EXPECT_TRUE(d.host.restyled_with(child.slot, prop::font_size));  // inherits it
  EXPECT_FALSE(d.host.restyled_with(still.slot, prop::font_size));
  EXPECT_TRUE(d.a.changed_node_id_noted(box));
  EXPECT_TRUE(d.a.changed_node_id_noted(child));
  EXPECT_TRUE(d.a.relative_dirty.empty());
  EXPECT_TRUE(d.a.relative_dirty_members.empty());
  // The same size again: nothing to do.
  d.host.restyled.clear();
  applied = apply_style_session(d.a, d.host, wider, false);
  EXPECT_FALSE(applied->changed);
  EXPECT_TRUE(d.host.restyled.empty());
}

TEST(ApplyStyleSession, APinnedSizePairHidesTheSessionsOwn) {
  Document d;
  NodeHandle box = d.node(NodeKind::View, 1, record({{prop::font_size, "5vw"}}));
  d.a.relative_value_nodes.insert(box.slot);
  d.a.session_pinned = true;
  d.a.pinned_size_pair = {800, 600};
  StyleSession wider = session();
  wider.size_pair = {1000, 600};
  // Dependency tests see the pinned pair on both sides: nothing resolves anew.
  ASSERT_TRUE(apply_style_session(d.a, d.host, wider, false));
  EXPECT_FALSE(d.host.restyled_with(box.slot, prop::font_size));
  EXPECT_TRUE(d.a.session_pinned);
  // A session from layout never keeps the pin.
  StyleSession moved = wider;
  moved.layout_rect = {0, 1, 1000, 599};
  ASSERT_TRUE(apply_style_session(d.a, d.host, moved, true));
  EXPECT_FALSE(d.a.session_pinned);
  EXPECT_EQ(d.a.pinned_size_pair, (std::array<float, 2>{800, 600}));
}

TEST(ApplyStyleSession, ControlsWhoseFontNameChangesAreRestyled) {
  Document d;
  NodeHandle field = d.node(NodeKind::TextInput, 1);
  auto family = std::make_shared<style::StyleRecord>();
  ASSERT_TRUE(style::parse_style_value(*family, prop::font_family, style::StyleInput::number(3)));
  NodeHandle own_family = d.node(NodeKind::TextInput, 2, family);
  auto applied = apply_style_session(d.a, d.host, session("Other"), false);
  ASSERT_TRUE(applied);
  EXPECT_TRUE(applied->changed);
  EXPECT_EQ(d.host.engine_marked, std::vector<std::uint32_t>{field.slot});
  EXPECT_TRUE(d.a.changed_node_id_noted(field));
  EXPECT_FALSE(d.a.changed_node_id_noted(own_family));
  EXPECT_TRUE(d.a.control_text_records);  // rebuilt for the new fonts
}

TEST(ApplyStyleSession, UnderlineOffsetOfARestyledNodeReachesItsDescendants) {
  Document d;
  NodeHandle box = d.node(NodeKind::View, 1,
                          record({{prop::padding_left, "calc(env(safe-area-inset-left) * 2)"},
                                  {prop::text_underline_offset, "2px"}}));
  NodeHandle child = d.node(NodeKind::Text, 2);
  (void)d.a.set_children(box, {child});
  StyleSession inset = session();
  inset.metrics = {0, 0, 0, 10};
  ASSERT_TRUE(apply_style_session(d.a, d.host, inset, false));
  EXPECT_TRUE(d.host.restyled_with(child.slot, prop::text_underline_offset));
  EXPECT_TRUE(d.a.changed_node_id_noted(child));
}

// The host measures one node; re-entering the kernel from its callback is
// refused, and its cache is emptied after the restyle.
struct Measurer : arena::HostCallbacks {
  Host* host = nullptr;
  std::vector<std::uint32_t> measured;
  std::optional<std::expected<SessionApplied, SessionError>> nested;
  arena::HostMeasurementCache cache{{std::make_shared<int>(1)}, 1};
  arena::HostMeasure measure(Arena& a, std::uint32_t slot, float) override {
    measured.push_back(slot);
    nested = apply_style_session(a, *host, StyleSession{}, false);
    return {};
  }
  void update(float, arena::HostMeasure) override {}
  arena::HostMeasurementCache* measurement_cache() override { return &cache; }
};

TEST(ApplyStyleSession, HostMeasurementsAndReentry) {
  Document d;
  NodeHandle refers = d.node(NodeKind::View, 1, record({{prop::padding_left, "calc(env(safe-area-inset-left) * 2)"}}));
  auto measurer = std::make_shared<Measurer>();
  measurer->host = &d.host;
  d.a.host_callbacks = measurer;
  d.a.host_measure_entries[refers.slot] = 4;
  StyleSession inset = session();
  inset.metrics = {0, 0, 0, 10};
  ASSERT_TRUE(apply_style_session(d.a, d.host, inset, false));
  EXPECT_EQ(measurer->measured, std::vector<std::uint32_t>{refers.slot});
  ASSERT_TRUE(measurer->nested);
  EXPECT_EQ(*measurer->nested, std::unexpected(SessionError::Busy));
  EXPECT_TRUE(measurer->cache.entries.empty());
  EXPECT_EQ(measurer->cache.valid, 0u);
  EXPECT_EQ(d.a.session.metrics[3], 10.0f);  // the nested session was not installed
  EXPECT_FALSE(d.a.busy());
}

TEST(ApplyStyleSession, HostCallsRefuseBadInputAndChangeNothing) {
  Document d;
  StyleSession bad = session();
  auto fonts = std::make_shared<ControlFonts>(*bad.fonts);
  fonts->base->field.size = 0;
  bad.fonts = fonts;
  EXPECT_EQ(set_style_session(d.a, d.host, bad), std::unexpected(SessionError::InvalidEnv));
  StyleSession edge = session();
  edge.layout_rect = {0, 0, 0, 600};  // a zero width is valid
  EXPECT_TRUE(set_style_session(d.a, d.host, edge));
  EXPECT_EQ(d.a.session.layout_rect[2], 0.0f);
  EXPECT_EQ(set_session_segments(d.a, d.host, 2, 3, {}), std::unexpected(SessionError::InvalidSegments));
  EXPECT_EQ(set_session_segments(d.a, d.host, 0, 1, {}), std::unexpected(SessionError::InvalidSegments));
  EXPECT_EQ(d.a.session.segment_rows, 1u);
  auto applied = set_session_segments(d.a, d.host, 1, 2, {{0, 0, 400, 600}, {400, 0, 400, 600}});
  ASSERT_TRUE(applied);
  EXPECT_EQ(d.a.session.segment_columns, 2u);
  EXPECT_EQ(d.a.session.segment_rects.size(), 2u);
}

}  // namespace
}  // namespace kernel::chrome
