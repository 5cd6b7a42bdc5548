#pragma once
// The instructions for the host's devices that travel in a reply beside the
// view changes: the live-activity demand, sounds and haptics, MIDI ports
// and messages. Each is one JSON object appended to the reply's operations.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace runner {

// One MIDI operation the sound link hands over.
struct MidiOpen {
  std::vector<std::string> inputs;
  std::vector<std::string> clock;
};
struct MidiRequest {};
struct MidiRetract {
  std::uint64_t id = 0;
};
struct MidiSend {
  std::uint64_t id = 0;
  std::string output;
  std::vector<std::uint8_t> data;
  double at = 0;
};
using MidiOp = std::variant<MidiOpen, MidiRequest, MidiRetract, MidiSend>;
std::string midi_op_json(const MidiOp& op);

// The runner's sound and MIDI link.
class DeviceLink {
 public:
  virtual ~DeviceLink() = default;
  virtual std::uint8_t availability() = 0;
  // Appends the sound and haptic operations of the current sound state;
  // `boot` passes the plan's sounds in a boot reply.
  virtual void write_sound_ops(std::vector<std::string>& ops, bool boot, std::uint8_t availability) = 0;
  // Hands over the pending MIDI operations, emptying the link's list.
  virtual std::vector<MidiOp> take_midi_ops() = 0;
};

struct DeviceOpsState {
  bool activity_demand = false;
};

// What the reply writer knows of the plan: whether it declares sounds and
// whether it uses MIDI (a resource from "loramMIDI" or a MIDI built-in).
struct DevicePlanFacts {
  bool has_sounds = false;
  bool uses_midi = false;
};

// The availability code when the link is not asked.
inline constexpr std::uint8_t kSoundNotAsked = 2;

void write_device_ops(std::vector<std::string>& ops, DeviceOpsState& state, DeviceLink& link,
                      const DevicePlanFacts& plan, bool boot);

}  // namespace runner
