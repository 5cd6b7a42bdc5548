#pragma once
// The reads a prepared runner is handed from the one it replaces: each
// resource whose answer is settled and that no wait holds, with the value a
// new runner can start from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plan/value.h"

namespace runner {

struct CarriedRead {
  std::string name;
  std::string module;
  std::vector<plan::Value> arguments;
  plan::Value value;
};

// One resource row as the listing reads it.
struct CarriedRow {
  std::string name;
  std::string module;
  bool answer_marked = false;  // either of the row's two answer marks
  bool has_waits = false;      // the queue holds waits for it
  std::optional<plan::Value> answer;
  bool answer_held = false;    // either of the answer record's two hold marks
  std::vector<plan::Value> arguments;
};

// The kept waits, present only while waits are kept: per resource, the
// value it holds (an entry without one ends that row without a read).
using KeptWaits = std::map<std::uint32_t, std::optional<plan::Value>>;

struct CarriedCursor {
  const std::vector<CarriedRow>* rows = nullptr;
  std::uint32_t next = 0;
  std::uint32_t end = 0;
  const KeptWaits* kept = nullptr;
};

std::optional<CarriedRead> next_carried_read(CarriedCursor& cursor);

}  // namespace runner
