// The node arena's hot paths: node creation and handle validation, and the
// style lookups that every style read and layout-style build goes through,
// over a document of 10,000 nodes.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/arena/lower.h"
#include "kernel/arena/sources.h"
#include "kernel/style/parser.h"

namespace {

using namespace kernel::arena;
namespace prop = kernel::style::prop;
using kernel::style::StyleInput;
using kernel::style::StyleRecord;

constexpr int kNodes = 10000;

std::shared_ptr<const StyleRecord> sample_style(int i) {
  auto r = std::make_shared<StyleRecord>();
  (void)kernel::style::parse_style_value(*r, prop::width, StyleInput::text(std::to_string(10 + i % 90) + "px"));
  (void)kernel::style::parse_style_value(*r, prop::padding_top, StyleInput::text("8px"));
  (void)kernel::style::parse_style_value(*r, prop::display, StyleInput::text(i % 3 ? "flex" : "block"));
  if (i % 10 == 0)
    (void)kernel::style::parse_style_value(*r, prop::font_size, StyleInput::text("14px"));
  if (i % 25 == 0)
    (void)kernel::style::parse_style_value(*r, prop::text_color, StyleInput::text("red"));
  return r;
}

// A tree of 10,000 nodes: each node's parent is one of the nodes made
// before it, so depths vary as in a real document (about 10 on average).
struct Document {
  Arena arena;
  std::vector<NodeHandle> nodes;
  Document() {
    std::mt19937 rng(7);
    std::vector<std::vector<NodeHandle>> kids(kNodes);
    for (int i = 0; i < kNodes; ++i) {
      NodeHandle h = *arena.create_node(i % 5 == 4 ? NodeKind::Text : NodeKind::View,
                                        static_cast<std::uint32_t>(i + 1));
      (void)arena.set_style(h, sample_style(i));
      if (i > 0) {
        std::size_t lo = static_cast<std::size_t>(i) > 8 ? static_cast<std::size_t>(i) - 8 : 0;
        kids[std::uniform_int_distribution<std::size_t>(lo, static_cast<std::size_t>(i) - 1)(rng)]
            .push_back(h);
      }
      nodes.push_back(h);
    }
    for (int i = 0; i < kNodes; ++i)
      if (!kids[static_cast<std::size_t>(i)].empty())
        (void)arena.set_children(nodes[static_cast<std::size_t>(i)], kids[static_cast<std::size_t>(i)]);
  }
};

void BM_NodeCreateAndDestroy(benchmark::State& state) {
  Arena arena;
  std::uint32_t id = 1;
  for (auto _ : state) {
    NodeHandle root = *arena.create_node(NodeKind::View, id++);
    std::vector<NodeHandle> kids;
    kids.reserve(kNodes - 1);
    for (int i = 1; i < kNodes; ++i) kids.push_back(*arena.create_node(NodeKind::Text, id++));
    (void)arena.set_children(root, kids);
    (void)arena.destroy_node(root);  // the slots come back for the next round
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_NodeCreateAndDestroy);

void BM_HandleValidation(benchmark::State& state) {
  Document doc;
  std::vector<NodeHandle> handles = doc.nodes;
  for (std::size_t i = 0; i < handles.size(); i += 3) handles[i].generation += 1;  // stale
  handles.push_back({0xFFFFFFF0u, 1});
  for (auto _ : state) {
    std::size_t valid = 0;
    for (NodeHandle h : handles) valid += doc.arena.handle_is_valid(h);
    benchmark::DoNotOptimize(valid);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(handles.size()));
}
BENCHMARK(BM_HandleValidation);

// The per-property source lookup for every node: a declared property
// (one set test), an inherited one (a walk to the root defaults) and one
// that does not inherit.
void BM_StyleSourceLookup(benchmark::State& state) {
  Document doc;
  for (auto _ : state) {
    std::uintptr_t sum = 0;
    for (NodeHandle h : doc.nodes) {
      sum += reinterpret_cast<std::uintptr_t>(&style_source_for_property(doc.arena, h.slot, prop::width));
      sum += reinterpret_cast<std::uintptr_t>(&style_source_for_property(doc.arena, h.slot, prop::font_size));
      sum += reinterpret_cast<std::uintptr_t>(&style_source_for_property(doc.arena, h.slot, prop::opacity));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kNodes * 3);
}
BENCHMARK(BM_StyleSourceLookup);

// Every node's computed style lowered into the engine's layout style.
void BM_BuildLayoutStyles(benchmark::State& state) {
  Document doc;
  LengthContext context;
  for (auto _ : state) {
    for (NodeHandle h : doc.nodes) {
      LayoutStyle s = build_layout_style(doc.arena.style_ref_of(h.slot), doc.arena.kind_of(h.slot), context);
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_BuildLayoutStyles);

// Copy-on-write of a computed style's core block: a node whose record is
// shared writes one property (the cascade's restyle of 10,000 nodes).
void BM_CoreBlockCopyOnWrite(benchmark::State& state) {
  auto shared = sample_style(1);
  for (auto _ : state) {
    for (int i = 0; i < kNodes; ++i) {
      StyleRecord copy = *shared;
      kernel::style::write_field(copy.style, prop::opacity) = 0.5f;
      benchmark::DoNotOptimize(copy);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_CoreBlockCopyOnWrite);

}  // namespace
