#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kernel/attributes/attributes.h"
#include "kernel/chrome/node/change_marking.h"

namespace kernel::chrome {
namespace {

namespace key = kernel::attributes::key;
using arena::Arena;
using arena::NodeHandle;
using arena::NodeKind;

struct Host : arena::EngineHost {
  std::vector<std::uint32_t> synced, dirtied;
  std::uint32_t live_generation = 1;
  void sync_node_style(Arena&, std::uint32_t slot, const morle::EngineNodeId&) override { synced.push_back(slot); }
  void mark_dirty(const morle::EngineNodeId& k) override { dirtied.push_back(k.index); }
  bool shared_style_live(arena::SharedStyleHandle h) const override {
    return h.index < 4 && h.generation == live_generation;
  }
};

struct Doc {
  Arena a;
  std::shared_ptr<Host> host = std::make_shared<Host>();
  NodeHandle paragraph, run, image, button, label;
  Doc() {
    a.engine_host = host;
    paragraph = *a.create_node(NodeKind::Text, 1);
    run = *a.create_node(NodeKind::Text, 2);
    image = *a.create_node(NodeKind::Image, 3);
    button = *a.create_node(NodeKind::Control, 4);
    label = *a.create_node(NodeKind::Text, 5);
    (void)a.set_children(paragraph, {run, image});
    (void)a.set_attribute(button, key::type, arena::AttributeValue::text("button"));
    (void)a.set_children(button, {label});
    // Engine keys carry the slot as their index, to read the marks back.
    for (NodeHandle h : {paragraph, run, image, button, label})
      a.set_engine_key(h.slot, morle::EngineNodeId{h.slot, 1});
  }
};

TEST(ChangeMarking, TextRunStyleChangeResyncsTheRunOnly) {
  Doc d;
  d.a.text_epoch = 5;
  d.a.text_epochs = std::make_shared<std::vector<arena::TextEpochs>>(d.a.slot_count());
  mark_style_changed(d.a, d.run.slot);
  EXPECT_EQ(d.host->synced, std::vector<std::uint32_t>{d.run.slot});
  EXPECT_EQ(d.host->dirtied, std::vector<std::uint32_t>{d.run.slot});
  EXPECT_EQ(d.a.text_epoch, 5);
  EXPECT_TRUE(d.a.reflow_paragraphs.empty());
}

TEST(ChangeMarking, InlineImageQueuesItsParagraphAndBumpsEpochs) {
  Doc d;
  EXPECT_EQ(paragraph_root(d.a, d.image.slot), d.paragraph.slot);
  mark_style_changed(d.a, d.image.slot);
  ASSERT_EQ(d.a.reflow_paragraphs.size(), 1u);
  EXPECT_EQ(d.a.reflow_paragraphs[0], d.paragraph);
  // The first bump after an unset counter gives a fresh table and epoch 1.
  EXPECT_EQ(d.a.text_epoch, 1);
  ASSERT_TRUE(d.a.text_epochs);
  EXPECT_EQ((*d.a.text_epochs)[d.paragraph.slot], (arena::TextEpochs{1, 1}));
  EXPECT_EQ((*d.a.text_epochs)[d.run.slot], (arena::TextEpochs{0, 0}));
  EXPECT_TRUE(d.a.change_flags_of(d.paragraph.slot) & arena::kChangeText);
  // Image synced and dirtied, then the paragraph root dirtied.
  EXPECT_EQ(d.host->dirtied, (std::vector<std::uint32_t>{d.image.slot, d.paragraph.slot}));

  mark_style_changed(d.a, d.image.slot);
  EXPECT_EQ(d.a.reflow_paragraphs.size(), 2u);
  EXPECT_EQ(d.a.text_epoch, 2);
  EXPECT_EQ((*d.a.text_epochs)[d.paragraph.slot], (arena::TextEpochs{2, 2}));
}

TEST(ChangeMarking, LayoutEpochOnlyWithoutContentAndUnsetCounterClearsOldTable) {
  Doc d;
  d.a.text_epochs = std::make_shared<std::vector<arena::TextEpochs>>(d.a.slot_count(), arena::TextEpochs{7, 7});
  EXPECT_EQ(bump_text_epoch(d.a, d.run.slot, false), d.paragraph.slot);
  EXPECT_EQ((*d.a.text_epochs)[d.paragraph.slot], (arena::TextEpochs{0, 1}));
  EXPECT_EQ((*d.a.text_epochs)[d.run.slot], (arena::TextEpochs{0, 0}));
  // A root that is neither Text nor TextInput is returned unbumped.
  EXPECT_EQ(bump_text_epoch(d.a, d.button.slot, true), d.button.slot);
  EXPECT_EQ(d.a.text_epoch, 1);
  // A slot created after the table read as zero and is bumped past its end.
  NodeHandle late = *d.a.create_node(NodeKind::TextInput, 9);
  EXPECT_EQ(bump_text_epoch(d.a, late.slot, true), late.slot);
  EXPECT_EQ((*d.a.text_epochs)[late.slot], (arena::TextEpochs{2, 2}));
}

TEST(ChangeMarking, ButtonChildMarksTheButton) {
  Doc d;
  mark_style_changed(d.a, d.label.slot);
  EXPECT_EQ(d.host->dirtied, (std::vector<std::uint32_t>{d.button.slot, d.label.slot}));
  // Without an engine host nothing is marked, and nothing fails.
  d.a.engine_host.reset();
  mark_style_changed(d.a, d.label.slot);
}

TEST(ChangeMarking, ChangedSetCountsOnceAndSharedStyleBitFollowsTheStore) {
  Doc d;
  std::size_t before = d.a.dirty.count();
  d.a.dirty = {};
  note_changed_slot(d.a, d.run.slot);
  note_changed_slot(d.a, d.run.slot);
  EXPECT_EQ(d.a.dirty.count(), 1u);
  EXPECT_GT(before, 0u);
  d.a.set_change_flags(d.run.slot, arena::kChangeSharedStyleCurrent | 0x4);
  d.a.set_shared_style(d.run.slot, {2, 1, true});
  EXPECT_EQ(note_changed_slot(d.a, d.run.slot), arena::kChangeSharedStyleCurrent | 0x4);
  d.host->live_generation = 2;
  EXPECT_EQ(note_changed_slot(d.a, d.run.slot), 0x4u);
  d.a.set_shared_style(d.run.slot, {9, 2, true});
  EXPECT_EQ(note_changed_slot(d.a, d.run.slot), 0x4u);
  // A node far past the set's words grows it.
  NodeHandle far;
  for (std::uint32_t i = 0; i < 200; ++i) far = *d.a.create_node(NodeKind::View, 100 + i);
  d.a.dirty = {};
  note_changed_slot(d.a, far.slot);
  EXPECT_TRUE(d.a.dirty.contains(far.slot));
  EXPECT_EQ(d.a.dirty.count(), 1u);
}

TEST(ChangeMarking, ScratchDroppedOnlyWhenTheNodeIsInvolved) {
  Doc d;
  d.a.pass_scratch.emplace();
  auto payload = std::make_shared<int>(3);
  d.a.pass_scratch->shared_result = payload;
  d.a.pass_scratch->entries.push_back({payload, payload});
  d.a.pass_scratch->measure_table->sizes[1] = {1, 2};
  d.a.pass_scratch->cached_map.emplace();
  d.a.pass_scratch->depends_b.insert(d.label.slot);
  mark_style_changed(d.a, d.run.slot);
  EXPECT_EQ(payload.use_count(), 4);
  mark_style_changed(d.a, d.label.slot);
  EXPECT_EQ(payload.use_count(), 1);
  EXPECT_TRUE(d.a.pass_scratch->entries.empty());
  EXPECT_TRUE(d.a.pass_scratch->measure_table->sizes.empty());
  EXPECT_FALSE(d.a.pass_scratch->cached_map);
}

TEST(ChangeMarking, DestroyedNodeLeavesNoFlags) {
  Doc d;
  d.a.set_change_flags(d.label.slot, 0x3);
  d.a.set_shared_style(d.label.slot, {1, 1, true});
  ASSERT_TRUE(d.a.destroy_node(d.label).has_value());
  NodeHandle again = *d.a.create_node(NodeKind::Text, 50);
  EXPECT_EQ(again.slot, d.label.slot);
  EXPECT_EQ(d.a.change_flags_of(again.slot), 0u);
  EXPECT_FALSE(d.a.shared_style_of(again.slot).present);
}

}  // namespace
}  // namespace kernel::chrome
