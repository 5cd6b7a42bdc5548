#include "front/core/batch_text.h"

#include <fmt/format.h>

#include "front/core/simple_svg.h"
#include "num/float_text.h"

namespace front::core {
namespace {

std::string num_text(double d) { return num::f64_debug(d); }

std::string ids_text(const std::vector<std::uint32_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out + "]";
}

std::string rect_text(const Rect& r) {
  return fmt::format("({}, {}, {}, {})", num_text(r.x), num_text(r.y), num_text(r.width), num_text(r.height));
}

}  // namespace

std::string op_text(const BatchOp& op) {
  std::string out = std::string(op_kind_info(op.op).wire);
  if (op.nodeID) out += fmt::format(" #{}", *op.nodeID);
  switch (op.op) {
    case OpKind::create:
      out += " kind=" + op.kind;
      break;
    case OpKind::children:
    case OpKind::roots:
      out += " ids=" + ids_text(op.ids);
      break;
    case OpKind::frame:
    case OpKind::present:
    case OpKind::content:
      out += fmt::format(" x={} y={} w={} h={}", num_text(op.x), num_text(op.y), num_text(op.w), num_text(op.h));
      if (!op.property.empty()) out += " property=" + op.property;
      if (op.more().fitHeight) out += " fitHeight=" + num_text(*op.more().fitHeight);
      break;
    case OpKind::paragraph:
      out += fmt::format(" runs={}", op.runs.size());
      for (const auto& r : op.runs) out += fmt::format(" [{} \"{}\"]", r.id, r.text());
      break;
    case OpKind::title:
      if (op.more().title) out += " title=\"" + *op.more().title + "\"";
      if (op.more().edited) out += *op.more().edited ? " edited" : " not-edited";
      break;
    case OpKind::rank:
      if (op.more().rank) out += fmt::format(" rank={}", *op.more().rank);
      break;
    case OpKind::fieldContent:
      if (op.more().contentRect) out += " rect=" + rect_text(*op.more().contentRect);
      break;
    case OpKind::layoutPromote:
      if (op.more().layoutFrame) out += " frame=" + rect_text(*op.more().layoutFrame);
      break;
    default:
      break;
  }
  for (const auto& [k, v] : op.props) out += fmt::format(" {}=\"{}\"", k, v);
  if (!op.style->empty()) out += " style=" + BatchValue(*op.style).canonical_text();
  if (!op.handlers.empty()) {
    out += " handlers=";
    for (const auto& h : op.handlers) out += h + ",";
    out.pop_back();
  }
  if (!op.more().payload.empty()) out += " payload=" + BatchValue(op.more().payload).canonical_text();
  if (op.more().surfaceValues) out += fmt::format(" values={} bytes", op.more().surfaceValues->size());
  if (op.more().simpleSvg) out += fmt::format(" simple-svg shapes={}", op.more().simpleSvg->shapes.size());
  return out;
}

std::string batch_text(const Batch& b) {
  std::string out;
  auto line = [&](std::string_view name, const std::string& v) { out += fmt::format("{}: {}\n", name, v); };
  auto flag = [&](std::string_view name, bool v) {
    if (v) line(name, "true");
  };
  if (b.error) line("error", *b.error);
  flag("timers", b.timers);
  flag("motion", b.motion);
  flag("busy", b.busy);
  flag("unchanged", b.unchanged);
  flag("pending", b.pending);
  flag("requests", b.requests);
  flag("controls", b.controls);
  flag("facts", b.facts);
  flag("replacesTree", b.replacesTree);
  flag("presentOnly", b.presentOnly);
  if (b.clock) line("clock", num_text(*b.clock));
  if (b.timerDueMs) line("timer_due_ms", num_text(*b.timerDueMs));
  if (!b.rides.empty()) line("rides", ids_text(b.rides));
  if (b.nativeTimers) line("nativeTimers", std::to_string(b.nativeTimers->size()));
  if (b.seq) line("seq", fmt::format("{} {}", b.seq->first, b.seq->second));
  for (const auto& a : b.alerts) line("alert", a);
  for (const auto& j : b.journal) line("journal", j);
  out += fmt::format("ops: {}\n", b.ops.size());
  for (const auto& op : b.ops) out += "  " + op_text(op) + "\n";
  return out;
}

}  // namespace front::core
