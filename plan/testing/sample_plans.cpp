#include "plan/testing/sample_plans.h"

#include <fmt/format.h>

#include "plan/testing/assembler.h"

namespace plan::testing {

namespace ops {
std::vector<std::uint8_t> plain_body(std::uint8_t opcode) {
  return Assembler().op(static_cast<Opcode>(opcode)).op(Opcode::Return).finish();
}
std::vector<std::uint8_t> call_body(std::uint32_t fn) {
  return Assembler().op(Opcode::CallFn, fn, 0).op(Opcode::Return).finish();
}
std::vector<std::uint8_t> text_body(StrId s) {
  return Assembler().op(Opcode::Str, s).op(Opcode::Return).finish();
}
std::vector<std::uint8_t> number_body(double v) {
  return Assembler().number(v).op(Opcode::Return).finish();
}
}  // namespace ops

namespace {
std::string hex_digest(unsigned seed) {
  std::string out;
  for (int i = 0; i < 32; ++i)
    out += fmt::format("{:02x}", (seed * 37 + i * 11) & 0xff);
  return out;
}
}  // namespace

PlanBuilder sample_plan(std::string app_id) {
  PlanBuilder b(std::move(app_id));
  b.set_surface("gui").set_lang("en-GB").set_kernel_schema(0x1122334455667788).set_plan_stamp(42);

  const auto num = b.number_type();
  const auto text = b.text_type();
  const auto opt_num = b.option_type(num);
  const auto point = b.record_type("Point", {{"x", num}, {"y", num}});
  b.list_type(point);
  const auto mouse = b.record_type(
      "MouseEvent",
      {{"x", num}, {"y", num}, {"button", num}, {"alt", num}, {"ctrl", num}, {"shift", num}});
  b.literal_type("Mode", {"light", "dark"});

  const auto body = b.code(ops::plain_body());
  const auto count = b.slot("count", num, b.code(ops::number_body(0)));
  const auto selected = b.slot("selected", opt_num, body);

  const auto helper = b.fn(0, body);
  const auto wrapper = b.fn(0, b.code(ops::call_body(helper)));
  b.derive("total", num, b.code(ops::call_body(wrapper)));
  b.derive("label#" + hex_digest(1), text, b.code(ops::text_body(b.str("Total"))));

  const auto increment = b.action("go#" + hex_digest(1), {{"event", mouse}}, {count}, body);
  b.add(MutationRow{.name = b.str("select"), .slot = selected, .ty = num});

  const auto load = b.source("loadSnapshot", {num}, point);
  b.add(ResourceRow{.name = b.str("snap"), .source = b.str("loadSnapshot"), .ty = point});
  (void)load;

  const auto root =
      b.node(NodeKind::View, std::nullopt, {BindingRow{.kind = 0, .property = 5, .expr = body}},
             {HandlerRow{.event = event_kind("press"), .action = increment}});
  b.node(NodeKind::Text, root,
         {BindingRow{.property = 262, .expr = b.code(ops::text_body(b.str("Hello")))},
          BindingRow{.kind = 1, .property = 51, .expr = body, .written = true}});
  // A region under the root with its two arms, and a node in the first arm.
  const auto first_arm = static_cast<std::uint32_t>(b.plan().arms.size());
  const auto region = b.add(RegionRow{.kind = RegionKind::When,
                                      .parent = root,
                                      .position = 1,
                                      .subject = body,
                                      .key = body,
                                      .arms = {first_arm, 2}});
  b.add(ArmRow{.region = region});
  b.add(ArmRow{.region = region});
  b.add(NodeRow{.kind = static_cast<std::uint8_t>(NodeKind::Text), .arm = first_arm});

  b.add(RouteRow{.name = b.str("home"), .pattern = b.str("/")});
  b.add(TimerRow{.interval = 1000,
                 .action = increment,
                 .name = b.str("tick#" + hex_digest(2)),
                 .gate = body,
                 .key = body,
                 .delay = body});
  b.add(ThemeRow{.name = b.str("accent"), .value = b.str("light-dark(#0b4fb3ff, #8ab8ffff)")});
  b.add(KeyframeRow{.name = b.str("pulseDot"), .css = b.str("50%{opacity:0.45;}")});
  b.add(IconRow{.name = b.str("icon.checklist"),
                .sf = b.str("checklist"),
                .view_box = b.str("0 0 24 24"),
                .svg = b.str("icons/checklist.svg")});
  return b;
}

PlanBuilder shipped_size_plan() {
  PlanBuilder b("shipped");
  b.set_surface("gui");
  const auto num = b.number_type();
  const auto text = b.text_type();
  for (int i = 0; i < 190; ++i)
    b.list_type(i % 2 ? num : text);

  const auto body = b.code(ops::plain_body());
  for (int i = 0; i < 71; ++i)
    b.slot(fmt::format("slot{}", i), num, body);
  // 37 functions in chains of at most ten calls, each chain's last called by a
  // derive.
  std::vector<std::uint32_t> chain_ends;
  std::uint32_t fn = 0;
  for (int i = 0; i < 37; ++i) {
    fn = i % 10 == 0 ? b.fn(0, body) : b.fn(0, b.code(ops::call_body(fn)));
    if (i % 10 == 9 || i == 36) chain_ends.push_back(fn);
  }
  for (std::size_t i = 0; i < 207; ++i) {
    const auto name =
        i < 71 ? fmt::format("member{}#{}", i, hex_digest(i % 23)) : fmt::format("derive{}", i);
    b.derive(name, num, i < chain_ends.size() ? b.code(ops::call_body(chain_ends[i])) : body);
  }
  std::uint32_t first_action = 0;
  for (int i = 0; i < 162; ++i) {
    const auto name =
        i < 47 ? fmt::format("act{}#{}", i, hex_digest(i % 23)) : fmt::format("action{}", i);
    const auto a = b.action(name, {}, {}, body);
    if (i == 0) first_action = a;
  }
  // Texts the bindings show, until the table holds about 2,700 strings.
  std::vector<StrId> labels;
  while (b.plan().strings.size() < 2687) {
    labels.push_back(b.str(fmt::format("label text {}", labels.size())));
  }
  // 1,308 nodes in a tree of fan-out 8 with 8,841 bindings between them.
  const int kNodes = 1308;
  const int kBindings = 8841;
  int binding = 0;
  for (int i = 0; i < kNodes; ++i) {
    const int until = static_cast<int>(static_cast<long>(kBindings) * (i + 1) / kNodes);
    std::vector<BindingRow> rows;
    for (; binding < until; ++binding) {
      const auto expr = binding % 2 ? b.code(ops::number_body(binding / 2 % 2900))
                                    : b.code(ops::text_body(labels[binding % labels.size()]));
      rows.push_back(
          BindingRow{.property = static_cast<std::uint16_t>(binding % 264), .expr = expr});
    }
    std::vector<HandlerRow> handlers;
    if (i % 6 == 0) handlers.push_back({.event = event_kind("press"), .action = first_action});
    const OptIndex parent = i == 0 ? OptIndex{} : OptIndex{static_cast<std::uint32_t>((i - 1) / 8)};
    b.node(NodeKind::View, parent, std::move(rows), std::move(handlers));
  }
  return b;
}

}  // namespace plan::testing
