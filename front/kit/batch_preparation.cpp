#include "front/kit/batch_preparation.h"

#include <cmath>
#include <set>

#include "base/utf.h"

namespace front::kit::batch_preparation {

using core::Batch;
using core::BatchOp;
using core::ControlRead;
using core::OpKind;

namespace {

constexpr OpKind kControlFactKinds[] = {OpKind::create,    OpKind::renew, OpKind::props,
                                        OpKind::style,     OpKind::children, OpKind::paragraph,
                                        OpKind::flow,      OpKind::frame, OpKind::fieldContent};
constexpr OpKind kStructureKinds[] = {OpKind::create, OpKind::destroy, OpKind::children, OpKind::roots, OpKind::renew,
                                      OpKind::exit,   OpKind::flight,  OpKind::land,     OpKind::reorder};

template <std::size_t N>
bool in(const OpKind (&set)[N], OpKind k) {
  for (auto s : set)
    if (s == k) return true;
  return false;
}

std::optional<core::Bytes> changed_field(const std::optional<core::Bytes>& now, const std::optional<core::Bytes>& old) {
  if (now && (!old || *old != *now)) return now;
  return std::nullopt;
}

}  // namespace

void read_route_stack(core::Runtime& rt, Batch& batch) {
  const BatchOp* router = nullptr;
  for (const auto& op : batch.ops)
    if (op.op == OpKind::router) router = &op;
  if (!router) return;
  auto top = router->more().payload.find("top");
  if (!top || !top->number()) return;
  double d = *top->number();
  std::uint64_t key = d >= 0 && d < 18446744073709551616.0 ? static_cast<std::uint64_t>(d) : 0;
  const auto& calls = core::host_calls();
  std::uint32_t length = calls.route_stack ? calls.route_stack(rt.rt(), key) : 0;
  core::Bytes bytes = rt.reply_bytes(length);
  batch.beneath = std::pair{key, base::sanitize_utf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()})};
}

void read_controls(core::Runtime& rt, Batch& batch) {
  std::set<std::uint32_t> pending;
  bool structure_changed = false;
  for (const auto& op : batch.ops) {
    std::uint32_t id = op.targetID();
    if (op.op == OpKind::create && op.kind == "control") {
      auto type = op.props.find("type");
      rt.controlTypes[id] = type == op.props.end() ? std::string() : type->second;
      rt.controlsRead.erase(id);
      pending.insert(id);
    } else if (op.op == OpKind::destroy) {
      rt.controlTypes.erase(id);
      rt.controlsRead.erase(id);
    } else if (in(kControlFactKinds, op.op) && rt.controlTypes.contains(id)) {
      if (auto type = op.props.find("type"); type != op.props.end()) {
        rt.controlTypes[id] = type->second;
      } else if (std::find(op.clear.begin(), op.clear.end(), "type") != op.clear.end()) {
        rt.controlTypes[id] = "";
      }
      pending.insert(id);
    }
    if (in(kStructureKinds, op.op)) structure_changed = true;
  }
  if (batch.controls)
    for (const auto& [id, type] : rt.controlTypes) pending.insert(id);
  if (pending.empty() && !structure_changed && !batch.controls) {
    batch.controlReads = std::map<std::uint32_t, ControlRead>{};
    return;
  }
  for (const auto& [id, type] : rt.controlTypes)
    if (type == "radio") pending.insert(id);
  const auto& calls = core::host_calls();
  std::map<std::uint32_t, ControlRead> result;
  for (std::uint32_t id : pending) {
    auto type = rt.controlTypes.find(id);
    if (type == rt.controlTypes.end()) continue;
    ControlRead old = rt.controlsRead.contains(id) ? rt.controlsRead[id] : ControlRead{};
    ControlRead now;
    if (type->second == "button" && calls.group_button) now.face = rt.reply_bytes(calls.group_button(rt.rt(), id));
    if (type->second == "select" && calls.select_options)
      now.select = rt.reply_bytes(calls.select_options(rt.rt(), id));
    if (type->second == "radio" && calls.group_neighbours)
      now.radio = rt.reply_bytes(calls.group_neighbours(rt.rt(), id));
    rt.controlsRead[id] = now;
    ControlRead changed{changed_field(now.face, old.face), changed_field(now.select, old.select),
                        changed_field(now.radio, old.radio)};
    if (changed.face || changed.select || changed.radio) result[id] = std::move(changed);
  }
  batch.controlReads = std::move(result);
}

void read_split(core::Runtime& rt, Batch& batch) {
  if (batch.unchanged || !rt.splitAsked) return;
  auto [view, retained, results] = *rt.splitAsked;
  const auto& calls = core::host_calls();
  core::Bytes json = rt.reply_bytes(calls.find_node ? calls.find_node(rt.rt(), view, retained, results) : 0);
  auto old = rt.splitReadJson;
  rt.splitReadJson = {view, json};
  batch.splitChanged = old.second && old.first == view && *old.second != json;
  batch.split = core::SplitRead{view, retained, results, std::move(json), batch.sequence};
}

void prepare(core::Runtime& rt, Batch& batch, const presentation_preparation::Hooks& presentation) {
  presentation_preparation::prepare_for_presentation(batch.ops, presentation);
  read_route_stack(rt, batch);
  read_controls(rt, batch);
  read_split(rt, batch);
}

core::RuntimeHooks hooks(core::ColorChannels colors, presentation_preparation::Hooks presentation) {
  core::RuntimeHooks h;
  h.decodeBatch = [colors = std::move(colors)](std::span<const std::uint8_t> reply, core::AssetSource* assets) {
    return Batch::decode(reply, colors ? &colors : nullptr, assets);
  };
  h.prepareBatch = [presentation = std::move(presentation)](core::Runtime& rt, Batch& b) {
    prepare(rt, b, presentation);
  };
  return h;
}

}  // namespace front::kit::batch_preparation
