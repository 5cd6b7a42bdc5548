#include "runner/turn/device_ops.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

struct Link : DeviceLink {
  std::vector<MidiOp> pending;
  int asked = 0;
  std::uint8_t availability() override {
    ++asked;
    return 1;
  }
  void write_sound_ops(std::vector<std::string>& ops, bool boot, std::uint8_t a) override {
    ops.push_back("sound " + std::to_string(boot) + " " + std::to_string(a));
  }
  std::vector<MidiOp> take_midi_ops() override { return std::exchange(pending, {}); }
};

using Ops = std::vector<std::string>;

TEST(DeviceOps, MidiOperationsAndTheirBootMember) {
  struct Case {
    bool boot, uses_midi, pending;
    Ops want;
  };
  for (const Case& c : {
           Case{true, true, false, {"sound 1 1", R"({"op":"midi","boot":true,"ops":[]})"}},
           Case{true, false, false, {"sound 1 1"}},
           Case{true, false, true, {"sound 1 1", R"({"op":"midi","ops":[{"op":"request"}]})"}},
           Case{false, true, false, {"sound 0 2"}},  // a turn never writes the boot member
       }) {
    Link link;
    if (c.pending) link.pending.emplace_back(std::in_place_type<MidiRequest>);
    DeviceOpsState state;
    Ops ops;
    write_device_ops(ops, state, link, {false, c.uses_midi}, c.boot);
    EXPECT_EQ(ops, c.want) << c.boot << c.uses_midi << c.pending;
  }
}

TEST(DeviceOps, TheActivityDemandIsWrittenOnce) {
  Link link;
  DeviceOpsState state{true};
  Ops ops;
  write_device_ops(ops, state, link, {true, false}, false);
  write_device_ops(ops, state, link, {true, false}, false);
  EXPECT_EQ(ops, (Ops{R"({"op":"activity","demand":true})", "sound 0 1", "sound 0 1"}));
  EXPECT_EQ(link.asked, 2);  // sounds declared: the link is asked in turns too
}

TEST(DeviceOps, MidiOperationTexts) {
  EXPECT_EQ(midi_op_json(MidiSend{7, "Synth \"A\"", {144, 60, 127}, 12.5}),
            R"({"op":"send","id":7,"output":"Synth \"A\"","data":[144,60,127],"at":12.5})");
  EXPECT_EQ(midi_op_json(MidiOpen{{"in"}, {}}), R"({"op":"open","inputs":["in"],"clock":[]})");
  EXPECT_EQ(midi_op_json(MidiRetract{3}), R"({"op":"retract","id":3})");
  EXPECT_EQ(midi_op_json(MidiSend{1, "o", {}, 1.0 / 0.0}), R"({"op":"send","id":1,"output":"o","data":[],"at":null})");
}

}  // namespace
}  // namespace runner
