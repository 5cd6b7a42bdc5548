#pragma once
// Where a request came from, and the user input behind it. Some module calls
// are admitted only in answer to recent user input.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runner {

enum class CauseOrigin : std::uint8_t { Device, Wake, Tool, Action, App };
std::string_view cause_origin_name(CauseOrigin origin);

// Further causes, a bit set; any of the bits in kBlockingCauses blocks
// admission.
struct Causes {
  std::uint8_t bits = 0;
  bool operator==(const Causes&) const = default;
};
inline constexpr std::uint8_t kBlockingCauses = 0xEE;
// The only input kinds evidence may carry (bits 1 and 2).
inline constexpr std::uint8_t kForeignInputKinds = 0xF9;
// How long after the input a call is still admitted, in milliseconds.
inline constexpr double kInputWindowMs = 5000.0;

struct Evidence {
  std::uint8_t kinds = 0;
  std::optional<double> at_ms;  // when the input was heard, on the runtime clock
  bool operator==(const Evidence&) const = default;
};

struct Cause {
  CauseOrigin origin = CauseOrigin::App;
  std::uint64_t id = 0;
  Causes causes;
  bool call = false;
  bool background_action = false;
  std::uint64_t owner = 0;
  bool data = false;
  std::optional<Evidence> input;
  bool independent = false;
  bool operator==(const Cause&) const = default;
};

// A copy of `cause` carrying evidence of `kinds` heard at `now_ms`. Breaking a
// precondition (foreign kinds, a clock that is not finite, evidence already
// present, a blocking cause) is an internal fault.
Cause hear(const Cause& cause, std::uint8_t kinds, double now_ms);

bool admits(const Cause& cause, std::uint8_t wanted_kinds, bool exclusive, double now_ms);

// The debug forms.
void write_debug(std::string& out, const Cause& cause, bool pretty = false);
std::string debug_text(const Cause& cause, bool pretty = false);

}  // namespace runner
