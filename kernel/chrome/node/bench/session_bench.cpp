// Installing a new style session over a document of 10,000 nodes: a
// viewport resize with every tenth node holding a viewport length, and a
// layout rectangle move, which restyles only the nodes reading the session
// through references.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kernel/chrome/node/session_change.h"
#include "kernel/style/parser.h"
#include "kernel/style/schema.gen.h"

namespace {

using namespace kernel;
namespace prop = kernel::style::prop;
using style::StyleInput;

constexpr int kNodes = 10000;

struct Host : chrome::RestyleHost {
  void restyle_node_properties(arena::Arena&, std::uint32_t, const style::PropertySet&,
                               chrome::RestyleOutput&) override {}
  float mark_engine_node_dirty(arena::Arena&, std::uint32_t) override { return 0; }
};

struct Document {
  arena::Arena a;
  Host host;
  Document() {
    std::vector<arena::NodeHandle> nodes;
    for (int i = 0; i < kNodes; ++i) {
      arena::NodeHandle h = *a.create_node(i % 4 == 0 ? arena::NodeKind::Text : arena::NodeKind::View,
                                           static_cast<std::uint32_t>(i + 1));
      auto r = std::make_shared<style::StyleRecord>();
      (void)style::parse_style_value(*r, prop::padding_top, StyleInput::text("8px"));
      if (i % 10 == 0) {
        (void)style::parse_style_value(*r, prop::font_size, StyleInput::text("2vw"));
        a.relative_value_nodes.insert(h.slot);
      }
      if (i % 50 == 0)
        (void)style::parse_style_value(*r, prop::padding_left, StyleInput::text("calc(env(safe-area-inset-left) + 4px)"));
      (void)a.set_style(h, r);
      nodes.push_back(h);
    }
    // A tree of fan-out 8.
    for (std::size_t p = 0; p * 8 + 1 < nodes.size(); ++p) {
      std::vector<arena::NodeHandle> children;
      for (std::size_t c = p * 8 + 1; c < nodes.size() && c <= p * 8 + 8; ++c) children.push_back(nodes[c]);
      (void)a.set_children(nodes[p], children);
    }
  }
};

arena::StyleSession sized(float width) {
  arena::StyleSession s;
  s.size_pair = {width, 600};
  s.layout_rect = {0, 0, width, 600};
  return s;
}

void BM_ViewportResize(benchmark::State& state) {
  Document d;
  float width = 800;
  for (auto _ : state) {
    width = width == 800 ? 1000 : 800;
    auto applied = chrome::apply_style_session(d.a, d.host, sized(width), false);
    benchmark::DoNotOptimize(applied);
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_ViewportResize);

void BM_LayoutRectangleMove(benchmark::State& state) {
  Document d;
  (void)chrome::apply_style_session(d.a, d.host, sized(800), false);
  float y = 0;
  for (auto _ : state) {
    arena::StyleSession s = sized(800);
    y = y == 0 ? 20 : 0;
    s.layout_rect[1] = y;
    auto applied = chrome::apply_style_session(d.a, d.host, std::move(s), true);
    benchmark::DoNotOptimize(applied);
  }
  state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_LayoutRectangleMove);

}  // namespace
