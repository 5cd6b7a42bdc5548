// Parse throughput of style declarations: a realistic mix of simple
// declarations, and calc()-heavy lengths. Reports declarations per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "kernel/style/parser.h"

namespace {

using kernel::style::PropertyId;
using kernel::style::StyleInput;
using kernel::style::StyleRecord;
namespace prop = kernel::style::prop;

struct Decl {
  PropertyId property;
  StyleInput input;
};

// About three thousand declarations of the kind a style sheet of an
// application holds: sizes, spacing, flex keywords, colours, numbers.
std::vector<Decl> simple_sheet() {
  std::vector<Decl> out;
  for (int i = 0; i < 300; ++i) {
    out.push_back({prop::width, StyleInput::text(std::to_string(100 + i) + "px")});
    out.push_back({prop::height, StyleInput::number(40 + i % 7)});
    out.push_back({prop::padding_top, StyleInput::text("8px")});
    out.push_back({prop::margin_left, StyleInput::text(std::to_string(i % 50) + "%")});
    out.push_back({prop::flex_direction, StyleInput::text(i % 2 ? "row" : "column")});
    out.push_back({prop::align_items, StyleInput::text("center")});
    out.push_back({prop::background_color, StyleInput::text("#1e90ff")});
    out.push_back({prop::opacity, StyleInput::number(0.5)});
    out.push_back({prop::font_weight, StyleInput::number(600)});
    out.push_back({prop::display, StyleInput::text("flex")});
  }
  return out;
}

std::vector<Decl> calc_sheet() {
  const char* texts[] = {
      "calc(100% - 20px)",
      "calc(50% + 2 * (10px + 1vw))",
      "min(max(15px, env(safe-area-inset-bottom)), 10vh)",
      "clamp(10px, calc(2rem + 5vw), 400px)",
      "calc(var(--gap, 8px) * 2 + 4px)",
  };
  std::vector<Decl> out;
  for (int i = 0; i < 600; ++i)
    out.push_back({prop::width, StyleInput::text(texts[i % 5])});
  return out;
}

void run(benchmark::State& state, const std::vector<Decl>& sheet) {
  for (auto _ : state) {
    StyleRecord record;
    for (const Decl& d : sheet) {
      auto r = kernel::style::parse_style_value(record, d.property, d.input);
      benchmark::DoNotOptimize(r);
    }
  }
  state.counters["decl/s"] = benchmark::Counter(
      static_cast<double>(sheet.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_SimpleDeclarations(benchmark::State& state) {
  static const auto sheet = simple_sheet();
  run(state, sheet);
}
BENCHMARK(BM_SimpleDeclarations);

void BM_CalcDeclarations(benchmark::State& state) {
  static const auto sheet = calc_sheet();
  run(state, sheet);
}
BENCHMARK(BM_CalcDeclarations);

}  // namespace
