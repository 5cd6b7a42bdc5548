#include "device_ops.h"

#include "runner/vm/json_text.h"

namespace runner {
namespace {

void push_texts(const std::vector<std::string>& texts, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ',';
    push_json_string(texts[i], out);
  }
  out += ']';
}

struct Writer {
  std::string& out;
  void operator()(const MidiOpen& o) {
    out += R"({"op":"open","inputs":)";
    push_texts(o.inputs, out);
    out += R"(,"clock":)";
    push_texts(o.clock, out);
    out += '}';
  }
  void operator()(const MidiRequest&) { out += R"({"op":"request"})"; }
  void operator()(const MidiRetract& o) { out += R"({"op":"retract","id":)" + std::to_string(o.id) + "}"; }
  void operator()(const MidiSend& o) {
    out += R"({"op":"send","id":)" + std::to_string(o.id) + R"(,"output":)";
    push_json_string(o.output, out);
    out += R"(,"data":[)";
    for (std::size_t i = 0; i < o.data.size(); ++i) {
      if (i) out += ',';
      out += std::to_string(o.data[i]);
    }
    out += R"(],"at":)";
    push_json_number(out, o.at);
    out += '}';
  }
};

}  // namespace

std::string midi_op_json(const MidiOp& op) {
  std::string out;
  std::visit(Writer{out}, op);
  return out;
}

void write_device_ops(std::vector<std::string>& ops, DeviceOpsState& state, DeviceLink& link,
                      const DevicePlanFacts& plan, bool boot) {
  if (state.activity_demand) {
    state.activity_demand = false;
    ops.emplace_back(R"({"op":"activity","demand":true})");
  }
  std::uint8_t availability = boot || plan.has_sounds ? link.availability() : kSoundNotAsked;
  link.write_sound_ops(ops, boot, availability);
  bool uses_midi = boot && plan.uses_midi;
  std::vector<MidiOp> pending = link.take_midi_ops();
  if (!uses_midi && pending.empty()) return;
  std::string op = R"({"op":"midi",)";
  if (uses_midi) op += R"("boot":true,)";
  op += R"("ops":[)";
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (i) op += ',';
    op += midi_op_json(pending[i]);
  }
  op += "]}";
  ops.push_back(std::move(op));
}

}  // namespace runner
